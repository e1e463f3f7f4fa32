// SPDX-License-Identifier: GPL-3.0-or-later
// The control at work on a host form: created by class identifier from the registered
// Wimbrel.ocx, called late-bound by DISPID as the main window calls it, its panels read back
// through the forms layer.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>
#include <QPushButton>

#include "headtitle/head_title_interface.h"
#include "headtitle/identity.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/late_binding.h"
#include "platform/com/ole_color.h"
#include "platform/com/picture.h"
#include "platform/com/property_bag.h"
#include "platform/forms/component_host.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/message_box.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/twips.h"
#include "tests/headtitle/library_fixture.h"

using namespace kavento;
using namespace kavento::com;
using namespace kavento::headtitle;
using namespace kavento::headtitle::test;
using forms::ComponentHost;
using forms::PictureBox;

namespace {

// The main window's three titles, in the order of their indexes.
const std::u16string kTitles[] = {u"快速定位", u"站点速查", u"智能换乘"};

// Each test registers the control, then works on a form of its own. Panels are added first, and
// then headTitle creates the control on that form.
class HostForm : public TempRegistry {
protected:
    void SetUp() override {
        const ProgramRun run = ControlRegistry::registerControl();
        // Creation by class identifier needs the registration, so a failed run stops the test and
        // shows its output.
        ASSERT_EQ(run.exitCode, 0) << run.out;
        newForm();
    }
    // Dropping the form also drops the control hosted on it at the end of each test.
    void TearDown() override { form_.reset(); }

    forms::Form& form() { return *form_; }
    // Starts again on an empty form (the old one and its control go).
    void newForm() { form_ = std::make_unique<forms::Form>(u"Form1"); }

    // A panel where the main window's designer left it.
    PictureBox& panel(std::u16string name, std::u16string_view tag) {
        // Every panel starts at the same place. Later checks for a top of 1680 tell whether the
        // control moved a panel.
        auto& p = form().add<PictureBox>(std::move(name));
        p.setTag(tag);
        EXPECT_EQ(p.move(4680, 1680, 1815, 2055), S_OK);
        return p;
    }
    // The three panels of the main window.
    std::vector<PictureBox*> mainPanels() {
        // The tags are the control's tag "Love" followed by each title's index.
        return {&panel(u"Picture1", u"Love0"), &panel(u"Picture2", u"Love1"),
                &panel(u"Picture3", u"Love2")};
    }

    // HeadTitle1 as the main window places it: tagged, 1695 × 3855 at (0, 1200).
    ComponentHost& headTitle(std::u16string_view tag = u"Love", forms::Control* container = nullptr,
                             IPropertyBag* bag = nullptr, bool userMode = true) {
        forms::ComponentError error;
        ComponentHost* host =
            ComponentHost::create(form(), u"HeadTitle1", kClassId, &error, container, bag);
        // The function returns a reference, which gtest's ASSERT macros cannot do, so a failed
        // creation throws instead.
        if (!host)
            throw std::runtime_error("HeadTitle1 could not be created: " + error.text);
        // A false userMode makes the control behave as at design time (see
        // AtDesignTimeNothingMoves).
        host->setUserMode(userMode);
        host->setTag(tag);
        EXPECT_EQ(host->move(0, 1200, 1695, 3855), S_OK);
        return *host;
    }

    // The main window's start-up calls, late-bound by DISPID.
    static void startUp(ComponentHost& host) {
        // A fresh control has one title, "HeadTitle". Two are appended and then title 0 is
        // renamed, in the main window's order.
        ASSERT_EQ(addTitle(host, kTitles[1]), S_OK);
        ASSERT_EQ(addTitle(host, kTitles[2]), S_OK);
        ASSERT_EQ(setTitle(host, kTitles[0], 0), S_OK);
    }

    static HRESULT addTitle(ComponentHost& host, std::u16string_view title) {
        const Variant args[] = {Variant(title)};
        // Arguments go by position. A method call passes no result variant.
        return host.dispatch()->Invoke(kDispIdAddTitle, InvokeFlags::Method, args, nullptr);
    }
    static HRESULT setTitle(ComponentHost& host, std::u16string_view title, std::int16_t index) {
        const Variant args[] = {Variant(title), Variant(index)};
        return host.dispatch()->Invoke(kDispIdSetTitle, InvokeFlags::Method, args, nullptr);
    }

    // The title buttons on the control's surface, by caption.
    static QPushButton* title(ComponentHost& host, std::u16string_view caption) {
        // Only the surface's direct children are searched, and they are found by caption. Panels
        // taken onto the surface are picture boxes, not buttons.
        for (QPushButton* b :
             host.surface()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            if (b->text().toStdU16String() == caption)
                return b;
        }
        // The failure is not fatal. The null return lets the caller skip or check the title.
        ADD_FAILURE() << "no title "
                      << QString::fromStdU16String(std::u16string(caption)).toStdString();
        return nullptr;
    }
    // A click on a title, as the user makes it.
    static void click(ComponentHost& host, std::u16string_view caption) {
        if (QPushButton* b = title(host, caption))
            b->click();
    }
    static std::vector<std::u16string> captions(ComponentHost& host) {
        std::vector<std::u16string> out;
        for (QPushButton* b :
             host.surface()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            out.push_back(b->text().toStdU16String());
        // Sorting makes the comparisons independent of the order of the surface's children.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Where the main window's titles stand, in pixels of the surface.
    static std::vector<QRect> titleRects(ComponentHost& host) {
        std::vector<QRect> out;
        for (const std::u16string& t : kTitles) {
            const QPushButton* b = title(host, t);
            // A missing title yields an empty rectangle, so the comparison fails instead of
            // dereferencing null.
            out.push_back(b ? b->geometry() : QRect());
        }
        return out;
    }
    static QRect twipsRect(float left, float top, float width, float height) {
        const int x = forms::twipsToPixelsX(left);
        const int y = forms::twipsToPixelsY(top);
        // Width and height are differences of converted edges. Rectangles for 0–375 and 375–750
        // twips then meet on the same pixel row.
        return QRect(x, y, forms::twipsToPixelsX(left + width) - x,
                     forms::twipsToPixelsY(top + height) - y);
    }

private:
    std::unique_ptr<forms::Form> form_;
};

// Which panels are shown, by name.
std::vector<std::u16string> shown(const std::vector<PictureBox*>& panels) {
    std::vector<std::u16string> out;
    for (const PictureBox* p : panels) {
        if (p->visible())
            out.push_back(p->name());
    }
    return out;
}

using Titles = HostForm;

TEST_F(Titles, AFreshControlHasOneTitleAndAddTitleAppendsShownCaptionedTitles) {
    ComponentHost& host = headTitle();
    // The first title is 1645 twips wide, 50 less than the control's 1695, and 375 high.
    EXPECT_EQ(captions(host), std::vector<std::u16string>{u"HeadTitle"});
    QPushButton* first = title(host, u"HeadTitle");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisibleTo(host.surface()));
    EXPECT_EQ(first->geometry(), twipsRect(0, 0, 1645, 375));

    ASSERT_EQ(addTitle(host, u"站点速查"), S_OK);
    QPushButton* second = title(host, u"站点速查");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisibleTo(host.surface()));
    // An appended title is placed directly below the one before, at 375.
    EXPECT_EQ(second->geometry(), twipsRect(0, 375, 1645, 375)) << "a copy of title 0, laid out";
}

TEST_F(Titles, SetTitleRenamesOnlyAndIgnoresIndexesWithoutATitle) {
    const std::vector<PictureBox*> panels = mainPanels();
    ComponentHost& host = headTitle();
    startUp(host);
    click(host, kTitles[0]);
    const std::vector<QRect> opened = titleRects(host);

    // Captions come back sorted, so "Linien" is listed first.
    ASSERT_EQ(setTitle(host, u"Linien", 1), S_OK);
    const std::vector<std::u16string> renamed{u"Linien", u"快速定位", u"智能换乘"};
    EXPECT_EQ(captions(host), renamed);
    // Indices outside 0–2, including both int16 extremes, still return S_OK and rename nothing.
    for (const std::int16_t bad :
         {std::int16_t{-1}, std::int16_t{3}, std::int16_t{32767}, std::int16_t{-32768}}) {
        EXPECT_EQ(setTitle(host, u"x", bad), S_OK) << bad;
        EXPECT_EQ(captions(host), renamed) << bad;
    }
    // No layout pass: title 0 stays open.
    const QPushButton* renamedTitle = title(host, u"Linien");
    ASSERT_NE(renamedTitle, nullptr);
    // The renamed title keeps its place from after the click on title 0.
    EXPECT_EQ(renamedTitle->geometry(), opened[1]);
    EXPECT_EQ(shown(panels), std::vector<std::u16string>{u"Picture1"});
}

TEST_F(Titles, ButtonsSpanTheWidthLessFiftyAndNeverANegativeWidth) {
    const std::vector<PictureBox*> panels = mainPanels();
    ComponentHost& host = headTitle();
    startUp(host);
    struct Case {
        float width;
        float titleWidth;
    };
    // Narrow after wide: a refused width would leave the wide one in place.
    const Case cases[] = {{2000, 1950}, {20, 0}, {1695, 1645}, {51, 1}, {50, 0}, {0, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(host.setWidth(c.width), S_OK);
        // The pass ends on the last title, which keeps every title at the top.
        EXPECT_EQ(titleRects(host), (std::vector<QRect>{twipsRect(0, 0, c.titleWidth, 375),
                                                        twipsRect(0, 375, c.titleWidth, 375),
                                                        twipsRect(0, 750, c.titleWidth, 375)}))
            << c.width;
        // After startUp the open panel is the third one, and it takes the titles' width.
        EXPECT_EQ(panels[2]->width(), c.titleWidth);
        EXPECT_EQ(panels[2]->left(), 0.0f);
    }
}

using Selection = HostForm;

// Clicking title k leaves titles 0..k at the top and stacks the rest at the bottom, ending 60
// twips above the control's bottom: 3855 - 60 = 3420, and 3420 - 375 = 3045. The open panel starts
// 30 twips above the lower edge of title k (375 - 30 = 345). Its height is the control's height -
// 60 - 3 × 375 + 40: 3855 - 60 - 1125 + 40 = 2710.
TEST_F(Selection, StartUpOpensTheLastTitleAndEachClickOpensItsPanel) {
    const std::vector<PictureBox*> panels = mainPanels();
    ComponentHost& host = headTitle();
    startUp(host);
    for (PictureBox* p : panels)
        EXPECT_EQ(p->container(), &host) << "every panel is taken into the control";
    EXPECT_EQ(host.container(), nullptr) << "the control is never its own panel";
    EXPECT_EQ(shown(panels), std::vector<std::u16string>{u"Picture3"});

    // The worked example: 3855 high, titles 375 high and 1645 wide.
    struct Case {
        int k;
        float tops[3];
        float panelTop;
        float panelHeight;
    };
    const Case cases[] = {
        {0, {0, 3045, 3420}, 345, 2710},
        {1, {0, 375, 3420}, 720, 2710},
        {2, {0, 375, 750}, 1095, 2710},
    };
    for (const Case& c : cases) {
        click(host, kTitles[c.k]);
        std::vector<QRect> tops;
        for (float t : c.tops)
            tops.push_back(twipsRect(0, t, 1645, 375));
        EXPECT_EQ(titleRects(host), tops) << "k = " << c.k;
        EXPECT_EQ(shown(panels), std::vector<std::u16string>{panels[c.k]->name()});
        const PictureBox& open = *panels[c.k];
        EXPECT_EQ(open.top(), c.panelTop) << "k = " << c.k;
        EXPECT_EQ(open.height(), c.panelHeight) << "k = " << c.k;
        EXPECT_EQ(open.left(), 0.0f);
        EXPECT_EQ(open.width(), 1645.0f);
        EXPECT_EQ(open.widget()->parentWidget(), host.surface());
    }

    // Being told the same size again is no resize: the open title stays open.
    click(host, kTitles[0]);
    // The same extent as before does not count as a resize, so Picture1 stays shown.
    ASSERT_EQ(host.object().as<IHostedControl>()->setExtent(1695, 3855), S_OK);
    EXPECT_EQ(shown(panels), std::vector<std::u16string>{u"Picture1"});

    // A resize reopens the last title, whichever the user had opened.
    click(host, kTitles[0]);
    ASSERT_EQ(host.setHeight(4200), S_OK);
    EXPECT_EQ(shown(panels), std::vector<std::u16string>{u"Picture3"});
    // A height of 4200 gives 4200 - 60 - 1125 + 40 = 3055 for the reopened last panel.
    EXPECT_EQ(panels[2]->height(), 4200 - 60 - 3 * 375 + 40);
}

// With more or fewer panels than titles, the control still takes every panel and recolours it. No
// title or panel moves, and no visibility changes.
TEST_F(Selection, WithoutOnePanelPerTitleThePanelsAreTakenButNothingMoves) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::u16string, std::u16string>> panels; // name, tag
    };
    const Case cases[] = {
        {"two panels for three titles", {{u"Picture1", u"Love0"}, {u"Picture2", u"Love1"}}},
        {"a fourth panel tagged 7",
         {{u"Picture1", u"Love0"},
          {u"Picture2", u"Love1"},
          {u"Picture3", u"Love2"},
          {u"Picture4", u"Love7"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newForm();
        std::vector<PictureBox*> panels;
        for (const auto& [name, tag] : c.panels)
            panels.push_back(&panel(name, tag));
        ComponentHost& host = headTitle();
        startUp(host);
        // Where the host left them.
        for (PictureBox* p : panels)
            ASSERT_EQ(p->setTop(1680), S_OK);
        // Mixed visibility makes any hide or show by the control show up in the comparison.
        panels[0]->setVisible(false);
        panels[1]->setVisible(true);
        const std::vector<std::u16string> before = shown(panels);
        const std::vector<QRect> titlesBefore = titleRects(host);
        // The colour is set late-bound by name and later found on every panel.
        ASSERT_EQ(putProperty(host.dispatch().get(), u"BackColor", Variant(std::int32_t{0xFF})),
                  S_OK);
        click(host, kTitles[0]);
        EXPECT_EQ(titleRects(host), titlesBefore);
        EXPECT_EQ(shown(panels), before);
        for (PictureBox* p : panels) {
            EXPECT_EQ(p->container(), &host);
            EXPECT_EQ(p->backColor(), 0xFFu) << "recoloured";
            EXPECT_EQ(p->top(), 1680.0f) << "not moved";
        }
    }
}

// The match is a case-sensitive prefix at the start of the tag. "xLove1", "love1", "LOVE", "Lov"
// and "" are left alone.
TEST_F(Selection, PanelsAreTheControlsWhoseTagBeginsWithTheControlsTag) {
    // Title 0's panel is tagged exactly the prefix, title 2's carries a letter after its index.
    const std::vector<PictureBox*> panels = {&panel(u"Picture1", u"Love"),
                                             &panel(u"Picture2", u"Love1"),
                                             &panel(u"Picture3", u"Love2a")};
    const std::vector<PictureBox*> others = {
        &panel(u"Other1", u"xLove1"), &panel(u"Other2", u"love1"), &panel(u"Other3", u"LOVE"),
        &panel(u"Other4", u"Lov"), &panel(u"Other5", u"")};
    ComponentHost& host = headTitle();
    startUp(host);
    for (int k : {0, 1, 2}) {
        click(host, kTitles[k]);
        EXPECT_EQ(shown(panels), std::vector<std::u16string>{panels[k]->name()});
    }
    for (const PictureBox* o : others) {
        EXPECT_EQ(o->container(), nullptr) << "not taken: " << o->tag().size();
        EXPECT_TRUE(o->visible());
        EXPECT_EQ(o->top(), 1680.0f);
    }
}

// The index after the prefix is read as the host's language reads a number from text.
TEST_F(Selection, ThePanelIndexIsReadLikeANumberOfTheHostsLanguage) {
    struct Case {
        std::u16string rest;
        std::optional<int> title; // nullopt: the panel of no title
    };
    const Case cases[] = {
        {u" 1", 1},
        {u"1 \t\n", 1},
        {u"1 2", std::nullopt},
        {u"0 1", 1},
        {u"+1", 1},
        {u"1.5", 2},
        {u"2.5", 2},
        {u"0.5", 0},
        {u"0.51", 1},
        {u"1e0", 1},
        {u"2E", 2},
        {u"10d-1", 1},
        {u"2-1", 2},
        {u"1.2.3", 1},
        {u"abc", 0},
        {u"-0", 0},
        {u"&H1", 0},
        {u"-1", std::nullopt},
        {u"99999", std::nullopt},
        {u"32768", std::nullopt},
        {u"1e400", std::nullopt},
        {u"1e-400", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.rest).toStdString());
        newForm();
        // The two panels the tested one leaves free, tagged plainly.
        std::vector<PictureBox*> panels;
        for (int i = 0; i < 3; ++i) {
            // The slot claimed by the tested panel gets no plain panel. A tag without a title
            // leaves slot 0 free.
            if (i != c.title.value_or(0))
                panels.push_back(&panel(u"Plain" + std::u16string(1, u'0' + i),
                                        u"Love" + std::u16string(1, u'0' + i)));
        }
        PictureBox& tested = panel(u"Tested", u"Love" + c.rest);
        ComponentHost& host = headTitle();
        startUp(host);
        for (int k : {0, 1, 2}) {
            click(host, kTitles[k]);
            // nullopt never equals k, so such a panel must stay hidden on every click.
            EXPECT_EQ(tested.visible(), c.title == k) << "k = " << k;
        }
    }
}

TEST_F(Selection, AtDesignTimeNothingMoves) {
    const std::vector<PictureBox*> panels = mainPanels();
    // Created at design time: clicks and resizes take no panel, hide none and move none.
    ComponentHost& host = headTitle(u"Love", nullptr, nullptr, false);
    startUp(host);
    click(host, kTitles[0]);
    ASSERT_EQ(host.setHeight(4200), S_OK);
    for (const PictureBox* p : panels) {
        EXPECT_EQ(p->container(), nullptr);
        EXPECT_TRUE(p->visible());
        EXPECT_EQ(p->top(), 1680.0f);
    }
    // Laid out, but never stacked by a selection.
    EXPECT_EQ(titleRects(host),
              (std::vector<QRect>{twipsRect(0, 0, 1645, 375), twipsRect(0, 375, 1645, 375),
                                  twipsRect(0, 750, 1645, 375)}));

    // Running again, the next click arranges the panels.
    host.setUserMode(true);
    // Once in user mode again, a click alone arranges the panels.
    click(host, kTitles[0]);
    EXPECT_EQ(shown(panels), std::vector<std::u16string>{u"Picture1"});
}

TEST_F(Selection, AnEmptyTagMakesNoControlAPanel) {
    PictureBox& untagged = panel(u"Picture1", u"");
    PictureBox& tagged = panel(u"Picture2", u"Love1");
    // With an empty control tag, no panel is taken, not even one tagged "Love1".
    ComponentHost& host = headTitle(u"");
    startUp(host);
    click(host, kTitles[1]);
    EXPECT_EQ(untagged.container(), nullptr);
    EXPECT_EQ(tagged.container(), nullptr);
    EXPECT_TRUE(untagged.visible());
}

TEST_F(Selection, AControlInsideAnotherContainerStillFindsThePanelsOfItsForm) {
    auto& frame = form().add<PictureBox>(u"Frame1");
    ASSERT_EQ(frame.move(0, 0, 3000, 6000), S_OK);
    const std::vector<PictureBox*> panels = mainPanels();
    // The control sits inside Frame1, yet it finds and takes panels that belong to the form.
    ComponentHost& host = headTitle(u"Love", &frame);
    startUp(host);
    EXPECT_EQ(shown(panels), std::vector<std::u16string>{u"Picture3"});
    click(host, kTitles[1]);
    EXPECT_EQ(shown(panels), std::vector<std::u16string>{u"Picture2"});
    EXPECT_EQ(panels[1]->container(), &host);
}

TEST_F(Selection, AHostsRefusalReachesAddTitlesCallerAndAClickShowsIt) {
    // A label tagged "Love1" is taken as title 1's panel, but setting its Picture fails.
    panel(u"Picture1", u"Love0");
    // A label can be put into the control and coloured, but it has no Picture.
    auto& label = form().add<forms::Label>(u"Label1");
    label.setTag(u"Love1");
    ComponentHost& host = headTitle();
    // The failure comes back from the selection that addTitle makes. The error text names the
    // label, and the new title still stays.
    EXPECT_EQ(addTitle(host, kTitles[1]), DISP_E_UNKNOWNNAME);
    const std::string why = takeErrorText(DISP_E_UNKNOWNNAME);
    EXPECT_NE(why.find("could not set Picture of its panel Label1"), std::string::npos) << why;
    EXPECT_EQ(captions(host), (std::vector<std::u16string>{u"HeadTitle", u"站点速查"}))
        << "the title stays, only the selection failed";

    // A click has no caller: the user is told.
    std::vector<std::u16string> boxes;
    // A click has no caller to return an error to, so the hook catches the message box that
    // reports it.
    forms::ScopedMessageBoxHook hook(
        [&](std::u16string_view text, std::u16string_view) { boxes.emplace_back(text); });
    click(host, u"HeadTitle");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"Label1"), std::u16string::npos);
}

using Properties = HostForm;

TEST_F(Properties, ChangesAreReportedSavedOnlyWhenNotDefaultAndRestored) {
    const std::vector<PictureBox*> panels = mainPanels();
    ComponentHost& host = headTitle();
    startUp(host);
    const auto bag = makeObject<MemoryPropertyBag>();
    // With the default colour and no picture, saving writes nothing to the bag.
    ASSERT_EQ(host.saveDesign(bag.get()), S_OK);
    EXPECT_EQ(bag->size(), 0u) << "no picture and the button face are the defaults";
    Variant value;
    ASSERT_EQ(host.dispatch()->Invoke(kDispIdBackColor, InvokeFlags::PropertyGet, {}, &value),
              S_OK);
    EXPECT_EQ(value, Variant::color(kButtonFace));
    ASSERT_EQ(host.dispatch()->Invoke(kDispIdPicture, InvokeFlags::PropertyGet, {}, &value), S_OK);
    EXPECT_EQ(value, Variant::nothing());
    for (const PictureBox* p : panels) {
        EXPECT_EQ(p->backColor(), kButtonFace);
        EXPECT_EQ(p->picture(), nullptr);
    }

    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const ComPtr<IPicture> picture = makePicture(image);
    // Earlier changes are cleared so only the two puts below are reported, in the order they were
    // made.
    host.clearPropertyChanges();
    const Variant newPicture[] = {Variant(picture)};
    ASSERT_EQ(
        host.dispatch()->Invoke(kDispIdPicture, InvokeFlags::PropertyPutRef, newPicture, nullptr),
        S_OK);
    const Variant newColor[] = {Variant(std::int32_t{0x00336699})};
    ASSERT_EQ(
        host.dispatch()->Invoke(kDispIdBackColor, InvokeFlags::PropertyPut, newColor, nullptr),
        S_OK);
    EXPECT_EQ(host.propertyChanges(),
              (std::vector<forms::PropertyChange>{{kDispIdPicture, u"Picture"},
                                                  {kDispIdBackColor, u"BackColor"}}));
    // The OLE colour keeps red in its low byte, so 0x00336699 shows as red 0x99, green 0x66, blue
    // 0x33.
    EXPECT_EQ(host.surface()->palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33));

    // The panels take the new colour and picture at the next selection.
    EXPECT_EQ(panels[0]->backColor(), kButtonFace);
    click(host, kTitles[0]);
    for (const PictureBox* p : panels) {
        EXPECT_EQ(p->backColor(), 0x00336699u);
        EXPECT_TRUE(sameObject(p->picture(), picture));
    }

    ASSERT_EQ(host.saveDesign(bag.get()), S_OK);
    EXPECT_EQ(bag->names(), (std::vector<std::u16string>{u"Picture", u"BackColor"}));

    // Another form restores the design.
    newForm();
    // A control created from the saved bag on a new form reads back the colour and the picture's
    // pixels, and reports no property change.
    ComponentHost& restored = headTitle(u"Love", nullptr, bag.get());
    ASSERT_EQ(getProperty(restored.dispatch().get(), u"BackColor", value), S_OK);
    EXPECT_EQ(value, Variant::color(0x00336699));
    ASSERT_EQ(getProperty(restored.dispatch().get(), u"Picture", value), S_OK);
    EXPECT_EQ(imageOf(value), image);
    EXPECT_TRUE(restored.propertyChanges().empty()) << "loading is no change";

    // Back to the defaults: nothing is saved again; a bag without them restores the defaults.
    ASSERT_EQ(putPropertyRef(restored.dispatch().get(), u"Picture", Variant::nothing()), S_OK);
    ASSERT_EQ(putProperty(restored.dispatch().get(), u"BackColor",
                          Variant(static_cast<std::int32_t>(kButtonFace))),
              S_OK);
    // Saving defaults writes nothing, so the bag is cleared first. Otherwise the entries from the
    // last save would remain.
    bag->clear();
    ASSERT_EQ(restored.saveDesign(bag.get()), S_OK);
    EXPECT_EQ(bag->size(), 0u);
    newForm();
    ComponentHost& fresh = headTitle(u"Love", nullptr, bag.get());
    ASSERT_EQ(getProperty(fresh.dispatch().get(), u"BackColor", value), S_OK);
    EXPECT_EQ(value, Variant::color(kButtonFace));
}

TEST_F(Properties, WrongValuesAreRefusedAndChangeNothing) {
    ComponentHost& host = headTitle();
    host.clearPropertyChanges();
    // Invalid values are refused without storing anything or reporting a change, and the colour
    // stays the default.
    EXPECT_EQ(putProperty(host.dispatch().get(), u"BackColor", Variant(std::int32_t{0x7F000000})),
              CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(putPropertyRef(host.dispatch().get(), u"Picture", Variant(u"picture.bmp")),
              DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(host.propertyChanges().empty());
    Variant value;
    ASSERT_EQ(getProperty(host.dispatch().get(), u"BackColor", value), S_OK);
    EXPECT_EQ(value, Variant::color(kButtonFace));

    // A stored design with a value of the wrong kind does not load.
    const auto bag = makeObject<MemoryPropertyBag>();
    ASSERT_EQ(bag->write(u"Picture", Variant(std::int32_t{5})), S_OK);
    newForm();
    forms::ComponentError error;
    // A bag holding an integer for Picture makes creation fail, and the type mismatch is reported
    // in error.code.
    EXPECT_EQ(ComponentHost::create(form(), u"HeadTitle1", kClassId, &error, nullptr, bag.get()),
              nullptr);
    EXPECT_EQ(error.code, DISP_E_TYPEMISMATCH);
}

// The dual interface reaches the same members as late binding.
TEST_F(Properties, TheDefaultInterfaceIsDual) {
    ComponentHost& host = headTitle();
    // The dual interface's direct calls are seen through late binding: renamed titles and the new
    // colour.
    const ComPtr<IHeadTitle> direct = host.object().as<IHeadTitle>();
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->AddTitle(u"Zwei"), S_OK);
    ASSERT_EQ(direct->SetTitle(u"Eins", 0), S_OK);
    EXPECT_EQ(captions(host), (std::vector<std::u16string>{u"Eins", u"Zwei"}));
    ASSERT_EQ(direct->setBackColor(0x0000FF), S_OK);
    Variant value;
    ASSERT_EQ(getProperty(host.dispatch().get(), u"BackColor", value), S_OK);
    EXPECT_EQ(value, Variant::color(0x0000FF));
}

using Hosting = HostForm;

TEST_F(Hosting, TheLibraryUnloadsOnceTheFormWithItsControlIsGone) {
    const std::vector<PictureBox*> panels = mainPanels();
    ComponentHost& host = headTitle();
    startUp(host);
    click(host, kTitles[1]);
    // While the form holds a live control, freeing unused libraries keeps the server loaded.
    freeUnusedLibraries();
    EXPECT_TRUE(isServerLoaded(ControlRegistry::controlLibraryPath())) << "the control is alive";

    // Replacing the form destroys the control, so the next free unloads the library.
    newForm();
    freeUnusedLibraries();
    EXPECT_FALSE(isServerLoaded(ControlRegistry::controlLibraryPath()));
    // With RTLD_NOLOAD, dlopen returns null when the file is no longer mapped. A handle it did
    // return is closed again.
    void* handle = dlopen(ControlRegistry::controlLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr) << "the file is unmapped";
    if (handle)
        dlclose(handle);
}

} // namespace
