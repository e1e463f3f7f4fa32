// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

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

// The wheel turned towards the user and the Down or Right key move the thumb down or right, as
// on every scroll bar; with Min above Max that lowers the value. The bar is a tab stop.
TEST(ScrollBar, TheWheelAndTheKeysMoveTheThumbTheWayTheyGo) {
    struct Case {
        Qt::Orientation orientation;
        std::int16_t min, max;
        int forward; // what moving the thumb down or right does to the value
    };
    for (const Case c : {Case{Qt::Vertical, 0, 100, 1}, Case{Qt::Horizontal, 0, 100, 1},
                         Case{Qt::Vertical, 100, 0, -1}, Case{Qt::Horizontal, 100, 0, -1}}) {
        Form form(u"Form1");
        auto& bar = form.add<ScrollBar>(u"Bar", nullptr, c.orientation);
        ASSERT_EQ(bar.setMin(c.min), S_OK);
        ASSERT_EQ(bar.setMax(c.max), S_OK);
        ASSERT_EQ(bar.setValue(50), S_OK);
        EXPECT_TRUE(bar.scrollBar()->focusPolicy() & Qt::TabFocus);
        QScrollBar* widget = bar.scrollBar();
        const QPointF at(2, 2);
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
        const int wheeled = bar.value() - 50;
        EXPECT_GT(wheeled * c.forward, 0) << "orientation " << c.orientation << " min " << c.min;
        ASSERT_EQ(bar.setValue(50), S_OK);
        QTest::keyClick(widget, c.orientation == Qt::Vertical ? Qt::Key_Down : Qt::Key_Right);
        EXPECT_EQ(bar.value(), 50 + c.forward) << "orientation " << c.orientation;
    }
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
