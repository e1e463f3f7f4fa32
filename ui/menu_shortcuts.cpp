// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/menu_shortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace kavento::ui {

MenuShortcutsFirst::MenuShortcutsFirst(QWidget* window)
    : QObject(window)
    , window_(window) {
    // Installed on the whole application so that it sees the ShortcutOverride of every widget;
    // parented to the window, it goes when the window goes.
    qApp->installEventFilter(this);
}

bool MenuShortcutsFirst::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends ShortcutOverride before any shortcut runs, and a widget that accepts it keeps the
    // key; a null QPointer means the window is gone.
    if (event->type() != QEvent::ShortcutOverride || !window_)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QMenuBar* bar : window_->findChildren<QMenuBar*>()) {
        for (const QMenu* menu : bar->findChildren<QMenu*>()) {
            for (const QAction* action : menu->actions()) {
                // Disabled actions and partial matches leave the key to the focused widget.
                if (action->isEnabled() && !action->shortcut().isEmpty() &&
                    action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                    // Not taken by the focused widget: the shortcut runs.
                    event->ignore();
                    // Ignored and filtered, the event never reaches the widget that would accept
                    // it.
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace kavento::ui
