#include "platform/forms/combo_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QStringListModel>

#include "platform/com/error_info.h"

namespace kavento::forms {

using namespace com;

namespace {

QString qs(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

ComboBox::ComboBox(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QComboBox) {
    QComboBox* box = comboBox();
    box->setEditable(true);
    model_ = new QStringListModel(box);
    box->setModel(model_);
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

    addEnabledMembers();
    addBackColorMembers();
    addForeColorMembers();
    addFontMembers();
    addTabIndexMembers();
    addProperty<std::u16string>(
        u"Text", member::Text, [this] { return Variant(text()); },
        [this](std::u16string v) {
            setText(v);
            return S_OK;
        });
    addReadOnlyProperty(u"ListCount", member::ListCount,
                        [this] { return Variant(static_cast<std::int32_t>(itemCount())); });
    members().add(DispatchMember::getter<std::int32_t>(u"List", member::List,
                                                       [this](std::int32_t i, Variant& r) {
                                                           if (i < 0 || i >= itemCount())
                                                               return CTL_E_INVALIDPROPERTYVALUE;
                                                           r = item(i);
                                                           return S_OK;
                                                       }));
    addProperty<std::int32_t>(
        u"ListIndex", member::ListIndex,
        [this] { return Variant(static_cast<std::int32_t>(listIndex())); },
        [this](std::int32_t v) { return setListIndex(v); });
    members().add(DispatchMember::method<std::u16string>(u"AddItem", member::AddItem,
                                                         [this](std::u16string v) {
                                                             addItem(v);
                                                             return S_OK;
                                                         }));
    members().add(DispatchMember::method<std::int32_t>(
        u"RemoveItem", member::RemoveItem, [this](std::int32_t i) { return removeItem(i); }));
    members().add(DispatchMember::method(u"Clear", member::Clear, [this] {
        clear();
        return S_OK;
    }));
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
    const QString q = qs(text);
    QLineEdit* edit = comboBox()->lineEdit();
    if (edit->text() == q)
        return;
    keepingEditText([] {});
    edit->setText(q);
    if (onChange)
        onChange();
}

int ComboBox::itemCount() const {
    return model_->rowCount();
}

std::u16string ComboBox::item(int index) const {
    if (index < 0 || index >= itemCount())
        return {};
    return model_->index(index).data().toString().toStdU16String();
}

QStringList ComboBox::items() const {
    return model_->stringList();
}

void ComboBox::addItem(std::u16string_view text) {
    insertItem(itemCount(), text);
}

HRESULT ComboBox::insertItem(int index, std::u16string_view text) {
    if (index < 0 || index > itemCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    keepingEditText([&] {
        model_->insertRows(index, 1);
        model_->setData(model_->index(index), qs(text));
    });
    return S_OK;
}

HRESULT ComboBox::removeItem(int index) {
    if (index < 0 || index >= itemCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    keepingEditText([&] { model_->removeRows(index, 1); });
    return S_OK;
}

void ComboBox::clear() {
    setItems(QStringList());
}

void ComboBox::setItems(std::span<const std::u16string> items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::u16string& s : items)
        list.append(qs(s));
    setItems(list);
}

void ComboBox::setItems(const QStringList& items) {
    keepingEditText([&] { model_->setStringList(items); });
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
        comboBox()->lineEdit()->setText(model_->index(index).data().toString());
    }
    if (onClick)
        onClick();
    return S_OK;
}

void ComboBox::applyBackColor(const QColor& color) {
    QPalette p = comboBox()->palette();
    p.setColor(QPalette::Base, color);
    comboBox()->setPalette(p);
}

} // namespace kavento::forms
