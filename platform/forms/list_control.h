// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <QStringList>

#include "platform/forms/control.h"

class QStringListModel;

namespace kavento::forms {

// What the combo box and the list box share: their entries, an ordered list of texts in a flat
// string model (so thousands of them are replaced in one step), and the late-bound members
// that reach them.
class ListControl : public Control {
public:
    int itemCount() const;
    // Empty for an index outside the list.
    std::u16string item(int index) const;
    QStringList items() const;
    void addItem(std::u16string_view text);
    // CTL_E_INVALIDPROPERTYVALUE for an index outside 0 to itemCount().
    com::HRESULT insertItem(int index, std::u16string_view text);
    // CTL_E_INVALIDPROPERTYVALUE for an index outside the list.
    com::HRESULT removeItem(int index);
    void clear();
    // Replaces all entries at once.
    void setItems(std::span<const std::u16string> items);
    void setItems(const QStringList& items);

    // The entry picked or selected, -1 for none.
    virtual int listIndex() const = 0;
    // CTL_E_INVALIDPROPERTYVALUE for an index outside -1 to itemCount() - 1.
    virtual com::HRESULT setListIndex(int index) = 0;

    QStringListModel* model() const { return model_; }

protected:
    // The model belongs to `widget`; the kind shows it there.
    ListControl(Form& form, std::u16string name, Control* container, QWidget* widget);

    // ListCount, List, ListIndex, AddItem, RemoveItem and Clear.
    void addListMembers();
    // Every change of the entries goes through here, so that a kind can keep what the change
    // must not touch.
    virtual void changeEntries(const std::function<void()>& change) { change(); }

private:
    QStringListModel* model_ = nullptr;
};

} // namespace kavento::forms
