// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/control.h"

class QTabBar;

namespace kavento::forms {

// A tabbed container: a row of tabs over one area that the controls of all tabs share. Every
// control placed in it belongs to one tab (the tab current when it came in, or the one
// setControlTab names). The controls of the tabs not shown are kept out of sight by moving
// them kParkOffset twips to the left: their Left reads that parked value, and showing their
// tab again moves them back by the same amount (exactly to the value they had, when nothing
// moved them meanwhile). onTabClick runs after every change of tab, by the user or the
// program, with the tab shown before. Tabs are counted from 0.
class TabbedContainer : public Control {
public:
    static constexpr float kParkOffset = 75000;

    TabbedContainer(Form& form, std::u16string name, Control* container);
    ~TabbedContainer() override;

    std::u16string_view kindName() const override { return u"SSTab"; }
    bool isContainer() const override { return true; }
    QWidget* clientWidget() const override { return widget(); }

    int tabCount() const;
    int addTab(std::u16string_view caption);
    std::u16string tabCaption(int tab) const;
    com::HRESULT setTabCaption(int tab, std::u16string_view caption);

    int currentTab() const;
    // CTL_E_INVALIDPROPERTYVALUE for a tab that does not exist.
    com::HRESULT setCurrentTab(int tab);

    // The tab a control of this container belongs to; -1 for a control not in it.
    int tabOf(const Control& control) const;
    // Files a control of this container under another tab, parking or unparking it.
    com::HRESULT setControlTab(Control& control, int tab);

    // The height of the row of tabs, in twips.
    float tabHeight() const { return tabHeight_; }
    void setTabHeight(float twips);

    QTabBar* tabBar() const { return tabBar_; }

    std::function<void(int previousTab)> onTabClick;

protected:
    void controlEntered(Control& control) override;
    void controlLeft(Control& control) override;
    void geometryApplied() override;

private:
    struct Membership {
        int tab = 0;
        bool parked = false;
        float parkedLeft = 0;   // the Left it was given when parked
        float originalLeft = 0; // the Left it had before
    };

    void tabChanged(int tab);
    void park(Control& control, Membership& m);
    void unpark(Control& control, Membership& m);

    QTabBar* tabBar_ = nullptr;
    std::map<const Control*, Membership> members_;
    int shownTab_ = -1;
    float tabHeight_ = 345;
};

} // namespace kavento::forms
