// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>

#include "platform/com/error_info.h"
#include "platform/com/late_binding.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/status_bar.h"
#include "platform/forms/twips.h"

using namespace kavento::forms;
using namespace kavento::com;

namespace {

TEST(Twips, FifteenToAPixelAtNinetySixDots) {
    // At 96 dots per inch, 1440 twips per inch give 15 twips to a pixel in each direction.
    ASSERT_DOUBLE_EQ(twipsPerPixelX(), 15.0) << "the offscreen screen has 96 dpi";
    ASSERT_DOUBLE_EQ(twipsPerPixelY(), 15.0);
    struct Case {
        double twips;
        int pixels;
    };
    // Values round to the nearest pixel: 7 twips are 0.47 pixels and give 0, 8 are 0.53 and give
    // 1, 151.65 are 10.11 and give 10; a huge value such as 1e12 stops at 16777215.
    const Case cases[] = {{0, 0},      {15, 1},         {7, 0},       {8, 1},
                          {9585, 639}, {-75000, -5000}, {151.65, 10}, {1e12, 16777215}};
    for (const Case& c : cases)
        EXPECT_EQ(twipsToPixelsX(c.twips), c.pixels) << c.twips;
    // 257 pixels times 15 give 3855 twips.
    EXPECT_DOUBLE_EQ(pixelsToTwipsY(257), 3855.0);
}

TEST(Geometry, ReadsBackWhatWasAssignedAndPlacesTheWidgetAtTheNearestPixels) {
    Form form(u"Form1");
    auto& pic = form.add<PictureBox>(u"Picture1");
    ASSERT_EQ(pic.move(6720, 1680, 1815, 2055), S_OK);
    // 6720, 1680, 1815 and 2055 twips divide by 15 into 448, 112, 121 and 137 pixels.
    EXPECT_EQ(pic.widget()->geometry(), QRect(448, 112, 121, 137));

    // Values that are no whole number of pixels stay as they were given.
    ASSERT_EQ(pic.setLeft(-151.65f), S_OK);
    EXPECT_EQ(pic.left(), -151.65f);
    // -151.65 twips are -10.11 pixels, so the widget sits at -10 while left() keeps the exact
    // value.
    EXPECT_EQ(pic.widget()->x(), -10);
    Variant left;
    ASSERT_EQ(getProperty(pic.dispatch().get(), u"Left", left), S_OK);
    EXPECT_EQ(left, Variant(-151.65f));

    // Neighbours that meet in twips meet in pixels.
    auto& a = form.add<Label>(u"A");
    auto& b = form.add<Label>(u"B");
    // Both edges at 22.5 twips fall at 1.5 pixels; a's right edge and b's left edge must round to
    // the same pixel, leaving no gap and no overlap.
    ASSERT_EQ(a.move(0, 0, 22.5f, 100), S_OK);
    ASSERT_EQ(b.move(22.5f, 0, 22.5f, 100), S_OK);
    EXPECT_EQ(a.widget()->geometry().right() + 1, b.widget()->x());

    // A refused size changes nothing.
    EXPECT_EQ(pic.setHeight(-1), CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(pic.setWidth(std::numeric_limits<float>::infinity()), CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(pic.height(), 2055.0f);
    EXPECT_EQ(pic.width(), 1815.0f);
    // The same refusal holds when the value comes through the dispatch object.
    EXPECT_EQ(putProperty(pic.dispatch().get(), u"Height", Variant(-255)),
              CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(pic.height(), 2055.0f);
}

TEST(Geometry, FormClientAndOuterSizesAndTheDockedStatusBar) {
    Form form(u"Form1");
    form.addMenu(u"filemu", u"文件（F）").addItem(u"escapemu", u"退出", QKeySequence("Ctrl+E"));
    auto& status = form.add<StatusBar>(u"StatusBar1");
    status.addPanel();
    // 9585 by 5925 twips give a client area of 639 by 395 pixels.
    form.setClientSize(9585, 5925);
    // The docked bar ignores the given place and width; only its height of 375 twips is kept.
    ASSERT_EQ(status.move(0, 0, 100, 375), S_OK);
    EXPECT_EQ(form.scaleWidth(), 9585.0f);
    EXPECT_EQ(form.scaleHeight(), 5925.0f);

    // Offscreen there is no frame: the outer size is the client area and the menu bar.
    const int menuBar = form.window()->findChild<QMenuBar*>()->height();
    ASSERT_GT(menuBar, 0);
    EXPECT_EQ(form.width(), 9585.0f);
    EXPECT_EQ(form.height(), 5925.0f + menuBar * 15.0f);

    // Docked at the foot, the bar's top is 5925 - 375 = 5550 twips, and its width is the full
    // client width.
    EXPECT_EQ(status.top(), 5550.0f);
    EXPECT_EQ(status.width(), 9585.0f);

    int resizes = 0;
    form.onResize = [&] { ++resizes; };
    form.show();
    // Setting the client size before show runs no Resize; the first show runs it once.
    EXPECT_EQ(resizes, 1) << "the first show lays the form out";
    form.window()->resize(800, 600);
    EXPECT_EQ(resizes, 2);
    // An outer height of 600 pixels less the menu bar gives the client height, times 15 twips; the
    // width of 800 pixels gives 12000 twips.
    EXPECT_EQ(form.scaleHeight(), (600.0f - menuBar) * 15);
    EXPECT_EQ(status.top(), form.scaleHeight() - 375);
    // The docked bar follows the new size, keeping its height at the foot and taking the full
    // width.
    EXPECT_EQ(status.width(), 12000.0f);

    form.window()->showMinimized();
    EXPECT_EQ(resizes, 3) << "minimising is a resize too";
}

TEST(Form, LoadRunsOnceBeforeShowAndUnloadOnceOnClose) {
    Form form(u"Form1");
    std::vector<std::string> events;
    form.onLoad = [&] { events.push_back("load"); };
    form.onResize = [&] { events.push_back("resize"); };
    form.onUnload = [&] { events.push_back("unload"); };
    form.setClientSize(1500, 1500);
    form.show();
    // Showing a second time runs neither Load nor Resize again.
    form.show();
    form.window()->close();
    // The window's close has already unloaded the form, so the explicit unload runs nothing more.
    form.unload();
    EXPECT_EQ(events, (std::vector<std::string>{"load", "resize", "unload"}));
    EXPECT_TRUE(form.isUnloaded());
}

TEST(Form, ControlsByNameAndInCreationOrderLateBoundToo) {
    Form form(u"Form1");
    auto& p3 = form.add<PictureBox>(u"Picture3");
    // The label is created inside Picture3, yet it still comes second in the form's creation
    // order.
    auto& label = form.add<Label>(u"labfindbus", &p3);
    auto& p1 = form.add<PictureBox>(u"Picture1");
    EXPECT_EQ(form.control(u"LABFINDBUS"), &label);
    // A name that matches a control of another type gives nullptr from the typed lookup.
    EXPECT_EQ(form.control<PictureBox>(u"labfindbus"), nullptr);
    EXPECT_EQ(form.controls(), (std::vector<Control*>{&p3, &label, &p1}));
    // Duplicate names are refused regardless of case.
    EXPECT_THROW(form.add<Label>(u"picture1"), std::invalid_argument);
    EXPECT_THROW(form.add<Label>(u"Label9", &label), std::invalid_argument)
        << "a label holds no controls";

    // Moving a control to another container keeps its place in the enumeration.
    ASSERT_EQ(p1.setContainer(&p3), S_OK);
    Variant controls;
    ASSERT_EQ(getProperty(form.dispatch().get(), u"Controls", controls), S_OK);
    std::vector<ComPtr<IDispatch>> items;
    ASSERT_EQ(collectionItems(controls.asDispatch()->get(), items), S_OK);
    std::vector<std::u16string> names;
    for (const auto& item : items) {
        Variant name;
        ASSERT_EQ(getProperty(item.get(), u"Name", name), S_OK);
        names.push_back(*name.asString());
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Picture3", u"labfindbus", u"Picture1"}));
    // Each control has a single dispatch object, the same one whether reached directly or through
    // the collection.
    EXPECT_TRUE(sameObject(items[1], label.dispatch())) << "each control has one dispatch object";
    Variant byName;
    ASSERT_EQ(callMethod(controls.asDispatch()->get(), u"Item", {Variant(u"picture1")}, &byName),
              S_OK);
    EXPECT_TRUE(sameObject(*byName.asDispatch(), p1.dispatch()));
}

TEST(Container, ReparentingThroughDispatchKeepsLeftAndTop) {
    Form form(u"Form1");
    auto& panel = form.add<PictureBox>(u"Picture2");
    auto& other = form.add<PictureBox>(u"Picture9");
    auto& label = form.add<Label>(u"Label1");
    ASSERT_EQ(label.move(240, 120, 1455, 375), S_OK);

    ASSERT_EQ(putPropertyRef(label.dispatch().get(), u"Container", Variant(panel.dispatch())),
              S_OK);
    EXPECT_EQ(label.container(), &panel);
    EXPECT_EQ(label.widget()->parentWidget(), panel.clientWidget());
    EXPECT_EQ(label.left(), 240.0f);
    // Left stays 240 twips relative to the new container, placing the widget at 240/15 = 16 and
    // 120/15 = 8 pixels.
    EXPECT_EQ(label.widget()->pos(), QPoint(16, 8));
    EXPECT_EQ(panel.containedControls(), (std::vector<Control*>{&label}));
    Variant container;
    ASSERT_EQ(getProperty(label.dispatch().get(), u"Container", container), S_OK);
    EXPECT_TRUE(sameObject(*container.asDispatch(), panel.dispatch()));

    // Back onto the form through the form's own dispatch object.
    ASSERT_EQ(putPropertyRef(label.dispatch().get(), u"Container", Variant(form.dispatch())), S_OK);
    EXPECT_EQ(label.container(), nullptr);
    EXPECT_EQ(label.widget()->parentWidget(), form.clientWidget());

    // Refusals leave the control where it is.
    ASSERT_EQ(panel.setContainer(&other), S_OK);
    struct Case {
        const char* what;
        Control& moved;
        Variant target;
        HRESULT expected;
    };
    const Case cases[] = {
        {"a label holds no controls", panel, Variant(label.dispatch()), CTL_E_INVALIDPROPERTYVALUE},
        {"a control cannot go into itself", panel, Variant(panel.dispatch()),
         CTL_E_INVALIDPROPERTYVALUE},
        {"nor into one inside it", other, Variant(panel.dispatch()), CTL_E_INVALIDPROPERTYVALUE},
        {"Nothing is no container", label, Variant::nothing(), CTL_E_OBJECTREQUIRED},
        {"a text is no object", label, Variant(u"Picture2"), DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        Control* before = c.moved.container();
        // The error info is cleared before each case so no earlier error text carries over into
        // the next.
        clearErrorInfo();
        EXPECT_EQ(putPropertyRef(c.moved.dispatch().get(), u"Container", c.target), c.expected)
            << c.what;
        EXPECT_EQ(c.moved.container(), before) << c.what;
    }
    clearErrorInfo();
    ASSERT_EQ(putPropertyRef(panel.dispatch().get(), u"Container", Variant(label.dispatch())),
              CTL_E_INVALIDPROPERTYVALUE);
    // The error text names the control that refused to take the panel.
    EXPECT_NE(takeErrorText(CTL_E_INVALIDPROPERTYVALUE).find("Label1 cannot contain"),
              std::string::npos);

    Form elsewhere(u"Form2");
    auto& foreign = elsewhere.add<PictureBox>(u"Picture1");
    // A container on another form is refused.
    EXPECT_EQ(label.setContainer(&foreign), CTL_E_INVALIDPROPERTYVALUE);
}

TEST(Geometry, AHeldControlMovesOnceAndAFrameCoveredAtItsFootShowsItsInsideAboveIt) {
    Form form(u"Form1");
    auto& frame = form.add<PictureBox>(u"PicMap");
    ASSERT_EQ(frame.move(0, 0, 3000, 3000), S_OK);
    auto& map = form.add<PictureBox>(u"Image1", &frame);
    ASSERT_EQ(map.move(0, 0, 6000, 6000), S_OK);
    form.show();
    QWidget* inside = frame.clientWidget();
    // Kept so the test can show that covering the frame's foot leaves its scale alone.
    const float scaleHeight = frame.scaleHeight();

    // Moves under a hold land once, at the last place set; without one a move lands at once,
    // scrolled into place or not.
    {
        // While the hold lives, setLeft and setTop update only the stored values; the widget stays
        // at 0,0 and moves once, when the hold ends.
        const Control::GeometryHold hold(map);
        ASSERT_EQ(map.setLeft(-1500), S_OK);
        ASSERT_EQ(map.setTop(-750), S_OK);
        EXPECT_EQ(map.widget()->pos(), QPoint(0, 0));
        EXPECT_EQ(map.left(), -1500.0f);
    }
    // -1500 and -750 twips give -100 and -50 pixels; the map is 6000 twips, that is 400 pixels, on
    // each side.
    EXPECT_EQ(map.widget()->geometry(), QRect(-100, -50, 400, 400));
    // Without a hold, a single setTop moves the widget at once.
    ASSERT_EQ(map.setTop(-1500), S_OK);
    EXPECT_EQ(map.widget()->geometry(), QRect(-100, -100, 400, 400));

    // A strip along the frame's foot covered by another control comes off the inside (less the
    // border it covers too); the frame's scale stays the frame's.
    const int border = frame.widget()->height() - inside->geometry().bottom() - 1;
    const int fullHeight = inside->height();
    frame.setCoveredBottom(300);
    // 300 twips are 20 pixels, and the part of them that lies over the frame's border is not taken
    // off the inside.
    EXPECT_EQ(inside->height(), fullHeight - (20 - border));
    EXPECT_EQ(frame.scaleHeight(), scaleHeight);
    ASSERT_EQ(map.setLeft(-3000), S_OK);
    // Moves still land at once while the foot is covered: -3000 twips give -200 pixels.
    EXPECT_EQ(map.widget()->geometry(), QRect(-200, -100, 400, 400));
    frame.setCoveredBottom(0);
    EXPECT_EQ(inside->height(), fullHeight);
}

} // namespace
