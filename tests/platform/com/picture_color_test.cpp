// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/ole_color.h"
#include "platform/com/picture.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/com/dispatch_object.h"
#include "platform/com/late_binding.h"

using namespace kavento::com;

namespace {

// A palette with a distinct colour in every role, so that each mapping shows.
QPalette distinctPalette() {
    QPalette p;
    // n counts the set entries from 1, giving (7, 13, 29) for the first and (14, 26, 58) for the
    // second. Because 7 is odd, n * 7 % 256 differs for every n below 256, so the red channel
    // alone tells apart any colours set here, as long as fewer than 256 are set.
    int n = 1;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            // NoRole is skipped and uses up no number, so the numbering stays dense over the real
            // roles.
            if (r == QPalette::NoRole)
                continue;
            p.setColor(static_cast<QPalette::ColorGroup>(g), static_cast<QPalette::ColorRole>(r),
                       QColor(n * 7 % 256, n * 13 % 256, n * 29 % 256));
            ++n;
        }
    }
    return p;
}

TEST(OleColor, TranslatesPlainAndSystemColours) {
    const QPalette p = distinctPalette();
    struct Case {
        OleColor ole;
        QColor expected;
    };
    // Plain colours keep red in the low byte, so 0x00123456 is red 0x56, green 0x34, blue 0x12. A
    // high byte of 0x02 is accepted and gives the same colour. Each named system colour is
    // expected from the Active group, except kGrayText, which reads Disabled Text.
    const Case cases[] = {
        {0x000000FF, QColor(255, 0, 0)},
        {0x0000FF00, QColor(0, 255, 0)},
        {0x00FF0000, QColor(0, 0, 255)},
        {0x00123456, QColor(0x56, 0x34, 0x12)},
        {0x02123456, QColor(0x56, 0x34, 0x12)},
        {kButtonFace, p.color(QPalette::Active, QPalette::Button)},
        {kWindowBackground, p.color(QPalette::Active, QPalette::Base)},
        {kWindowText, p.color(QPalette::Active, QPalette::Text)},
        {kButtonText, p.color(QPalette::Active, QPalette::ButtonText)},
        {kHighlight, p.color(QPalette::Active, QPalette::Highlight)},
        {kHighlightText, p.color(QPalette::Active, QPalette::HighlightedText)},
        {kGrayText, p.color(QPalette::Disabled, QPalette::Text)},
        {kInfoBackground, p.color(QPalette::Active, QPalette::ToolTipBase)},
        {k3DHighlight, p.color(QPalette::Active, QPalette::Light)},
        {kButtonShadow, p.color(QPalette::Active, QPalette::Dark)},
    };
    for (const Case& c : cases) {
        QColor out;
        // Streaming std::hex makes a failure message show the OLE value in hex.
        EXPECT_EQ(translateColor(c.ole, out, p), S_OK) << std::hex << c.ole;
        EXPECT_EQ(out, c.expected) << std::hex << c.ole;
    }
}

TEST(OleColor, RefusesWhatIsNoColour) {
    const QPalette p = distinctPalette();
    // Each value here is expected to be refused. Three have high byte 0x80 with a low byte the
    // translation does not take, one has stray bits in its second byte, and two have high bytes
    // 0x01 and 0xFF, unlike the 0x00 and 0x02 accepted above.
    for (OleColor bad : {OleColor{0x80000019}, OleColor{0x8000001F}, OleColor{0x800000FF},
                         OleColor{0x80010005}, OleColor{0x01000005}, OleColor{0xFF000000}}) {
        // The output starts as a known colour, so the check below proves that a refusal leaves it
        // untouched.
        QColor out(1, 2, 3);
        EXPECT_EQ(translateColor(bad, out, p), E_INVALIDARG) << std::hex << bad;
        EXPECT_EQ(out, QColor(1, 2, 3));
        // colorFromOle reports a refusal as an invalid QColor rather than as an error code.
        EXPECT_FALSE(colorFromOle(bad, p).isValid());
    }
}

TEST(OleColor, UsesTheApplicationPaletteAndConvertsBack) {
    // Without a palette argument, colorFromOle reads QApplication::palette().
    EXPECT_EQ(colorFromOle(kButtonFace), QApplication::palette().color(QPalette::Button));
    // oleFromColor packs red into the low byte: (0x12, 0x34, 0x56) becomes 0x00563412 with a zero
    // high byte.
    EXPECT_EQ(oleFromColor(QColor(0x12, 0x34, 0x56)), 0x00563412u);
    // A colour built in HSV still packs by its RGB value: hue 0 at full saturation and value is
    // pure red, 0xFF.
    EXPECT_EQ(oleFromColor(QColor::fromHsv(0, 255, 255)), 0x000000FFu);
    EXPECT_EQ(colorFromOle(oleFromColor(QColor(9, 8, 7))), QColor(9, 8, 7));
}

TEST(Picture, WrapsAnImageAndAnswersLateBound) {
    // A null image yields a null pointer, not a picture holding an empty image.
    EXPECT_FALSE(makePicture(QImage())) << "no image is no picture, not an empty one";

    QImage image(96, 48, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // 3780 dots per metre is about 96 per inch. Width and Height come back in hundredths of a
    // millimetre, 2540 per inch, so 96 px is 2540 and 48 px is 1270.
    image.setDotsPerMeterX(3780); // 96 dpi
    image.setDotsPerMeterY(3780);
    const ComPtr<IPicture> picture = makePicture(image);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image(), image);
    Variant width, height, type;
    ASSERT_EQ(getProperty(picture.get(), u"Width", width), S_OK);
    ASSERT_EQ(getProperty(picture.get(), u"Height", height), S_OK);
    ASSERT_EQ(getProperty(picture.get(), u"Type", type), S_OK);
    EXPECT_EQ(width, Variant(std::int32_t{2540})); // one inch
    EXPECT_EQ(height, Variant(std::int32_t{1270}));
    // Variant equality also compares types, so Type must come back as a 16-bit integer and not a
    // 32-bit one.
    EXPECT_EQ(type, Variant(std::int16_t{1}));
}

TEST(Picture, ReadsFromVariants) {
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    const ComPtr<IPicture> picture = makePicture(image);
    ComPtr<IPicture> out;
    // A variant holding the picture itself gives back the very same pointer.
    ASSERT_EQ(pictureFromVariant(Variant(picture), out), S_OK);
    EXPECT_EQ(out, picture);
    // Held as a plain dispatch or unknown pointer, it is still the same picture.
    ASSERT_EQ(pictureFromVariant(Variant(picture.as<IUnknown>()), out), S_OK);
    EXPECT_EQ(out, picture);
    // imageOf reaches the image even when the picture is held only through IDispatch.
    EXPECT_EQ(imageOf(Variant(ComPtr<IDispatch>(picture))), image);

    // Both Nothing and an empty variant succeed with a null picture, so having no picture is not
    // an error.
    EXPECT_EQ(pictureFromVariant(Variant::nothing(), out), S_OK);
    EXPECT_FALSE(out);
    EXPECT_EQ(pictureFromVariant(Variant(), out), S_OK);
    EXPECT_FALSE(out);
    // A string is never treated as a file path to load; it is a type mismatch.
    EXPECT_EQ(pictureFromVariant(Variant(u"c:\\bus.bmp"), out), DISP_E_TYPEMISMATCH);
    const ComPtr<IDispatch> other =
        makeObject<DispatchCollection>(std::vector<ComPtr<IDispatch>>{});
    // A dispatch object that is not a picture is refused, and imageOf answers it with a null image
    // instead of an error.
    EXPECT_EQ(pictureFromVariant(Variant(other), out), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(imageOf(Variant(other)).isNull());
}

} // namespace
