#include "platform/forms/combo_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QStringListModel>

#include "platform/com/error_info.h"
#include "platform/forms/qt_text.h"

namespace kavento::forms {

using namespace com;

ComboBox::ComboBox(Form& form, std::u16string name, Control* container)
    : ListControl(form, std::move(name), container, new QComboBox) {
    QComboBox* box = comboBox();
    box->setEditable(true);
    box->setModel(model());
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
