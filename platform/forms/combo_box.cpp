// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/combo_box.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyle>

#include "platform/com/error_info.h"
#include "platform/forms/qt_text.h"

namespace kavento::forms {

using namespace com;

namespace {

// Opens its list as wide as the longest entry (within the screen), so that no entry is cut:
// two long names that differ only in the middle would read the same when cut there. Measured
// when the list opens, not each time the entries change.
class DropDownBox final : public QComboBox {
public:
    void showPopup() override {
        QComboBox::showPopup();
        QAbstractItemView* list = view();
        QWidget* popup = list->window();
        if (!popup || popup == window())
            return;
        // What the list's own delegate needs for each entry, margins and all.
        int widest = 0;
        for (int row = 0; row < count(); ++row)
            widest = std::max(
                widest, list->sizeHintForIndex(model()->index(row, modelColumn(), rootModelIndex()))
                            .width());
        // Frames round the list, and the scroll bar when it has one.
        int wanted = widest + popup->width() - list->viewport()->width();
        if (count() > maxVisibleItems() && !list->verticalScrollBar()->isVisible())
            wanted += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        const QScreen* shown = popup->screen() ? popup->screen() : screen();
        const QRect area = shown ? shown->availableGeometry() : QRect();
        if (area.isValid())
            wanted = std::min(wanted, area.width());
        if (wanted <= popup->width())
            return;
        QRect place = popup->geometry();
        place.setWidth(wanted);
        if (area.isValid()) {
            if (place.right() > area.right())
                place.moveRight(area.right());
            if (place.left() < area.left())
                place.moveLeft(area.left());
        }
        popup->setGeometry(place);
    }
};

// The box as assistive technology sees it: named by its accessible name (the label it stands
// by) where one is set, its text being its value. Qt's own face for combo boxes names them by
// their text on this platform, which reads the user's typing back as the box's name.
class DropDownAccessible final : public QAccessibleWidget {
public:
    explicit DropDownAccessible(DropDownBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value ||
            (t == QAccessible::Name && box()->accessibleName().isEmpty()))
            return box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
        return QAccessibleWidget::text(t);
    }
    // The edit field and the list.
    int childCount() const override { return box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0 && box()->lineEdit())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        if (index == childCount() - 1)
            return QAccessible::queryAccessibleInterface(box()->view());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (QWidget* edit = box()->lineEdit();
            edit && edit->isVisible() && edit->rect().contains(edit->mapFromGlobal(QPoint(x, y))))
            return QAccessible::queryAccessibleInterface(edit);
        return nullptr;
    }
    QStringList actionNames() const override {
        return {QAccessibleActionInterface::showMenuAction()};
    }
    void doAction(const QString& action) override {
        if (action == QAccessibleActionInterface::showMenuAction())
            box()->showPopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* dropDownFactory(const QString&, QObject* object) {
    if (auto* box = dynamic_cast<DropDownBox*>(object))
        return new DropDownAccessible(box);
    return nullptr;
}

} // namespace

ComboBox::ComboBox(Form& form, std::u16string name, Control* container)
    : ListControl(form, std::move(name), container, new DropDownBox) {
    static const bool installed = [] {
        QAccessible::installFactory(&dropDownFactory);
        return true;
    }();
    (void)installed;
    QComboBox* box = comboBox();
    // The model first: made editable, the box makes its line edit's completer over the model it
    // has, and would otherwise make it over its own empty one, only to move it over.
    box->setModel(model());
    box->setEditable(true);
    // The program fills the list itself; Qt must neither complete nor add what is typed.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Sizing to the contents would measure every entry on each change of the list.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(1);
    if (auto* view = qobject_cast<QListView*>(box->view()))
        view->setUniformItemSizes(true);
    keepingEditText([box] { box->setCurrentIndex(-1); });

    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box, [this] {
        // Typing leaves the picked entry behind.
        if (comboBox()->currentIndex() != -1)
            keepingEditText([] {});
        if (onChange)
            onChange();
    });
    QObject::connect(box, &QComboBox::activated, box, [this](int) {
        if (onClick)
            onClick();
    });

    addStandardMembers();
    addTextProperty(u"Text", member::Text, &ComboBox::text, &ComboBox::setText);
    addListMembers();
    setBackColor(0x80000005u);
    setForeColor(0x80000008u);
}

QComboBox* ComboBox::comboBox() const {
    return static_cast<QComboBox*>(widget());
}

template <typename F>
void ComboBox::keepingEditText(F change) {
    QComboBox* box = comboBox();
    if (!box) {
        change();
        return;
    }
    QLineEdit* edit = box->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int selectionStart = edit->selectionStart();
    const int selectionLength = static_cast<int>(edit->selectedText().size());
    const QSignalBlocker blockBox(box);
    const QSignalBlocker blockEdit(edit);
    change();
    // Qt makes the first entry current when a list is filled and takes the current entry's
    // text into the edit field; the box has no current entry unless one is picked.
    if (box->currentIndex() != -1)
        box->setCurrentIndex(-1);
    if (edit->text() != text) {
        edit->setText(text);
        if (selectionStart >= 0 && selectionLength > 0) {
            // Keep the caret at the end of the selection where the user put it.
            if (cursor == selectionStart)
                edit->setSelection(selectionStart + selectionLength, -selectionLength);
            else
                edit->setSelection(selectionStart, selectionLength);
        } else {
            edit->setCursorPosition(cursor);
        }
    }
}

std::u16string ComboBox::text() const {
    return comboBox() ? comboBox()->lineEdit()->text().toStdU16String() : std::u16string();
}

void ComboBox::setText(std::u16string_view text) {
    if (!comboBox())
        return;
    const QString q = toQString(text);
    QLineEdit* edit = comboBox()->lineEdit();
    if (edit->text() == q)
        return;
    keepingEditText([] {});
    edit->setText(q);
    if (onChange)
        onChange();
}

int ComboBox::listIndex() const {
    return comboBox() ? comboBox()->currentIndex() : -1;
}

HRESULT ComboBox::setListIndex(int index) {
    if (index < -1 || index >= itemCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    if (index == -1) {
        keepingEditText([] {});
        return S_OK;
    }
    {
        const QSignalBlocker block(comboBox());
        comboBox()->setCurrentIndex(index);
        comboBox()->lineEdit()->setText(model()->index(index).data().toString());
    }
    if (onClick)
        onClick();
    return S_OK;
}

void ComboBox::changeEntries(const std::function<void()>& change) {
    keepingEditText(change);
}

void ComboBox::applyBackColor(const QColor& color) {
    QPalette p = comboBox()->palette();
    p.setColor(QPalette::Base, color);
    comboBox()->setPalette(p);
}

} // namespace kavento::forms
