// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace kavento::ui {

// Gives the window's menu shortcuts precedence over the keys a text box keeps for itself
// (Ctrl+A selects all, Ctrl+E and Ctrl+H edit in some key schemes): the menu's accelerators
// come first, wherever the focus is in the window.
class MenuShortcutsFirst final : public QObject {
public:
    // Watches the key events of `window` and everything in it.
    explicit MenuShortcutsFirst(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};

} // namespace kavento::ui
