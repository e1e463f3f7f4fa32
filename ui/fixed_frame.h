// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

namespace kavento::ui {

// A "fixed single" border for a top-level window that keeps its minimise and maximise boxes:
// in the normal state the window keeps the size it had when the frame was fixed, so the user
// cannot drag the frame to another size, while maximising, minimising and restoring work.
//
// Window managers offer no such frame: one that is told a fixed size (minimum = maximum) also
// takes the maximise box away. So the window stays resizable for the window manager and the
// frame is kept in two ways: on X11 the window asks for a frame without resize handles (the
// Motif decoration hint), and on every platform (X11, Wayland, offscreen) a size that reaches
// the window in the normal state and differs from the fixed one is put back right after.
class FixedFrame final : public QObject {
public:
    // Keeps `window` at its current size in the normal state. Call after the window has its
    // size and before it is first shown.
    explicit FixedFrame(QWidget* window);

    QSize normalSize() const { return normalSize_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool needsRestore() const;
    void restore();
    void askForFrameWithoutResizeHandles();

    QPointer<QWidget> window_;
    QSize normalSize_;
    bool restorePending_ = false;
};

} // namespace kavento::ui
