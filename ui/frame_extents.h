// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QRect>

namespace kavento::forms {
class Form;
}

namespace kavento::ui {

// Tells a form the frame that an X11 window manager puts round its window, as soon as the
// manager announces it (the _NET_FRAME_EXTENTS property), and runs `changed` after each change.
// The toolkit itself takes note of such a frame only when the window next moves, which may be
// the user's first drag, long after the window was laid out for its outer size. On other
// platforms it does nothing: their frame is known when the window is shown.
// The frame round `window` when the toolkit finds it at `frame` (both on the screen), or none
// while that cannot be a frame yet: a window manager's frame window starts out tiny and only
// grows round the window after it has taken it in.
std::optional<QMargins> frameAround(const QRect& window, const QRect& frame);

class FrameExtentsWatcher final : public QObject, public QAbstractNativeEventFilter {
public:
    FrameExtentsWatcher(forms::Form& form, std::function<void()> changed);
    ~FrameExtentsWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void readExtents();

    forms::Form& form_;
    std::function<void()> changed_;
    unsigned window_ = 0;
    unsigned extentsAtom_ = 0;
    // The window manager lists the extents among what it supports: its frame is known only
    // once it has announced them, not yet when it takes the window in.
    bool managerAnnouncesExtents_ = false;
};

} // namespace kavento::ui
