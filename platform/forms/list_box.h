// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "platform/forms/list_control.h"

class QListView;

namespace kavento::forms {

// A list box: an ordered list of texts. The program's working lists are list boxes that are
// never shown.
class ListBox : public ListControl {
public:
    ListBox(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"ListBox"; }

    // The selected entry, -1 for none.
    int listIndex() const override;
    com::HRESULT setListIndex(int index) override;

    QListView* listView() const;

protected:
    void applyBackColor(const QColor& color) override;
};

} // namespace kavento::forms
