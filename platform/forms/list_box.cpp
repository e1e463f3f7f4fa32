#include "platform/forms/list_box.h"

#include <QListView>
#include <QStringListModel>

namespace kavento::forms {

using namespace com;

namespace {

QString qs(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

ListBox::ListBox(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QListView) {
    model_ = new QStringListModel(listView());
    listView()->setModel(model_);
    listView()->setUniformItemSizes(true);
    listView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView()->setSelectionMode(QAbstractItemView::SingleSelection);

    addEnabledMembers();
    addBackColorMembers();
    addForeColorMembers();
    addFontMembers();
    addTabIndexMembers();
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

QListView* ListBox::listView() const {
    return static_cast<QListView*>(widget());
}

int ListBox::itemCount() const {
    return model_->rowCount();
}

std::u16string ListBox::item(int index) const {
    if (index < 0 || index >= itemCount())
        return {};
    return model_->index(index).data().toString().toStdU16String();
}

QStringList ListBox::items() const {
    return model_->stringList();
}

void ListBox::addItem(std::u16string_view text) {
    insertItem(itemCount(), text);
}

HRESULT ListBox::insertItem(int index, std::u16string_view text) {
    if (index < 0 || index > itemCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    model_->insertRows(index, 1);
    model_->setData(model_->index(index), qs(text));
    return S_OK;
}

HRESULT ListBox::removeItem(int index) {
    if (index < 0 || index >= itemCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    model_->removeRows(index, 1);
    return S_OK;
}

void ListBox::clear() {
    model_->setStringList({});
}

void ListBox::setItems(std::span<const std::u16string> items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::u16string& s : items)
        list.append(qs(s));
    model_->setStringList(list);
}

int ListBox::listIndex() const {
    const QModelIndex current = listView() ? listView()->currentIndex() : QModelIndex();
    return current.isValid() && listView()->selectionModel()->isSelected(current) ? current.row()
                                                                                  : -1;
}

HRESULT ListBox::setListIndex(int index) {
    if (index < -1 || index >= itemCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    if (index == -1)
        listView()->clearSelection();
    else
        listView()->setCurrentIndex(model_->index(index));
    return S_OK;
}

void ListBox::applyBackColor(const QColor& color) {
    QPalette p = listView()->palette();
    p.setColor(QPalette::Base, color);
    listView()->setPalette(p);
}

} // namespace kavento::forms
