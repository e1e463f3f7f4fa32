// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frame_extents.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QMetaObject>
#include <QWidget>

#include <xcb/xcb.h>

#include "platform/forms/form.h"

namespace kavento::ui {

namespace {

// Yields a connection only on the xcb platform, so on every other platform the watcher's
// constructor returns early and `readExtents` does nothing.
xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Whether the root window's _NET_SUPPORTED names `atom`.
bool managerSupports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom) {
    const char name[] = "_NET_SUPPORTED";
    // With only-if-exists set, an atom no client has ever named comes back as none, which is
    // treated as not supported.
    xcb_intern_atom_reply_t* supported = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (!supported)
        return false;
    const xcb_atom_t supportedAtom = supported->atom;
    std::free(supported);
    if (supportedAtom == XCB_ATOM_NONE)
        return false;
    // The length is counted in 32-bit units, so this asks for up to 4096 atoms of the root's list.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supportedAtom, XCB_ATOM_ATOM, 0, 4096),
        nullptr);
    if (!reply)
        return false;
    bool found = false;
    if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The value length is in bytes and each atom takes four of them.
        const int count = xcb_get_property_value_length(reply) / 4;
        found = std::find(atoms, atoms + count, atom) != atoms + count;
    }
    std::free(reply);
    return found;
}

} // namespace

// Example: a window at (100,130) sized 800×600 inside a frame at (95,100) sized 810×635 gives
// margins left 5, top 30, right 5, bottom 5. A frame that does not yet contain the window gives
// none.
std::optional<QMargins> frameAround(const QRect& window, const QRect& frame) {
    if (!frame.contains(window))
        return std::nullopt;
    return QMargins(window.left() - frame.left(), window.top() - frame.top(),
                    frame.right() - window.right(), frame.bottom() - window.bottom());
}

FrameExtentsWatcher::FrameExtentsWatcher(forms::Form& form, std::function<void()> changed)
    : QObject(form.window())
    , form_(form)
    , changed_(std::move(changed)) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const char name[] = "_NET_FRAME_EXTENTS";
    // Without only-if-exists, so the atom exists and can be matched even before any window manager
    // has set the property.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!reply)
        return;
    extentsAtom_ = reply->atom;
    std::free(reply);
    // A nonzero `window_` marks that the filter is installed. The filter and the destructor both
    // test it.
    window_ = static_cast<unsigned>(form.window()->winId());
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    // Only the first screen's root window is consulted.
    managerAnnouncesExtents_ =
        screen.rem > 0 && managerSupports(connection, screen.data->root, extentsAtom_);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

FrameExtentsWatcher::~FrameExtentsWatcher() {
    // The application may already be gone when the watcher is destroyed with its window.
    if (window_ != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool FrameExtentsWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (window_ == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Clearing the high bit, which marks events delivered through SendEvent, lets those match too.
    const std::uint8_t type = event->response_type & 0x7F;
    const bool extents =
        type == XCB_PROPERTY_NOTIFY &&
        reinterpret_cast<const xcb_property_notify_event_t*>(event)->window == window_ &&
        reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == extentsAtom_;
    // A window manager that announces no extents shows its frame by taking the window in. One
    // that does takes the window in first, into a frame window still without its final size,
    // and announces the extents after: the frame is read then.
    const bool reparented =
        !managerAnnouncesExtents_ && type == XCB_REPARENT_NOTIFY &&
        reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == window_;
    // Queued, so the read happens after the toolkit has handled the event and updated its own
    // geometry.
    if (extents || reparented) {
        // After the toolkit has seen the event too.
        QMetaObject::invokeMethod(
            this, [this] { readExtents(); }, Qt::QueuedConnection);
    }
    // The event is never consumed, so Qt still processes every event.
    return false;
}

void FrameExtentsWatcher::readExtents() {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window_, extentsAtom_, XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    if (!reply)
        return;
    std::uint32_t extents[4] = {}; // left, right, top, bottom
    // Anything but exactly four 32-bit cardinals, including an absent property, falls back to the
    // toolkit's geometry.
    const bool valid = reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
                       xcb_get_property_value_length(reply) == sizeof extents;
    if (valid)
        std::memcpy(extents, xcb_get_property_value(reply), sizeof extents);
    std::free(reply);
    QMargins margins;
    if (valid) {
        // Reordered into QMargins' left, top, right, bottom.
        margins = QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                           static_cast<int>(extents[1]), static_cast<int>(extents[3]));
    } else {
        // No extents announced: the frame is what the toolkit finds round the window.
        const QWidget* window = form_.window();
        const std::optional<QMargins> found =
            frameAround(window->geometry(), window->frameGeometry());
        if (!found)
            return; // not known yet: the window stays placed for the frame it had
        margins = *found;
    }
    // Unchanged margins run no callback, so repeated notifications cause no relayout.
    if (form_.frameMargins() == margins)
        return;
    form_.setFrameMargins(margins);
    if (changed_)
        changed_();
}

} // namespace kavento::ui
