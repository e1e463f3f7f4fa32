// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/list_box.h"

#include <QListView>
#include <QStringListModel>

namespace kavento::forms {

using namespace com;

ListBox::ListBox(Form& form, std::u16string name, Control* container)
    : ListControl(form, std::move(name), container, new QListView) {
    // The view shows the string model owned by ListControl, so every entry change made there
    // appears directly.
    listView()->setModel(model());
    listView()->setUniformItemSizes(true);
    listView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With single selection, at most one row is selected, which is what listIndex() reports.
    listView()->setSelectionMode(QAbstractItemView::SingleSelection);

    addStandardMembers();
    addListMembers();
    setBackColor(0x80000005u);
    setForeColor(0x80000008u);
}

QListView* ListBox::listView() const {
    return static_cast<QListView*>(widget());
}

int ListBox::listIndex() const {
    const QModelIndex current = listView() ? listView()->currentIndex() : QModelIndex();
    // A current index alone is not enough, because clearSelection() keeps it. Only a current row
    // that is also selected counts, else -1.
    return current.isValid() && listView()->selectionModel()->isSelected(current) ? current.row()
                                                                                  : -1;
}

HRESULT ListBox::setListIndex(int index) {
    // -1 means no selection. With three entries, -1 to 2 are accepted.
    if (index < -1 || index >= itemCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    if (index == -1)
        listView()->clearSelection();
    else
        listView()->setCurrentIndex(model()->index(index));
    return S_OK;
}

void ListBox::applyBackColor(const QColor& color) {
    QPalette p = listView()->palette();
    // Base is the role the list fills its background with.
    p.setColor(QPalette::Base, color);
    listView()->setPalette(p);
}

} // namespace kavento::forms
