// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "platform/forms/control.h"

namespace kavento::forms {

// A status bar docked at the bottom of its form: it spans the client area's width and sits on
// its bottom edge whenever the form changes size. Its panels are numbered from 1.
class StatusBar : public Control {
public:
    StatusBar(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"StatusBar"; }

    int panelCount() const;
    // Appends a panel and returns its number.
    int addPanel(std::u16string_view text = {});
    // Empty for a number outside the panels.
    std::u16string panelText(int index) const;
    // CTL_E_INVALIDPROPERTYVALUE for a number outside the panels.
    com::HRESULT setPanelText(int index, std::u16string_view text);

protected:
    bool dockedAtBottom() const override { return container() == nullptr; }
    // A new height moves it to stay on the bottom edge.
    void geometryApplied() override;

private:
    bool docking_ = false;
};

} // namespace kavento::forms
