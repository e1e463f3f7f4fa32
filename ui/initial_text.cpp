// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/initial_text.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace kavento::ui {

InitialTextSelection::InitialTextSelection(QComboBox* box, QString initialText)
    : QObject(box)
    , box_(box)
    , edit_(box->lineEdit())
    , initial_(std::move(initialText)) {
    // The box takes the focus for its edit field; the field sees the mouse.
    box->installEventFilter(this);
    if (edit_)
        edit_->installEventFilter(this);
}

bool InitialTextSelection::holdsInitialText() const {
    return edit_ && edit_->text() == initial_;
}

bool InitialTextSelection::eventFilter(QObject* watched, QEvent* event) {
    // Other events, and a focus-out, also come while the box and its field are being destroyed,
    // when they are no longer a combo box and a line edit: those touch neither.
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusOut)
        clickPending_ = false;
    if (type != QEvent::FocusIn && type != QEvent::MouseButtonRelease)
        return false;
    if (!edit_ || (watched != edit_ && watched != box_))
        return false;
    switch (type) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        clickPending_ = reason == Qt::MouseFocusReason;
        // The popup's closing gives the focus back to the box: that leaves it as it was.
        const bool select = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                            reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason ||
                            reason == Qt::ActiveWindowFocusReason;
        if (select && holdsInitialText())
            edit_->selectAll();
        break;
    }
    case QEvent::MouseButtonRelease:
        if (watched != edit_)
            break;
        // A drag that selected part of the text keeps that selection.
        if (clickPending_ && holdsInitialText() && !edit_->hasSelectedText())
            edit_->selectAll();
        clickPending_ = false;
        break;
    default:
        break;
    }
    return false;
}

} // namespace kavento::ui
