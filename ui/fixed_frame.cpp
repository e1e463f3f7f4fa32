// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fixed_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace kavento::ui {

namespace {

// The _MOTIF_WM_HINTS property: five 32-bit fields, of which the window manager reads the
// flags and the decorations here.
constexpr std::uint32_t kMotifHintsDecorations = 1u << 1;
constexpr std::uint32_t kMotifDecorAll = 1u << 0;
constexpr std::uint32_t kMotifDecorResizeHandles = 1u << 2;
constexpr int kMotifHintFields = 5;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

} // namespace

FixedFrame::FixedFrame(QWidget* window)
    : QObject(window)
    , window_(window)
    , normalSize_(window->size()) {
    window->installEventFilter(this);
    askForFrameWithoutResizeHandles();
}

bool FixedFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize && needsRestore() &&
        !restorePending_) {
        // A window manager may report the new size of a maximise before the new state, so the
        // decision waits until the events already queued have been seen.
        restorePending_ = true;
        QTimer::singleShot(0, this, [this] { restore(); });
    }
    return QObject::eventFilter(watched, event);
}

bool FixedFrame::needsRestore() const {
    if (!window_ || !window_->isVisible())
        return false;
    const Qt::WindowStates sized = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    return !(window_->windowState() & sized) && window_->size() != normalSize_;
}

void FixedFrame::restore() {
    restorePending_ = false;
    if (needsRestore())
        window_->resize(normalSize_);
}

void FixedFrame::askForFrameWithoutResizeHandles() {
    // Only the xcb platform talks to a window manager (the offscreen one answers for X11 too).
    if (!window_ || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // Creates the native window; Qt writes its own Motif hints (with the maximise box) now, and
    // only changes them again when the window flags change.
    const auto id = static_cast<xcb_window_t>(window_->winId());
    const xcb_atom_t hintsAtom = atom(connection, "_MOTIF_WM_HINTS");
    if (hintsAtom == XCB_ATOM_NONE)
        return;
    std::uint32_t hints[kMotifHintFields] = {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, hintsAtom, hintsAtom, 0, kMotifHintFields),
        nullptr);
    if (reply) {
        if (reply->format == 32 && xcb_get_property_value_length(reply) == kMotifHintFields * 4)
            std::memcpy(hints, xcb_get_property_value(reply), sizeof hints);
        std::free(reply);
    }
    if (!(hints[0] & kMotifHintsDecorations)) {
        // No decorations named yet: all of them, less the handles.
        hints[0] |= kMotifHintsDecorations;
        hints[2] = kMotifDecorAll | kMotifDecorResizeHandles;
    } else if (hints[2] & kMotifDecorAll) {
        // "All" lists the decorations to leave out.
        hints[2] |= kMotifDecorResizeHandles;
    } else {
        hints[2] &= ~kMotifDecorResizeHandles;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, hintsAtom, hintsAtom, 32,
                        kMotifHintFields, hints);
    xcb_flush(connection);
}

} // namespace kavento::ui
