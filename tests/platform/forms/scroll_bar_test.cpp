#include <gtest/gtest.h>

#include <QScrollBar>

#include "platform/com/late_binding.h"
#include "platform/forms/form.h"
#include "platform/forms/scroll_bar.h"

using namespace kavento::forms;
using namespace kavento::com;

namespace {

TEST(ScrollBar, ChangeRunsOnlyOnARealChangeOfValue) {
    Form form(u"Form1");
    auto& bar = form.add<ScrollBar>(u"HScroll1", nullptr, Qt::Horizontal);
    ASSERT_EQ(bar.setMax(100), S_OK);
    std::vector<int> seen;
    bar.onChange = [&] { seen.push_back(bar.value()); };

    ASSERT_EQ(bar.setValue(0), S_OK);
    ASSERT_EQ(bar.setValue(40), S_OK);
    ASSERT_EQ(putProperty(bar.dispatch().get(), u"Value", Variant(40.0)), S_OK);
    // The user pages and steps.
    bar.scrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(bar.setLargeChange(10), S_OK);
    bar.scrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    // A new range that holds the value changes nothing; one that does not moves it.
    ASSERT_EQ(bar.setMin(0), S_OK);
    ASSERT_EQ(bar.setMax(20), S_OK);
    EXPECT_EQ(bar.setValue(21), CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(bar.setSmallChange(0), CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(seen, (std::vector<int>{40, 41, 31, 20}));
}

TEST(ScrollBar, ARangeWithMinAboveMaxRunsTheOtherWay) {
    Form form(u"Form1");
    auto& bar = form.add<ScrollBar>(u"VScroll1", nullptr, Qt::Vertical);
    ASSERT_EQ(bar.setMin(100), S_OK);
    ASSERT_EQ(bar.setMax(0), S_OK);
    ASSERT_EQ(bar.setValue(70), S_OK);
    EXPECT_EQ(bar.value(), 70);
    EXPECT_TRUE(bar.scrollBar()->invertedAppearance());
    EXPECT_EQ(bar.setValue(101), CTL_E_INVALIDPROPERTYVALUE);
}

} // namespace
