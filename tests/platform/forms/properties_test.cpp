// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/com/late_binding.h"
#include "platform/com/ole_color.h"
#include "platform/com/picture.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/image_control.h"
#include "platform/forms/image_list.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "platform/forms/list_view.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/scroll_bar.h"
#include "platform/forms/tabbed_container.h"
#include "platform/forms/text_box.h"

using namespace kavento::forms;
using namespace kavento::com;

namespace {

// Every kind, with the members all of them share.
class AllKinds : public ::testing::Test {
protected:
    // Adds one control of each kind to a single form; the fixture keeps raw pointers to them,
    // which stay usable as long as the form member lives.
    AllKinds()
        : form(u"Form1") {
        // The ScrollBar is the only kind built with extra arguments: no parent and a horizontal
        // orientation.
        kinds = {
            &form.add<PictureBox>(u"Picture1"),
            &form.add<Label>(u"Label1"),
            &form.add<CommandButton>(u"cmdLine"),
            &form.add<TextBox>(u"txtLine"),
            &form.add<ComboBox>(u"cmbStart"),
            &form.add<ListBox>(u"lisFind1"),
            &form.add<Image>(u"Image1"),
            &form.add<ScrollBar>(u"HScroll1", nullptr, Qt::Horizontal),
            &form.add<ListView>(u"View1"),
            &form.add<ImageList>(u"ImageList1"),
            &form.add<TabbedContainer>(u"SSTab1"),
        };
    }

    Form form;
    // The controls are held as the Control base type, so each test can loop over every kind
    // through the shared interface and its dispatch object.
    std::vector<Control*> kinds;
};

// Runs the same late-bound property checks on each kind. Each failure message names the kind,
// taken from kindName and converted from UTF-16 to a std::string.
TEST_F(AllKinds, NameTagGeometryAndVisibleByName) {
    for (Control* c : kinds) {
        IDispatch* d = c->dispatch().get();
        const std::string kind =
            QString::fromStdU16String(std::u16string(c->kindName())).toStdString();
        Variant v;
        // The lower-case lookup still finds the name, so property names match without regard to
        // case.
        ASSERT_EQ(getProperty(d, u"name", v), S_OK) << kind;
        EXPECT_EQ(v, Variant(c->name())) << kind;
        // The result is DISP_E_MEMBERNOTFOUND, not DISP_E_UNKNOWNNAME: the name is found, but
        // writing to it is refused.
        EXPECT_EQ(putProperty(d, u"Name", Variant(u"Other")), DISP_E_MEMBERNOTFOUND)
            << kind << ": names are fixed while the program runs";

        ASSERT_EQ(putProperty(d, u"Tag", Variant(u"Love2")), S_OK) << kind;
        EXPECT_EQ(c->tag(), u"Love2");
        // A number becomes its text, as the host's language assigns it.
        ASSERT_EQ(putProperty(d, u"Tag", Variant(std::int16_t{7})), S_OK) << kind;
        EXPECT_EQ(c->tag(), u"7");

        // Coordinates arrive as whatever number type the caller has.
        ASSERT_EQ(putProperty(d, u"Top", Variant(1095.5)), S_OK) << kind;
        // A string holding digits is converted to a number.
        ASSERT_EQ(putProperty(d, u"Height", Variant(u"2710")), S_OK) << kind;
        ASSERT_EQ(putProperty(d, u"Width", Variant(std::int32_t{1645})), S_OK) << kind;
        EXPECT_EQ(c->top(), 1095.5f) << kind;
        EXPECT_EQ(c->height(), 2710.0f) << kind;
        ASSERT_EQ(getProperty(d, u"Width", v), S_OK);
        // Width reads back as a float Variant, even though an int32 was written.
        EXPECT_EQ(v, Variant(1645.0f)) << kind << ": geometry reads as single precision";

        // A string that is not a number is a type mismatch. The value 1e300 is a number but lies
        // beyond float range, so it overflows.
        EXPECT_EQ(putProperty(d, u"Left", Variant(u"left")), DISP_E_TYPEMISMATCH) << kind;
        EXPECT_EQ(putProperty(d, u"Left", Variant(1e300)), DISP_E_OVERFLOW) << kind;
        EXPECT_EQ(putProperty(d, u"Top", Variant::nothing()), DISP_E_TYPEMISMATCH) << kind;
        // The three failed writes leave the earlier Top of 1095.5 in place.
        EXPECT_EQ(c->top(), 1095.5f) << kind;
        // A name that no kind has fails at lookup, before any conversion is tried.
        EXPECT_EQ(putProperty(d, u"NoSuchProperty", Variant(1)), DISP_E_UNKNOWNNAME) << kind;

        ASSERT_EQ(putProperty(d, u"Visible", Variant(false)), S_OK) << kind;
        EXPECT_FALSE(c->visible()) << kind;
        EXPECT_TRUE(c->widget()->isHidden()) << kind;
        // Visible accepts a boolean or a string such as "True"; "maybe" names no boolean, so it is
        // a type mismatch.
        EXPECT_EQ(putProperty(d, u"Visible", Variant(u"maybe")), DISP_E_TYPEMISMATCH) << kind;
        ASSERT_EQ(putProperty(d, u"Visible", Variant(u"True")), S_OK) << kind;
        EXPECT_TRUE(c->visible()) << kind;
    }
}

// Kinds without BackColor or Picture are skipped: each block runs only when GetIDsOfNames finds
// the name on that control's dispatch.
TEST_F(AllKinds, ColoursAndPicturesWhereTheKindHasThem) {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const ComPtr<IPicture> picture = makePicture(image);
    for (Control* c : kinds) {
        IDispatch* d = c->dispatch().get();
        const std::string kind =
            QString::fromStdU16String(std::u16string(c->kindName())).toStdString();
        DispId id = 0;
        if (SUCCEEDED(d->GetIDsOfNames(u"BackColor", &id))) {
            // The colour is written as a plain int32 and reads back as a colour Variant holding
            // the same value.
            ASSERT_EQ(putProperty(d, u"BackColor", Variant(std::int32_t{0x0000FF})), S_OK) << kind;
            Variant v;
            ASSERT_EQ(getProperty(d, u"BackColor", v), S_OK);
            EXPECT_EQ(v, Variant::color(0x0000FF)) << kind;
            // The button face, as a host passes it in a 32-bit integer.
            ASSERT_EQ(putProperty(d, u"BackColor", Variant(static_cast<std::int32_t>(kButtonFace))),
                      S_OK);
            EXPECT_EQ(c->backColor(), kButtonFace) << kind;
            // This value is rejected, and the setter keeps the button-face colour from the
            // previous write.
            EXPECT_EQ(putProperty(d, u"BackColor", Variant(std::int32_t{0x12345678})),
                      CTL_E_INVALIDPROPERTYVALUE)
                << kind << ": no colour";
            EXPECT_EQ(c->backColor(), kButtonFace) << kind;
        }
        if (SUCCEEDED(d->GetIDsOfNames(u"Picture", &id))) {
            // Picture is assigned by reference, the way an object is set, rather than by value.
            ASSERT_EQ(putPropertyRef(d, u"Picture", Variant(picture)), S_OK) << kind;
            Variant v;
            ASSERT_EQ(getProperty(d, u"Picture", v), S_OK);
            EXPECT_EQ(imageOf(v), image) << kind;
            // A dispatch object that is not a picture is a type mismatch.
            EXPECT_EQ(putPropertyRef(d, u"Picture", Variant(c->dispatch())), DISP_E_TYPEMISMATCH)
                << kind << ": a control is no picture";
            // Assigning Nothing clears the picture: it reads back as Nothing, and the control
            // holds no picture.
            ASSERT_EQ(putPropertyRef(d, u"Picture", Variant::nothing()), S_OK) << kind;
            ASSERT_EQ(getProperty(d, u"Picture", v), S_OK);
            EXPECT_EQ(v, Variant::nothing()) << kind;
            EXPECT_FALSE(c->picture()) << kind;
        }
    }
}

// Checks properties and methods that only some kinds have, reaching each control by name through
// the form.
TEST_F(AllKinds, TheKindsOwnProperties) {
    IDispatch* label = form.control(u"Label1")->dispatch().get();
    ASSERT_EQ(putProperty(label, u"Caption", Variant(u"定位班线：")), S_OK);
    EXPECT_EQ(form.control<Label>(u"Label1")->label()->text(), QString::fromUtf8("定位班线："));
    ASSERT_EQ(putProperty(label, u"ForeColor", Variant(std::int32_t{0x0000FF})), S_OK);
    ASSERT_EQ(putProperty(label, u"FontItalic", Variant(true)), S_OK);
    EXPECT_TRUE(form.control(u"Label1")->font().italic);
    ASSERT_EQ(putProperty(label, u"FontItalic", Variant(false)), S_OK);
    EXPECT_FALSE(form.control(u"Label1")->font().italic);
    // A negative font size is refused with the control error rather than a dispatch error.
    EXPECT_EQ(putProperty(label, u"FontSize", Variant(-3)), CTL_E_INVALIDPROPERTYVALUE);

    // The Font object stays bound to its control, and another control can take it over.
    Variant font;
    ASSERT_EQ(getProperty(label, u"Font", font), S_OK);
    // Writes through the Font object returned by the getter change the label's own font, so the
    // object refers to the control rather than to a detached value.
    ASSERT_EQ(putProperty(font.asDispatch()->get(), u"Italic", Variant(true)), S_OK);
    ASSERT_EQ(putProperty(font.asDispatch()->get(), u"Size", Variant(9)), S_OK);
    EXPECT_TRUE(form.control(u"Label1")->font().italic);
    EXPECT_EQ(form.control(u"Label1")->font().size, 9.0);
    // Assigning the same Font object to the button by reference gives the button the italic set
    // above.
    ASSERT_EQ(putPropertyRef(form.control(u"cmdLine")->dispatch().get(), u"Font", font), S_OK);
    EXPECT_TRUE(form.control(u"cmdLine")->font().italic);
    // A control's dispatch assigned as Font fails with DISP_E_UNKNOWNNAME, unlike the Picture case
    // above, which gives a type mismatch.
    EXPECT_EQ(putPropertyRef(form.control(u"cmdLine")->dispatch().get(), u"Font",
                             Variant(form.control(u"Picture1")->dispatch())),
              DISP_E_UNKNOWNNAME)
        << "a control is no font";

    IDispatch* button = form.control(u"cmdLine")->dispatch().get();
    ASSERT_EQ(putProperty(button, u"Caption", Variant(u"定位")), S_OK);
    EXPECT_EQ(form.control<CommandButton>(u"cmdLine")->button()->text(), QString::fromUtf8("定位"));
    ASSERT_EQ(putProperty(button, u"Enabled", Variant(false)), S_OK);
    EXPECT_FALSE(form.control(u"cmdLine")->widget()->isEnabled());

    IDispatch* text = form.control(u"txtLine")->dispatch().get();
    ASSERT_EQ(putProperty(text, u"Text", Variant(u"84")), S_OK);
    EXPECT_EQ(form.control<TextBox>(u"txtLine")->lineEdit()->text(), QStringLiteral("84"));

    IDispatch* list = form.control(u"lisFind1")->dispatch().get();
    // AddItem appends, so "12" is index 0 and "17" is index 1.
    ASSERT_EQ(callMethod(list, u"AddItem", {Variant(u"12")}), S_OK);
    ASSERT_EQ(callMethod(list, u"AddItem", {Variant(u"17")}), S_OK);
    Variant v;
    ASSERT_EQ(getProperty(list, u"ListCount", v), S_OK);
    EXPECT_EQ(v, Variant(std::int32_t{2}));
    const Variant one(std::int32_t{1});
    // List is an indexed property; the single argument 1 picks the second item, "17".
    ASSERT_EQ(getProperty(list, u"List", v, std::span(&one, 1)), S_OK);
    EXPECT_EQ(v, Variant(u"17"));
    // Index 5 is past the two items, so RemoveItem refuses it.
    EXPECT_EQ(callMethod(list, u"RemoveItem", {Variant(5)}), CTL_E_INVALIDPROPERTYVALUE);
    ASSERT_EQ(callMethod(list, u"Clear", {}), S_OK);
    EXPECT_EQ(form.control<ListBox>(u"lisFind1")->itemCount(), 0);

    IDispatch* bar = form.control(u"HScroll1")->dispatch().get();
    ASSERT_EQ(putProperty(bar, u"Max", Variant(100)), S_OK);
    // 50.5 lies halfway between 50 and 51, and rounding to even gives 50.
    ASSERT_EQ(putProperty(bar, u"Value", Variant(50.5)), S_OK);
    ASSERT_EQ(getProperty(bar, u"Value", v), S_OK);
    EXPECT_EQ(v, Variant(std::int16_t{50})) << "halves go to the even neighbour";
    // 101 fits the 16-bit Value but exceeds Max of 100, so it is an invalid value. 70000 does not
    // fit a 16-bit integer at all, so it overflows.
    EXPECT_EQ(putProperty(bar, u"Value", Variant(101)), CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(putProperty(bar, u"Value", Variant(70000)), DISP_E_OVERFLOW);

    IDispatch* image = form.control(u"Image1")->dispatch().get();
    // Stretch is written through dispatch and read back through the Image's own accessor.
    ASSERT_EQ(putProperty(image, u"Stretch", Variant(true)), S_OK);
    EXPECT_TRUE(form.control<Image>(u"Image1")->stretch());
}

} // namespace
