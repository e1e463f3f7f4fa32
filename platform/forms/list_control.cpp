// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/list_control.h"

#include <QStringListModel>

#include "platform/forms/qt_text.h"

namespace kavento::forms {

using namespace com;

ListControl::ListControl(Form& form, std::u16string name, Control* container, QWidget* widget)
    : Control(form, std::move(name), container, widget)
    , model_(new QStringListModel(widget)) {}

// Each member's lambda captures `this`, so it reaches this control's entries for as long as the
// control lives.
void ListControl::addListMembers() {
    addReadOnlyProperty(u"ListCount", member::ListCount,
                        [this] { return Variant(static_cast<std::int32_t>(itemCount())); });
    members().add(DispatchMember::getter<std::int32_t>(u"List", member::List,
                                                       [this](std::int32_t i, Variant& r) {
                                                           // An index outside 0 to itemCount() - 1 gives an
                                                           // error here, where item() would give an empty text.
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
                                                             // AddItem always reports success, since appending
                                                             // cannot fall outside the list.
                                                             addItem(v);
                                                             return S_OK;
                                                         }));
    members().add(DispatchMember::method<std::int32_t>(
        u"RemoveItem", member::RemoveItem, [this](std::int32_t i) { return removeItem(i); }));
    members().add(DispatchMember::method(u"Clear", member::Clear, [this] {
        clear();
        return S_OK;
    }));
}

int ListControl::itemCount() const {
    return model_->rowCount();
}

std::u16string ListControl::item(int index) const {
    if (index < 0 || index >= itemCount())
        return {};
    // Reads the display text of row `index` of the flat model.
    return model_->index(index).data().toString().toStdU16String();
}

QStringList ListControl::items() const {
    return model_->stringList();
}

void ListControl::addItem(std::u16string_view text) {
    // itemCount() is the one index past the end that insertItem accepts, so this always appends.
    insertItem(itemCount(), text);
}

HRESULT ListControl::insertItem(int index, std::u16string_view text) {
    // The end is allowed, which appends. With two entries, 0 to 2 are accepted.
    if (index < 0 || index > itemCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    // The empty row is inserted and given its text inside one changeEntries call, so a kind sees a
    // single change.
    changeEntries([&] {
        model_->insertRows(index, 1);
        model_->setData(model_->index(index), toQString(text));
    });
    return S_OK;
}

HRESULT ListControl::removeItem(int index) {
    if (index < 0 || index >= itemCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    changeEntries([&] { model_->removeRows(index, 1); });
    return S_OK;
}

void ListControl::clear() {
    // Clearing goes through setItems and so through changeEntries, like every other change.
    setItems(QStringList());
}

void ListControl::setItems(std::span<const std::u16string> items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::u16string& s : items)
        list.append(toQString(s));
    setItems(list);
}

void ListControl::setItems(const QStringList& items) {
    // setStringList replaces the whole list in one model reset instead of row by row.
    changeEntries([&] { model_->setStringList(items); });
}

} // namespace kavento::forms
