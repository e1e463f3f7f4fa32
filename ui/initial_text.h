// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;
class QLineEdit;

namespace kavento::ui {

// The start and destination boxes begin with a real text ("起点", "终点") that the transfer
// search reads like any other. While a box still holds exactly that text, taking the focus
// (a click or Tab) selects all of it, so that typing replaces it instead of adding to it. Once
// the text is something else, the focus leaves it as the user left it. The box that has the
// focus when the window opens or comes back to the front is treated the same.
class InitialTextSelection final : public QObject {
public:
    InitialTextSelection(QComboBox* box, QString initialText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool holdsInitialText() const;

    QPointer<QComboBox> box_;
    QPointer<QLineEdit> edit_;
    QString initial_;
    // Focus came with a mouse press, which places the caret: the click's release selects.
    bool clickPending_ = false;
};

} // namespace kavento::ui
