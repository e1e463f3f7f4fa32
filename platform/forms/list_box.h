#pragma once

#include <span>
#include <string>
#include <string_view>

#include <QStringList>

#include "platform/forms/control.h"

class QListView;
class QStringListModel;

namespace kavento::forms {

// A list box: an ordered list of texts. The program's working lists are list boxes that are
// never shown.
class ListBox : public Control {
public:
    ListBox(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"ListBox"; }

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
    void setItems(std::span<const std::u16string> items);

    // The selected entry, -1 for none.
    int listIndex() const;
    com::HRESULT setListIndex(int index);

    QListView* listView() const;

protected:
    void applyBackColor(const QColor& color) override;

private:
    QStringListModel* model_ = nullptr;
};

} // namespace kavento::forms
