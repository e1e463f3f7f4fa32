// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTest>

#include "platform/com/picture.h"
#include "platform/forms/form.h"
#include "platform/forms/image_control.h"
#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"

using namespace kavento::forms;
using namespace kavento::com;

namespace {

// Builds a solid dark green picture of the given pixel size, so tests can check sizes and sample
// one known colour from what is painted.
QImage filled(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

TEST(Image, NaturalSizeOrStretched) {
    Form form(u"Form1");
    auto& map = form.add<Image>(u"Image1");
    map.setPicture(makePicture(filled(1500, 1034)));
    // The expected sizes are 15 twips per pixel: 1500 × 15 = 22500 and 1034 × 15 = 15510, so an
    // unstretched Image takes its picture's natural size.
    EXPECT_EQ(map.width(), 22500.0f);
    EXPECT_EQ(map.height(), 15510.0f);

    auto& bus = form.add<Image>(u"Image2");
    bus.setStretch(true);
    // The control is placed before the picture arrives, so the later setPicture must keep this
    // size rather than take the picture's.
    ASSERT_EQ(bus.move(0, 0, 1695, 1215), S_OK);
    bus.setPicture(makePicture(filled(218, 139)));
    EXPECT_EQ(bus.width(), 1695.0f) << "a stretched picture takes the control's size";
    // The widget's pixel size is the twips divided by 15: 1695 / 15 = 113 and 1215 / 15 = 81.
    EXPECT_EQ(bus.widget()->size(), QSize(113, 81));
}

TEST(Image, ADeferredPictureIsDecodedWhenItFirstShowsAndPlacedByItsSizeBefore) {
    Form form(u"Form1");
    form.setClientSize(3000, 3000);
    auto& map = form.add<Image>(u"Image1");
    int decoded = 0;
    // The counter records each call of the decoder, which tells exactly when the picture is
    // decoded.
    map.setPicture(makeDeferredPicture(QSize(150, 100), false, [&decoded] {
        ++decoded;
        return filled(150, 100);
    }));
    // Placement uses only the promised size: 150 × 15 = 2250 and 100 × 15 = 1500 twips, while the
    // decoder has not yet run.
    EXPECT_EQ(map.width(), 2250.0f);
    EXPECT_EQ(map.height(), 1500.0f);
    EXPECT_EQ(decoded, 0);
    // The image is hidden before the form shows, so exposing the window paints everything but the
    // image.
    map.setVisible(false);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    EXPECT_EQ(decoded, 0) << "out of sight";

    map.setVisible(true);
    // Grabbing renders the now visible widget, which is what triggers the single decode checked
    // next; the sample point lies well inside the 150 × 100 picture.
    const QImage shown = map.widget()->grab().toImage();
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(shown.pixelColor(70, 50), QColor(Qt::darkGreen));
    EXPECT_EQ(map.picture()->image().size(), QSize(150, 100));
    // Asking for the image again after painting does not run the decoder a second time.
    EXPECT_EQ(decoded, 1) << "once";

    // A decoder that fails, or keeps to another size than it promised, still gives the size.
    auto empty = makeDeferredPicture(QSize(20, 10), true, [] { return QImage(); });
    EXPECT_EQ(empty->image().size(), QSize(20, 10));
    EXPECT_EQ(
        makeDeferredPicture(QSize(20, 10), false, [] { return filled(5, 5); })->image().size(),
        QSize(20, 10));
    // With no promised size, makeDeferredPicture returns a null picture, whatever the decoder
    // would give.
    EXPECT_FALSE(makeDeferredPicture(QSize(), false, [] { return filled(5, 5); }));
}

TEST(Image, KeepsTheMouseAfterAPressAndReportsTwipsFromItsCorner) {
    Form form(u"Form1");
    auto& frame = form.add<PictureBox>(u"PicMap");
    frame.setBorderStyle(0);
    // The frame sits 360 twips down the form and the Image is its child, so the coordinates
    // reported below are measured from the Image's own corner, not the form's.
    ASSERT_EQ(frame.move(0, 360, 3000, 3000), S_OK);
    auto& map = form.add<Image>(u"Image1", &frame);
    map.setPicture(makePicture(filled(100, 100)));
    form.setClientSize(6000, 6000);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));

    std::vector<std::string> events;
    // record(what) returns a handler that appends one line per event as "what button shift x,y",
    // with the coordinates cut to whole twips.
    const auto record = [&](const char* what) {
        return [&events, what](const MouseEvent& e) {
            events.push_back(std::string(what) + " " + std::to_string(e.button) + " " +
                             std::to_string(e.shift) + " " + std::to_string(int(e.x)) + "," +
                             std::to_string(int(e.y)));
        };
    };
    map.onMouseDown = record("down");
    map.onMouseMove = record("move");
    map.onMouseUp = record("up");
    int frameMoves = 0;
    frame.onMouseMove = [&](const MouseEvent&) { ++frameMoves; };

    QWidget* w = map.widget();
    // Right button with Shift at pixel (10, 20), which becomes 150,300 twips in the first expected
    // event.
    QTest::mousePress(w, Qt::RightButton, Qt::ShiftModifier, QPoint(10, 20));
    // Far outside the image, even outside the frame: still the image's.
    QTest::mouseMove(w, QPoint(150, -5));
    QTest::mouseRelease(w, Qt::RightButton, Qt::ShiftModifier, QPoint(150, -5));
    // Button 2 is the right button. The move reports shift 0 because QTest::mouseMove sends no
    // modifier. Pixel (150, -5) gives 2250,-75 twips, a negative y above the image.
    EXPECT_EQ(events, (std::vector<std::string>{"down 2 1 150,300", "move 2 0 2250,-75",
                                                "up 2 1 2250,-75"}));
    EXPECT_EQ(frameMoves, 0) << "the frame does not hear of the image's mouse";
}

TEST(Label, MouseMoveOverTheLabelIsTheLabelsAndOverThePanelThePanels) {
    Form form(u"Form1");
    auto& panel = form.add<PictureBox>(u"Picture3");
    ASSERT_EQ(panel.move(0, 0, 3000, 3000), S_OK);
    auto& label = form.add<Label>(u"labfindbus", &panel);
    ASSERT_EQ(label.move(120, 2160, 1455, 255), S_OK);
    form.setClientSize(4000, 4000);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));

    std::vector<std::string> seen;
    label.onMouseMove = [&](const MouseEvent&) { seen.push_back("label"); };
    panel.onMouseMove = [&](const MouseEvent& e) {
        seen.push_back("panel " + std::to_string(int(e.x)) + "," + std::to_string(int(e.y)));
    };
    int clicks = 0;
    label.onClick = [&] { ++clicks; };
    // Each move goes to a different widget; only the order of the first two recorded events is
    // checked.
    QTest::mouseMove(label.widget(), QPoint(5, 5));
    QTest::mouseMove(panel.clientWidget(), QPoint(5, 5));
    QTest::mouseClick(label.widget(), Qt::LeftButton, {}, QPoint(4, 4));
    // The right click also reaches the label, but it must not raise onClick.
    QTest::mouseClick(label.widget(), Qt::RightButton, {}, QPoint(4, 4));
    ASSERT_GE(seen.size(), 2u) << (seen.empty() ? "" : seen.front());
    EXPECT_EQ(seen.front(), "label");
    // Pixel (5, 5) of the client widget is 5 × 15 = 75 twips on each axis.
    EXPECT_EQ(seen[1], "panel 75,75") << "measured inside the panel's border";
    EXPECT_EQ(clicks, 1) << "a click is the left button's";

    // A double-click: Click for the first press and release, DblClick for the second, and the
    // mouse events of both.
    clicks = 0;
    int doubleClicks = 0;
    std::vector<std::string> buttons;
    label.onDblClick = [&] { ++doubleClicks; };
    label.onMouseDown = [&](const MouseEvent&) { buttons.push_back("down"); };
    label.onMouseUp = [&](const MouseEvent&) { buttons.push_back("up"); };
    // As a widget hears it: press and release, then the double-click in place of the second
    // press, and its release.
    QTest::mouseClick(label.widget(), Qt::LeftButton, {}, QPoint(4, 4));
    // mouseDClick sends the double-click event without a release, so the release is sent on its
    // own after it.
    QTest::mouseDClick(label.widget(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(label.widget(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubleClicks, 1);
    // Each press and each release, including the double-click's, gives one down and one up.
    EXPECT_EQ(buttons, (std::vector<std::string>{"down", "up", "down", "up"}));
    QTest::mouseClick(label.widget(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(clicks, 2) << "the next click is one again";
}

} // namespace
