// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>

#include "platform/com/late_binding.h"
#include "platform/forms/form.h"
#include "platform/forms/list_view.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/scroll_bar.h"
#include "platform/forms/tabbed_container.h"

using namespace kavento::forms;
using namespace kavento::com;

namespace {

// The main window's tab area: View1 on the first tab, the map frame and a bar on the second.
class Tabs : public ::testing::Test {
protected:
    // The order of steps decides where each control is filed: a control added joins the tab then
    // shown, so View1 goes to tab 0, while PicMap and VScroll1, added after the switch to tab 1,
    // go to tab 1.
    Tabs()
        : form(u"Form1")
        , tab(form.add<TabbedContainer>(u"SSTab1")) {
        tab.move(1680, 0, 7725, 5580);
        tab.addTab(u"公交车");
        tab.addTab(u"地图");
        view = &form.add<ListView>(u"View1", &tab);
        view->move(240, 480, 6855, 4575);
        tab.setCurrentTab(1);
        map = &form.add<PictureBox>(u"PicMap", &tab);
        map->move(0, 360, 7335, 4455);
        bar = &form.add<ScrollBar>(u"VScroll1", &tab, Qt::Vertical);
        bar->move(7320.4f, 360, 375, 4815);
        // Going back to tab 0 parks the tab-1 controls by taking 75000 from their Left, which the
        // tests below read as -75000 and 7320.4 - 75000.
        tab.setCurrentTab(0);
        // Records the tab left, the tab now shown and where the map is at that moment, so a test
        // can tell whether the controls had already moved when the event ran.
        tab.onTabClick = [this](int previous) {
            clicks.push_back({previous, tab.currentTab(), map->left()});
        };
    }

    // One recorded run of onTabClick; the defaulted == lets a whole vector of them be compared at
    // once.
    struct Click {
        int previous;
        int current;
        float mapLeftSeen;
        bool operator==(const Click&) const = default;
    };

    Form form;
    TabbedContainer& tab;
    ListView* view = nullptr;
    PictureBox* map = nullptr;
    ScrollBar* bar = nullptr;
    std::vector<Click> clicks;
};

TEST_F(Tabs, ControlsOfTheHiddenTabAreParkedAndComeBackExactly) {
    EXPECT_EQ(tab.tabOf(*view), 0);
    EXPECT_EQ(tab.tabOf(*map), 1);
    EXPECT_EQ(view->left(), 240.0f);
    EXPECT_EQ(map->left(), -75000.0f);
    EXPECT_EQ(bar->left(), 7320.4f - 75000.0f);
    Variant left;
    ASSERT_EQ(getProperty(map->dispatch().get(), u"Left", left), S_OK);
    EXPECT_EQ(left, Variant(-75000.0f)) << "the parked value is what the program reads";
    EXPECT_LT(map->widget()->geometry().right(), 0) << "out of sight";

    ASSERT_EQ(tab.setCurrentTab(1), S_OK);
    EXPECT_EQ(view->left(), -74760.0f);
    EXPECT_EQ(map->left(), 0.0f);
    EXPECT_EQ(bar->left(), 7320.4f) << "back to exactly the old value, not a rounded one";
    EXPECT_EQ(map->widget()->pos(), QPoint(0, 24));
    ASSERT_EQ(tab.setCurrentTab(0), S_OK);
    EXPECT_EQ(view->left(), 240.0f);
}

TEST_F(Tabs, AControlMovedWhileParkedComesBackByTheOffset) {
    // A resize of the window places the bar from the parked frame's edge.
    ASSERT_EQ(bar->setLeft(map->left() + map->width()), S_OK);
    // The parked map ends at -75000 + 7335 = -67665, so the bar is stored there; the switch adds
    // the 75000 back and the bar lands at 7335.
    EXPECT_EQ(bar->left(), -67665.0f);
    ASSERT_EQ(tab.setCurrentTab(1), S_OK);
    EXPECT_EQ(bar->left(), 7335.0f);
}

TEST_F(Tabs, ClickRunsAfterEveryChangeWithThePreviousTab) {
    ASSERT_EQ(tab.setCurrentTab(1), S_OK);
    ASSERT_EQ(tab.setCurrentTab(1), S_OK);
    ASSERT_EQ(putProperty(tab.dispatch().get(), u"Tab", Variant(std::int16_t{0})), S_OK);
    EXPECT_EQ(tab.setCurrentTab(2), CTL_E_INVALIDPROPERTYVALUE);

    // And by the mouse.
    form.setClientSize(9585, 5925);
    form.show();
    QTabBar* bar = tab.tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(tab.currentTab(), 1);

    // Three entries, not four: the repeated setCurrentTab(1) and the refused tab 2 run nothing,
    // while the Tab property and the mouse click each count once.
    EXPECT_EQ(clicks, (std::vector<Click>{{0, 1, 0.0f}, {1, 0, -75000.0f}, {0, 1, 0.0f}}))
        << "the event sees the controls already in their new places";
}

TEST_F(Tabs, ControlsCanBeFiledUnderAnotherTabAndLeaveTheContainer) {
    ASSERT_EQ(tab.setControlTab(*view, 1), S_OK);
    EXPECT_EQ(view->left(), -74760.0f);
    ASSERT_EQ(tab.setControlTab(*view, 0), S_OK);
    EXPECT_EQ(view->left(), 240.0f);
    EXPECT_EQ(tab.setControlTab(*view, 5), CTL_E_INVALIDPROPERTYVALUE);

    // A control taken out of the container leaves the tab bookkeeping: tabOf gives -1 and later
    // switches no longer move it.
    ASSERT_EQ(map->setContainer(nullptr), S_OK);
    EXPECT_EQ(tab.tabOf(*map), -1);
    EXPECT_EQ(map->left(), -75000.0f) << "a control taken out keeps its Left";
    ASSERT_EQ(tab.setCurrentTab(1), S_OK);
    EXPECT_EQ(map->left(), -75000.0f);

    // A control coming in belongs to the tab shown.
    ASSERT_EQ(map->setContainer(&tab), S_OK);
    EXPECT_EQ(tab.tabOf(*map), 1);
}

} // namespace
