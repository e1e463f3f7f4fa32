// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frame_extents.h"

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

xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

FrameExtentsWatcher::FrameExtentsWatcher(forms::Form& form, std::function<void()> changed)
    : QObject(form.window())
    , form_(form)
    , changed_(std::move(changed)) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!reply)
        return;
    extentsAtom_ = reply->atom;
    std::free(reply);
    window_ = static_cast<unsigned>(form.window()->winId());
    QCoreApplication::instance()->installNativeEventFilter(this);
}

FrameExtentsWatcher::~FrameExtentsWatcher() {
    if (window_ != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool FrameExtentsWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (window_ == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    const bool extents =
        type == XCB_PROPERTY_NOTIFY &&
        reinterpret_cast<const xcb_property_notify_event_t*>(event)->window == window_ &&
        reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == extentsAtom_;
    // A window manager that announces no extents shows its frame by taking the window in.
    const bool reparented =
        type == XCB_REPARENT_NOTIFY &&
        reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == window_;
    if (extents || reparented) {
        // After the toolkit has seen the event too.
        QMetaObject::invokeMethod(
            this, [this] { readExtents(); }, Qt::QueuedConnection);
    }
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
    const bool valid = reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
                       xcb_get_property_value_length(reply) == sizeof extents;
    if (valid)
        std::memcpy(extents, xcb_get_property_value(reply), sizeof extents);
    std::free(reply);
    QMargins margins;
    if (valid) {
        margins = QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                           static_cast<int>(extents[1]), static_cast<int>(extents[3]));
    } else {
        // No extents announced: the frame is what the toolkit finds round the window.
        const QWidget* window = form_.window();
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        margins = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                           outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    if (form_.frameMargins() == margins)
        return;
    form_.setFrameMargins(margins);
    if (changed_)
        changed_();
}

} // namespace kavento::ui
