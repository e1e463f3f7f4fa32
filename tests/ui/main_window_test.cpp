// SPDX-License-Identifier: GPL-3.0-or-later
// Form1 as the user meets it: start-up, the design, the fonts, the layout rule on resize,
// maximise and minimise, the fixed frame, the menus and their shortcuts, the map across tab
// changes, and a start without the control library.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/component_host.h"
#include "platform/forms/image_control.h"
#include "platform/forms/image_list.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "platform/forms/list_view.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/scroll_bar.h"
#include "platform/forms/status_bar.h"
#include "platform/forms/tabbed_container.h"
#include "platform/forms/text_box.h"
#include "tests/support/run_program.h"
#include "tests/ui/ui_fixture.h"
#include "ui/extension_icon_style.h"
#include "ui/frame_extents.h"
#include "ui/start_up.h"

using namespace kavento;
using namespace kavento::ui;
using namespace kavento::ui::test;

namespace {

// Where the layout rule puts things, read from the controls.
struct Layout {
    // The form's outer width and height and the status bar's height, all in the form's units;
    // further down, the height is compared with the frame's pixel height times 15.
    float W, H, S;
    // headBottom is the head title's top plus its height, which is the edge the rule pins; the
    // other fields here are the tab control's place and size.
    float headBottom, tabLeft, tabTop, tabWidth, tabHeight;
    float viewLeft, viewTop, viewWidth, viewHeight;
    float mapLeft, mapTop, mapWidth, mapHeight;
    float hbarLeft, hbarTop, hbarWidth, vbarLeft, vbarTop, vbarHeight;
    float imageLeft, imageTop;
};

// Reads every figure in one pass, so that two calls can be compared whole with sameLayout; the
// const_cast only lets form() be reached through the const window, and nothing is written.
Layout layoutOf(const MainWindow& w) {
    const Form1Controls& c = w.controls();
    MainWindow& m = const_cast<MainWindow&>(w);
    // The braces fill Layout by position, not by name, so the values must stay in the same order
    // as the fields; since every field is a float, a swap would still compile and quietly mix them
    // up.
    return {m.form().width(),       m.form().height(),
            c.StatusBar1->height(), c.HeadTitle1->top() + c.HeadTitle1->height(),
            c.SSTab1->left(),       c.SSTab1->top(),
            c.SSTab1->width(),      c.SSTab1->height(),
            c.View1->left(),        c.View1->top(),
            c.View1->width(),       c.View1->height(),
            c.PicMap->left(),       c.PicMap->top(),
            c.PicMap->width(),      c.PicMap->height(),
            c.HScroll1->left(),     c.HScroll1->top(),
            c.HScroll1->width(),    c.VScroll1->left(),
            c.VScroll1->top(),      c.VScroll1->height(),
            c.Image1->left(),       c.Image1->top()};
}

// The rule, checked against the window's current outer size.
void verifyLayoutRule(const MainWindow& w) {
    const Layout l = layoutOf(w);
    const Form1Controls& c = w.controls();
    // Everything the rule stretches ends three status-bar heights above the form's bottom: with
    // the status bar at 375 and a form 6900 high, the bottom is 6900 − 1125 = 5775.
    const float bottom = l.H - 3 * l.S;
    QCOMPARE(l.headBottom, bottom);
    QCOMPARE(l.tabTop + l.tabHeight, bottom);
    QCOMPARE(l.viewTop + l.viewHeight, bottom);
    // The list view keeps a 2500 margin and the tab control a 2000 one; for a form 9900 wide that
    // gives 7400 and 7900, and the map inside the tab gets 7900 − 400 = 7500.
    QCOMPARE(l.viewWidth, l.W - 2500);
    QCOMPARE(l.tabWidth, l.W - 2000);
    QCOMPARE(l.mapWidth, l.tabWidth - 400);
    QCOMPARE(l.mapHeight, l.tabHeight - 400);
    // The horizontal bar sits 250 above the tab's bottom and spans the map's width; the vertical
    // bar starts 300 below the tab's top, stands just right of the map and is 300 shorter than the
    // tab.
    QCOMPARE(l.hbarTop, l.tabTop + l.tabHeight - 250);
    QCOMPARE(l.hbarWidth, l.mapWidth);
    QCOMPARE(l.vbarTop, l.tabTop + 300);
    QCOMPARE(l.vbarLeft, l.mapLeft + l.mapWidth);
    QCOMPARE(l.vbarHeight, l.tabHeight - 300);
    // Bar values run from 0 to 100 and give the share of the image's overhang beyond the map that
    // is scrolled out of sight.
    const float h = c.HScroll1->value();
    const float v = c.VScroll1->value();
    // The image's top also carries a fixed 350 lift: with the map 360 from the tab's top, an image
    // 3000 high on a map 2000 high and the vertical bar at 30, the top is 360 − 1000 × 30 / 100 −
    // 350 = −290.
    QCOMPARE(l.imageTop, l.mapTop - (c.Image1->height() - l.mapHeight) * v / 100.0f - 350.0f);
    // Horizontally there is no lift: with the bar at 50, an image 12000 wide on a map 7500 wide
    // sits 4500 × 50 / 100 = 2250 left of the map's left edge.
    QCOMPARE(l.imageLeft, l.mapLeft - (c.Image1->width() - l.mapWidth) * h / 100.0f);
    // What the rule does not set keeps its design value.
    QCOMPARE(c.HeadTitle1->left(), 0.0f);
    QCOMPARE(c.HeadTitle1->top(), 1200.0f);
    QCOMPARE(l.tabLeft, 1680.0f);
    QCOMPARE(l.tabTop, 0.0f);
    QCOMPARE(l.viewLeft, 240.0f);
    QCOMPARE(l.viewTop, 480.0f);
    QCOMPARE(l.mapTop, 360.0f);
}

// Compares the bytes of every field, so two layouts count as the same only when each figure is
// exactly equal, with none of the tolerance that QCOMPARE allows on floats.
bool sameLayout(const Layout& a, const Layout& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Fails the running test if any message was shown and not taken; tests that expect a message clear
// the list themselves once they have checked it.
void takeNoMessages() {
    if (!shownMessages().empty())
        QFAIL(qPrintable(QStringLiteral("unexpected message: ") + shownMessages().front().text));
}

} // namespace

// Each slot runs with a freshly opened window: QtTest calls init before every test function and
// cleanup after it, and each function ending in _data feeds its rows to the slot of the same name.
class MainWindowTest : public WindowTest {
    Q_OBJECT

private slots:
    // If opening fails, QVERIFY returns from init, and QtTest then does not run the test function.
    void init() { QVERIFY(openTheWindow()); }
    void cleanup() {
        // The window goes first; deferred deletions are then delivered, so widgets scheduled with
        // deleteLater are gone before the next test opens its own window.
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // QFAIL inside takeNoMessages leaves only that helper, so the list is still cleared below,
        // and a stray message fails this test alone rather than the next one as well.
        takeNoMessages();
        shownMessages().clear();
    }

    // The frame the toolkit finds round the window just after the window manager took it in
    // may be the manager's frame window before it grew: centring for it put the window's corner
    // in the screen's middle. Only a frame that holds the window counts.
    void aFrameFoundRoundTheWindowMustHoldIt() {
        // The window's rectangle in screen pixels; each frame below is tested against it.
        const QRect window(320, 191, 639, 418);
        // First case: left 320 − 319 = 1, top 191 − 171 = 20, right (319 + 641) − (320 + 639) = 1,
        // bottom (171 + 443) − (191 + 418) = 5. A frame equal to the window gives zero margins,
        // and the last frame reaches only down to 271, well above the window's bottom at 609.
        const struct {
            QRect frame;
            std::optional<QMargins> margins;
        } cases[] = {
            {QRect(319, 171, 641, 443), QMargins(1, 20, 1, 5)},
            {window, QMargins()},
            {QRect(320, 191, 1, 1), std::nullopt},     // the frame window as first made
            {QRect(330, 191, 639, 418), std::nullopt}, // beside the window, not round it
            {QRect(319, 171, 641, 100), std::nullopt},
        };
        for (const auto& c : cases) {
            const std::optional<QMargins> found = frameAround(window, c.frame);
            QCOMPARE(found.has_value(), c.margins.has_value());
            // Margins are compared only when some were found, since the empty case has nothing to
            // compare.
            if (found)
                QCOMPARE(*found, *c.margins);
        }
    }

    void startsWithTitlesTransferPanelAndTheLineList() {
        QCOMPARE(qs(w->form().caption()), QStringLiteral("Kavento"));
        QCOMPARE(w->form().scaleWidth(), 9585.0f);
        QCOMPARE(w->form().scaleHeight(), 5925.0f);
        // The frame the desktop put round the window is centred, to the pixel (it may come a
        // little after the window is shown).
        const QPoint screenCentre = top()->screen()->availableGeometry().center();
        // The distance from the centre is the larger of the horizontal and vertical offsets, so
        // being one pixel off on either axis still passes, and two pixels fails.
        const auto offCentre = [&] {
            const QPoint centre = screenFrame(top()).center();
            return std::max(std::abs(centre.x() - screenCentre.x()),
                            std::abs(centre.y() - screenCentre.y()));
        };
        // QTRY_VERIFY2 polls the condition until it holds or the timeout runs out, which covers a
        // frame that arrives after the window is shown.
        QTRY_VERIFY2(offCentre() <= 1,
                     qPrintable(QStringLiteral("the window's frame %1,%2 %3x%4 is off the screen's "
                                               "centre %5,%6")
                                    .arg(screenFrame(top()).x())
                                    .arg(screenFrame(top()).y())
                                    .arg(screenFrame(top()).width())
                                    .arg(screenFrame(top()).height())
                                    .arg(screenCentre.x())
                                    .arg(screenCentre.y())));
        QVERIFY(!top()->windowIcon().isNull());

        QCOMPARE(titleCaptions(*w),
                 QStringList({QStringLiteral("快速定位"), QStringLiteral("站点速查"),
                              QStringLiteral("智能换乘")}));
        // At start the transfer panel, Picture3, is the open one, and the bus tab shows the line
        // list.
        QCOMPARE(openPanel(*w), QStringLiteral("Picture3"));
        QCOMPARE(c().SSTab1->currentTab(), kBusTab);
        QCOMPARE(qs(c().SSTab1->tabCaption(0)), QStringLiteral("公交车"));
        QCOMPARE(qs(c().SSTab1->tabCaption(1)), QStringLiteral("地图"));

        const forms::ListView& view = *c().View1;
        QCOMPARE(view.columnCount(), 2);
        QCOMPARE(qs(view.columnText(0)), QStringLiteral("线路"));
        QCOMPARE(view.columnWidth(0), 1000.0f);
        QCOMPARE(qs(view.columnText(1)), QStringLiteral("途经站点"));
        QCOMPARE(view.columnWidth(1), 25000.0f);
        const QStringList rows = rowTexts(*w);
        // There are 321 lines in all; "31" appears twice, so the list keeps duplicate names rather
        // than merging them.
        QCOMPARE(rows.size(), 321);
        QCOMPARE(rows[0], QStringLiteral("1"));
        QCOMPARE(rows[2], QStringLiteral("2夜"));
        QCOMPARE(rows[320], QStringLiteral("旅游2线"));
        QCOMPARE(rows.count(QStringLiteral("31")), 2);
        // Every line in index order, with its stops as the second column and its tooltip.
        for (int i = 0; i < 321; ++i) {
            forms::ListRow row;
            QCOMPARE(view.row(i, row), com::S_OK);
            // The route table counts from 1, so list row i shows table entry i + 1, and row 0
            // shows entry 1.
            QCOMPARE(row.text, w->routeTable().linename[i + 1]);
            // Every row uses icon index 1, in both the large and the small view.
            QCOMPARE(row.icon, 1);
            QCOMPARE(row.smallIcon, 1);
            // Each row has exactly one sub-item, which carries the stops as both its text and its
            // tooltip.
            QCOMPARE(row.subItems.size(), std::size_t{1});
            QCOMPARE(row.subItems[0].text, w->routeTable().linestops[i + 1]);
            QCOMPARE(row.subItems[0].toolTip, w->routeTable().linestops[i + 1]);
        }
        // The view itself has no tooltip, and no row is selected at start (−1).
        QVERIFY(view.toolTipText().empty());
        QCOMPARE(view.selectedRow(), -1);

        // The working lists and the text box of the browser conversation are never shown.
        for (const forms::Control* hidden : std::initializer_list<const forms::Control*>{
                 c().DDEText, c().lisFind1, c().lisfind2, c().lisRecord, c().lisLab}) {
            QVERIFY2(!hidden->visible() && hidden->widget()->isHidden(),
                     qPrintable(qs(hidden->name())));
        }
        // The browser-conversation box starts out holding a single space, not an empty string.
        QCOMPARE(qs(c().DDEText->text()), QStringLiteral(" "));
        QCOMPARE(qs(c().cmbStart->text()), QStringLiteral("起点"));
        QCOMPARE(qs(c().cmbStop->text()), QStringLiteral("终点"));
        QVERIFY(c().cmbStation->text().empty());
        QVERIFY(c().txtLine->text().empty());
        // All three combo boxes start with no items.
        for (const forms::ComboBox* box : {c().cmbStart, c().cmbStop, c().cmbStation})
            QCOMPARE(box->itemCount(), 0);

        // The map tab's controls wait out of sight; the bars run from 0 to 100.
        for (const forms::Control* onMap :
             std::initializer_list<const forms::Control*>{c().PicMap, c().HScroll1, c().VScroll1})
            QVERIFY2(onMap->left() + onMap->width() < 0, qPrintable(qs(onMap->name())));
        // Both bars span 0 to 100 and start at 0, so the image's offsets in the rule start at zero
        // apart from the lift.
        for (const forms::ScrollBar* bar : {c().HScroll1, c().VScroll1}) {
            QCOMPARE(bar->min(), std::int16_t{0});
            QCOMPARE(bar->max(), std::int16_t{100});
            QCOMPARE(bar->value(), std::int16_t{0});
        }
        QVERIFY(c().Image1->picture());
        QVERIFY(c().Image2->picture());
        // Both pictures are loaded, and the image list holds two images.
        QCOMPARE(c().ImageList1->count(), 2);

        QCOMPARE(c().StatusBar1->panelCount(), 1);
        // Status bar panels count from 1 here, so panel 1 is the only one, and it starts empty.
        QVERIFY(c().StatusBar1->panelText(1).empty());
        QCOMPARE(c().StatusBar1->height(), 375.0f);
        // The bar's bottom meets the inner scale height, so the bar sits at the foot of the form's
        // inner area.
        QCOMPARE(c().StatusBar1->top() + c().StatusBar1->height(), w->form().scaleHeight());
    }

    void controlsStandWhereTheDesignPutsThem_data() {
        // Four columns per row: the control's name, its container's name, its rectangle as left,
        // top, width and height, and its tab index.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QRectF>("place");
        QTest::addColumn<int>("tabIndex");
        // row() adds one named data row, so a failure reports the control's name.
        const auto row = [](const char* name, const char* container, float l, float t, float wd,
                            float h, int tab) {
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(container)
                                << QRectF(l, t, wd, h) << tab;
        };
        // The panels' contents, the working lists and the bus picture; the panels and what
        // the layout rule sizes are checked where they move.
        row("DDEText", "Picture3", 240, 2400, 1455, 270, 21);
        row("cmdPass", "Picture3", 480, 1680, 975, 375, 13);
        row("cmbStart", "Picture3", 120, 480, 1575, 300, 12);
        row("cmbStop", "Picture3", 120, 1200, 1575, 300, 11);
        row("labfindbus", "Picture3", 120, 2160, 1455, 255, 20);
        row("cmdLine", "Picture1", 480, 1200, 855, 375, 8);
        row("txtLine", "Picture1", 360, 480, 975, 270, 7);
        row("Label1", "Picture1", 240, 120, 1455, 375, 9);
        row("cmbStation", "Picture2", 120, 360, 1335, 300, 5);
        row("cmdStation", "Picture2", 360, 960, 975, 375, 4);
        row("lisfind2", "SSTab1", 1920, 720, 975, 780, 15);
        row("lisFind1", "SSTab1", 840, 840, 975, 780, 16);
        row("lisRecord", "SSTab1", 3000, 720, 975, 600, 22);
        row("lisLab", "SSTab1", 4080, 600, 975, 600, 23);
        // Image2 has no container and reads tab index 0, the same as the status bar.
        row("Image2", "", 0, 0, 1695, 1215, 0);
    }
    void controlsStandWhereTheDesignPutsThem() {
        QFETCH(QString, name);
        QFETCH(QString, container);
        QFETCH(QRectF, place);
        QFETCH(int, tabIndex);
        // Looks the control up by its design name, converted to UTF-16 for the form's lookup.
        const forms::Control* control = w->form().control(name.toStdU16String());
        QVERIFY(control);
        // A control with no container compares as an empty name.
        QCOMPARE(control->container() ? qs(control->container()->name()) : QString(), container);
        QCOMPARE(QRectF(control->left(), control->top(), control->width(), control->height()),
                 place);
        QCOMPARE(control->tabIndex(), tabIndex);
    }

    void panelsAndTabsCarryTheirTagsAndTabIndexes() {
        // The head title and the three panels carry "Love" tags, with the panels numbered 0, 1 and
        // 2 in the order Picture1, Picture2, Picture3.
        QCOMPARE(qs(c().HeadTitle1->tag()), QStringLiteral("Love"));
        QCOMPARE(qs(c().Picture1->tag()), QStringLiteral("Love0"));
        QCOMPARE(qs(c().Picture2->tag()), QStringLiteral("Love1"));
        QCOMPARE(qs(c().Picture3->tag()), QStringLiteral("Love2"));
        // Together with the design table above, these indexes cover 0 to 23 with no gap; only
        // Image2 shares an index, 0, with the status bar.
        const std::pair<const forms::Control*, int> tabs[] = {
            {c().StatusBar1, 0}, {c().SSTab1, 1},    {c().HeadTitle1, 2}, {c().Picture2, 3},
            {c().Picture1, 6},   {c().Picture3, 10}, {c().View1, 14},     {c().PicMap, 17},
            {c().VScroll1, 18},  {c().HScroll1, 19}};
        for (const auto& [control, index] : tabs)
            QCOMPARE(control->tabIndex(), index);
    }

    void textsHaveTheirColoursAndFonts() {
        QCOMPARE(c().Label1->foreColor(), com::OleColor{0x000000FF});
        QCOMPARE(qs(c().Label1->caption()), QStringLiteral("定位班线："));
        forms::Label& link = *c().labfindbus;
        QCOMPARE(link.foreColor(), com::OleColor{0x00FF0000});
        QCOMPARE(qs(link.caption()), QStringLiteral("到广州指南网查找"));
        const forms::FontSpec font = link.font();
        QCOMPARE(qs(font.name), QStringLiteral("宋体"));
        QCOMPARE(font.size, 9.0);
        QVERIFY(font.italic && font.underline && !font.bold);
        // The whole caption stands on the label's one line.
        QLabel* label = link.label();
        QVERIFY(!label->wordWrap());
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width());
        // Both search buttons share the caption 查讯; the accessibility test further down tells them
        // apart.
        QCOMPARE(qs(c().cmdPass->caption()), QStringLiteral("查讯"));
        QCOMPARE(qs(c().cmdStation->caption()), QStringLiteral("查讯"));
        QCOMPARE(qs(c().cmdLine->caption()), QStringLiteral("定位"));
    }

    // Every Chinese text of the window reaches a font that has its characters, whatever fonts
    // the design names.
    void everyChineseTextHasItsGlyphs() {
        // Pairs each widget with the text it shows, so each check uses the font that widget draws
        // with.
        std::vector<std::pair<QWidget*, QString>> texts;
        for (QLabel* l : top()->findChildren<QLabel*>())
            texts.emplace_back(l, l->text());
        for (QPushButton* b : top()->findChildren<QPushButton*>())
            texts.emplace_back(b, b->text());
        for (QLineEdit* e : top()->findChildren<QLineEdit*>())
            texts.emplace_back(e, e->text());
        // The tab bar's two captions are joined; SSTab1 has two tabs.
        for (QTabBar* t : top()->findChildren<QTabBar*>())
            texts.emplace_back(t, t->tabText(0) + t->tabText(1));
        // A menu's title and all its item captions are checked against the menu's own font.
        for (QMenu* m : top()->findChildren<QMenu*>()) {
            QString captions = m->title();
            for (QAction* a : m->actions())
                captions += a->text();
            texts.emplace_back(m, captions);
        }
        QTreeView* list = c().View1->view();
        // The line list's names and the first row's stops stand for the list's text.
        texts.emplace_back(list, rowTexts(*w).join(QString()) + subItem(*w, 0));
        int chinese = 0;
        for (const auto& [widget, text] : texts) {
            // Resolves the widget's font for the Simplified Chinese writing system, the way text
            // of that script is drawn, so the glyph check sees the font actually used.
            const QRawFont raw =
                QRawFont::fromFont(widget->font(), QFontDatabase::SimplifiedChinese);
            QVERIFY2(raw.isValid(), qPrintable(text));
            for (const QChar ch : text) {
                // Only Han characters are counted and checked; Latin letters, digits and
                // punctuation are left alone.
                if (ch.script() != QChar::Script_Han)
                    continue;
                ++chinese;
                QVERIFY2(raw.supportsCharacter(ch),
                         qPrintable(QStringLiteral("no glyph for %1 in \"%2\" (%3)")
                                        .arg(ch, text, raw.familyName())));
            }
        }
        // More than 100 Han characters must have been checked, so the test cannot pass by finding
        // almost no text.
        QVERIFY(chinese > 100);
    }

    // The layout is made for the outer size with the frame the desktop really put round the
    // window, however late the frame came; moving the window changes nothing, neither the
    // layout nor the open panel.
    void theLayoutHoldsForTheRealFrameAndAMoveRunsNone() {
        // The form's units are 15 per pixel here, so the frame's pixel height times 15 is the
        // outer height the layout should be built for.
        const auto realHeight = [&] {
            return static_cast<float>(screenFrame(top()).height() * 15);
        };
        // Waits for the layout pass that uses the real frame, which may come after the first pass.
        QTRY_COMPARE(layoutOf(*w).headBottom, realHeight() - 3 * c().StatusBar1->height());
        verifyLayoutRule(*w);
        // The tab's bottom is held to the same real height as the head title's.
        QCOMPARE(layoutOf(*w).tabTop + layoutOf(*w).tabHeight,
                 realHeight() - 3 * c().StatusBar1->height());
        const Layout before = layoutOf(*w);

        clickTitle(*w, QStringLiteral("快速定位"));
        QCOMPARE(openPanel(*w), QStringLiteral("Picture1"));
        int layouts = 0;
        // Keeps the form's own handler and wraps it, so the layout still runs as usual while each
        // pass is counted.
        const std::function<void()> formResize = w->form().onResize;
        w->form().onResize = [&] {
            ++layouts;
            formResize();
        };
        for (const QPoint by : {QPoint(40, 30), QPoint(-25, 10)}) {
            // Each move is relative to where the window is now.
            const QPoint to = top()->geometry().topLeft() + by;
            top()->windowHandle()->setPosition(to);
            // setPosition works on the native window, and the widget's geometry follows only once
            // the window system confirms the move, hence the wait.
            QTRY_COMPARE(top()->geometry().topLeft(), to);
            // Delivers whatever the move queued before the next move starts.
            QApplication::processEvents();
        }
        // Leaves time for any late resize the moves might bring before the count is read.
        QTest::qWait(100);
        // The handler is put back before the checks, so the counting lambda, which refers to this
        // function's locals, is not left installed when a check fails.
        w->form().onResize = formResize;
        // No layout pass ran for either move, and the panel the user opened is still the open one.
        QCOMPARE(layouts, 0);
        QCOMPARE(openPanel(*w), QStringLiteral("Picture1"));
        QVERIFY(sameLayout(layoutOf(*w), before));
    }

    // No access key is marked, so Alt with a letter does nothing; F10 or a lone Alt puts the
    // focus on the menu bar, and Escape gives it back.
    void altLettersDoNothingAndF10OrAltReachTheMenuBar() {
        // Key events go to the active window, so the test waits until the window is active before
        // typing.
        QVERIFY(QTest::qWaitForWindowActive(top()));
        clickTitle(*w, QStringLiteral("快速定位"));
        typeInto(*c().txtLine, QStringLiteral("84"));
        QLineEdit* edit = c().txtLine->lineEdit();
        // F and H are the letters shown in the two menu captions; with no access key marked, Alt
        // with them must neither open a menu nor type into the box.
        for (const Qt::Key key : {Qt::Key_F, Qt::Key_H, Qt::Key_E, Qt::Key_1})
            QTest::keyClick(edit, key, Qt::AltModifier);
        QCOMPARE(qs(c().txtLine->text()), QStringLiteral("84"));
        // Alt+E must not reach the exit item either; that item closes the window on Ctrl+E.
        QVERIFY(!w->form().isUnloaded());

        auto* bar = top()->findChild<QMenuBar*>();
        QVERIFY(bar);
        // Two ways to reach the bar, each run from the same starting focus.
        const std::function<void()> pressAlone[] = {
            [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10); },
            [&] {
                // A lone Alt is pressed with the Alt modifier held and released with none, as a
                // real keyboard reports it.
                QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
                QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt, Qt::NoModifier);
            },
        };
        for (const auto& press : pressAlone) {
            // Focus is put back in the box before each press, so the second way starts where the
            // first did.
            edit->setFocus();
            QVERIFY(edit->hasFocus());
            press();
            // Focus moves to the bar asynchronously, so the check polls.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(bar));
            QVERIFY(bar->activeAction());
            QCOMPARE(bar->activeAction()->text(), QStringLiteral("文件（F）"));
            // Highlighted, not opened.
            QVERIFY(!bar->activeAction()->menu()->isVisible());
            // Escape leaves the bar, and focus returns to the box with the typed text intact.
            QTest::keyClick(bar, Qt::Key_Escape);
            QTRY_VERIFY(edit->hasFocus());
            QCOMPARE(qs(c().txtLine->text()), QStringLiteral("84"));
        }
    }

    // Assistive technology finds every control the user reaches by the label or title it
    // stands by, tells the two buttons "查讯" apart, and finds the website link as a link.
    void everyControlHasTheNameOfItsLabelAndTheLinkIsALink() {
        // Each pair is a control and the accessible name it must carry; the bracketed panel or tab
        // title sets the two 查讯 buttons apart and names the list view.
        const std::pair<const forms::Control*, const char*> named[] = {
            {c().txtLine, "定位班线"},
            {c().cmdLine, "定位"},
            {c().cmbStation, "站点（站点速查）"},
            {c().cmdStation, "查讯（站点速查）"},
            {c().cmbStart, "起点"},
            {c().cmbStop, "终点"},
            {c().cmdPass, "查讯（智能换乘）"},
            {c().View1, "线路（公交车）"},
            {c().HScroll1, "地图横向位置"},
            {c().VScroll1, "地图纵向位置"},
            {c().PicMap, "地图"},
        };
        for (const auto& [control, name] : named) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control->widget());
            QVERIFY(face);
            QCOMPARE(face->text(QAccessible::Name), QString::fromUtf8(name));
        }
        // Named after the box's label, not after what is typed into it.
        typeInto(*c().cmbStart, QStringLiteral("天河"));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(c().cmbStart->widget())->text(QAccessible::Name),
            QStringLiteral("起点"));
        QCOMPARE(QAccessible::queryAccessibleInterface(c().cmbStart->comboBox()->lineEdit())
                     ->text(QAccessible::Name),
                 QStringLiteral("起点"));

        // Whatever takes the focus in the window has a name, and no two the same.
        QStringList names;
        // Only widgets a Tab press can land on are counted: they take tab focus, are visible
        // within the window, and have no focus proxy handing their focus to another widget.
        for (QWidget* widget : top()->findChildren<QWidget*>()) {
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(top()) ||
                widget->focusProxy())
                continue;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(face);
            const QString name = face->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), widget->metaObject()->className());
            names << name;
        }
        // There must be at least 8 such widgets, so the check cannot pass on an almost empty list.
        QVERIFY(names.size() >= 8);
        // A copy is kept before removeDuplicates changes the list, so a failure shows every name;
        // removeDuplicates returns how many entries it removed, and 0 means every name is unique.
        const QStringList all = names;
        QVERIFY2(names.removeDuplicates() == 0, qPrintable(all.join(QLatin1Char('|'))));

        // The link is reached through its QLabel.
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(c().labfindbus->label());
        QVERIFY(link);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), QStringLiteral("到广州指南网查找"));
        // The link offers the standard press action, as a clickable link does.
        QVERIFY(link->actionInterface());
        QVERIFY(link->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        // Pressing it is a click: with no browser registered, the launcher says so.
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press runs the link's click; no browser is registered in the test, so exactly one
        // message reports that the talk with the browser failed.
        QCOMPARE(shownMessages().size(), std::size_t{1});
        QCOMPARE(shownMessages().front().text,
                 QStringLiteral("Fatal error while communicating to browser"));
        // Cleared here, so cleanup does not fail on a message this test expects.
        shownMessages().clear();
    }

    void resizeMaximiseAndRestoreFollowTheLayoutRule() {
        verifyLayoutRule(*w);
        const Layout normal = layoutOf(*w);

        // A panel other than the start one is opened first, so the test can see the maximise reset
        // it.
        clickTitle(*w, QStringLiteral("快速定位"));
        QCOMPARE(openPanel(*w), QStringLiteral("Picture1"));

        top()->showMaximized();
        // Waits until the window manager has maximised the window and it is wider than the 700
        // pixels that the normal size stays under.
        QTRY_VERIFY(top()->isMaximized() && top()->width() > 700);
        // Runs the resize handlers queued by the state change before the layout is read.
        QApplication::processEvents();
        verifyLayoutRule(*w);
        const Layout maximised = layoutOf(*w);
        // Both outer sizes grew, and the stretched parts followed them.
        QVERIFY(maximised.W > normal.W && maximised.H > normal.H);
        QCOMPARE(maximised.tabWidth, maximised.W - 2000);
        QCOMPARE(maximised.viewWidth, maximised.W - 2500);
        // The tab header was resized: it opens the transfer panel again.
        QCOMPARE(openPanel(*w), QStringLiteral("Picture3"));

        top()->showNormal();
        QTRY_VERIFY(!top()->isMaximized() && top()->width() < 700);
        QApplication::processEvents();
        verifyLayoutRule(*w);
        // Back in the normal state, every figure is exactly what it was before maximising.
        QVERIFY(sameLayout(layoutOf(*w), normal));
        // The panel stays the transfer one that the maximise reopened; restoring does not go back
        // to Picture1.
        QCOMPARE(openPanel(*w), QStringLiteral("Picture3"));
    }

    void minimisingRaisesNoError() {
        // Minimising and restoring must leave every figure unchanged, and the panel is still the
        // start one.
        const Layout normal = layoutOf(*w);
        top()->showMinimized();
        QTRY_VERIFY(top()->isMinimized());
        QApplication::processEvents();
        top()->showNormal();
        QTRY_VERIFY(!top()->isMinimized());
        QApplication::processEvents();
        QVERIFY(sameLayout(layoutOf(*w), normal));
        QCOMPARE(openPanel(*w), QStringLiteral("Picture3"));
    }

    // A window too small for some steps: those are skipped, keeping their control's size, and
    // the steps after them still run.
    void aFailingLayoutStepIsSkippedAndTheNextOnesRun() {
        // The layout before the shrink, kept for the final check that the frame brings it back.
        const Layout before = layoutOf(*w);
        // A window manager may pass through other sizes on the way, so the refused steps are
        // compared with the layout just before the small size's own pass.
        std::optional<Layout> tiny, beforeTiny;
        const std::function<void()> formResize = w->form().onResize;
        // The wrapper records the layout before each pass, and on the first pass with a form under
        // 2000 high it keeps both that earlier layout and the one the pass produced.
        w->form().onResize = [&] {
            const Layout previous = layoutOf(*w);
            formResize();
            // Only the first small pass is kept, so later passes, such as the one that restores
            // the window, do not overwrite it.
            if (w->form().height() < 2000 && !tiny) {
                beforeTiny = previous;
                tiny = layoutOf(*w);
            }
        };
        // Shrinks the window far below the 2000 mark the wrapper waits for.
        top()->resize(200, 100);
        QTRY_VERIFY(tiny.has_value());
        const Layout& l = *tiny;
        // Steps 1, 2 and 7 set heights that go negative first; each is skipped when its height
        // would be negative and applied otherwise. The head title's is negative at any height a
        // window this small gets.
        const float headTop = c().HeadTitle1->top();
        // For each step: the height it would set, what the small pass left, what the pass before
        // it left, and what the step gives when applied, which for the head title is its bottom
        // rather than its height.
        const struct {
            const char* step;
            float wanted, now, previous, applied;
        } heights[] = {
            {"HeadTitle1", l.H - headTop - 3 * l.S, l.headBottom, beforeTiny->headBottom,
             l.H - 3 * l.S},
            {"View1", l.H - l.viewTop - 3 * l.S, l.viewHeight, beforeTiny->viewHeight,
             l.H - l.viewTop - 3 * l.S},
            {"PicMap", l.tabHeight - 400, l.mapHeight, beforeTiny->mapHeight, l.tabHeight - 400},
        };
        QVERIFY(heights[0].wanted < 0);
        for (const auto& h : heights) {
            // A negative wanted height means the step was refused and its control kept the earlier
            // pass's figure; otherwise the step ran and the figure is the one it set.
            if (h.wanted < 0)
                QVERIFY2(qFuzzyCompare(h.now, h.previous), h.step);
            else
                QVERIFY2(qFuzzyCompare(h.now, h.applied), h.step);
        }
        // The others follow the small window.
        QCOMPARE(l.viewWidth, l.W - 2500);
        // The remaining steps ran on the small size even where a height step before them was
        // skipped.
        QCOMPARE(l.tabWidth, l.W - 2000);
        QCOMPARE(l.tabHeight, l.H - 3 * l.S);
        QCOMPARE(l.mapWidth, l.tabWidth - 400);
        QCOMPARE(l.hbarTop, l.tabTop + l.tabHeight - 250);
        QCOMPARE(l.vbarHeight, l.tabHeight - 300);
        // The bars are at 0 here, so the image's top reduces to the map's top minus the 350 lift.
        QCOMPARE(l.imageTop, l.mapTop - (c().Image1->height() - l.mapHeight) * 0 - 350.0f);
        // And the fixed frame brings the window back to its size and layout.
        QTRY_VERIFY(sameLayout(layoutOf(*w), before));
        // The handler is restored last, because the wrapper refers to tiny and beforeTiny on this
        // function's stack.
        w->form().onResize = formResize;
    }

    // The fixed frame: a size the window is given in the normal state does not stay.
    void theFrameKeepsItsSizeInTheNormalState() {
        const QSize size = top()->size();
        const Layout normal = layoutOf(*w);
        // The window is made 120 by 80 pixels larger and must snap back to exactly its old size.
        top()->resize(size + QSize(120, 80));
        QTRY_COMPARE(top()->size(), size);
        QApplication::processEvents();
        // No layout from the larger size is left behind.
        QVERIFY(sameLayout(layoutOf(*w), normal));
    }

    void menusCarryTheirCaptionsAndShortcuts() {
        const QMenuBar* bar = top()->findChild<QMenuBar*>();
        QVERIFY(bar);
        QStringList menus;
        for (QAction* a : bar->actions())
            menus << a->text();
        // Two top-level menus; the bracketed letters are shown as text and are not marked as
        // access keys.
        QCOMPARE(menus, QStringList({QStringLiteral("文件（F）"), QStringLiteral("帮助（H）")}));
        // Items paired with their shortcuts; the captions below are listed in the same order, so
        // index i in both refers to the same item.
        const std::pair<forms::MenuItem*, const char*> items[] = {
            {c().citychenge, "Ctrl+T"}, {c().timemu, "Ctrl+L"},  {c().newdatemu, "Ctrl+N"},
            {c().escapemu, "Ctrl+E"},   {c().aboutmu, "Ctrl+A"}, {c().lhelpmu, "Ctrl+H"}};
        const QStringList captions = {QStringLiteral("改变成市"),   QStringLiteral("列车时刻表"),
                                      QStringLiteral("数据编辑器"), QStringLiteral("退出"),
                                      QStringLiteral("关于"),       QStringLiteral("帮助")};
        for (std::size_t i = 0; i < std::size(items); ++i) {
            QCOMPARE(qs(items[i].first->caption()), captions[static_cast<int>(i)]);
            // Shortcuts are compared as key sequences built from the portable text form, for
            // example "Ctrl+T".
            QCOMPARE(items[i].first->shortcut(),
                     QKeySequence(QString::fromLatin1(items[i].second)));
            // Every item is enabled and visible, so a shortcut that does nothing in later tests is
            // not merely a disabled item.
            QVERIFY(items[i].first->action()->isEnabled() && items[i].first->action()->isVisible());
        }
    }

    void shortcutsWithoutAHandlerDoNothingAndCtrlAOpensTheAboutBox() {
        int aboutBoxes = 0;
        // The opener only counts its calls, so no dialog opens and the test can see how often the
        // about box was asked for.
        w->setAboutBoxOpener([&] { ++aboutBoxes; });
        QVERIFY(QTest::qWaitForWindowActive(top()));
        // From the start box: the menu's keys come before the box's own.
        typeInto(*c().cmbStart, QStringLiteral("天河"));
        // The item count now, to check that no shortcut adds an entry.
        const int entries = c().cmbStart->itemCount();
        // Ctrl+T, L, N and H belong to menu items with no handler, so the text, the items, the
        // window and the line list stay as they were.
        for (const Qt::Key key : {Qt::Key_T, Qt::Key_L, Qt::Key_N, Qt::Key_H}) {
            QTest::keyClick(c().cmbStart->comboBox()->lineEdit(), key, Qt::ControlModifier);
            QCOMPARE(qs(c().cmbStart->text()), QStringLiteral("天河"));
        }
        QCOMPARE(c().cmbStart->itemCount(), entries);
        QCOMPARE(aboutBoxes, 0);
        QVERIFY(top()->isVisible());
        QCOMPARE(c().View1->rowCount(), 321);

        // Ctrl+A reaches the About item before the line edit: the counter rises by one and no text
        // gets selected.
        QTest::keyClick(c().cmbStart->comboBox()->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(aboutBoxes, 1);
        QVERIFY(!c().cmbStart->comboBox()->lineEdit()->hasSelectedText());
        // Triggering the item directly reaches the same opener.
        c().aboutmu->trigger();
        QCOMPARE(aboutBoxes, 2);
        QVERIFY(top()->isVisible());
    }

    void ctrlEClosesTheWindow() {
        QVERIFY(QTest::qWaitForWindowActive(top()));
        typeInto(*c().txtLine, QStringLiteral("84"));
        // The exit shortcut works even with focus in a text box that holds text.
        QTest::keyClick(c().txtLine->lineEdit(), Qt::Key_E, Qt::ControlModifier);
        QVERIFY(w->form().isUnloaded());
        QVERIFY(!top()->isVisible());
    }

    void theMenuItemExitClosesTheWindow() {
        // Triggering the exit item directly has the same effect as its shortcut.
        c().escapemu->trigger();
        QVERIFY(w->form().isUnloaded());
        QVERIFY(!top()->isVisible());
    }

    void theMapStaysWhereTheBarsSayAcrossTabChanges() {
        // Switching to the map tab brings its controls in from off-screen, and the map's left
        // becomes 0.
        c().SSTab1->setCurrentTab(kMapTab);
        QCOMPARE(c().PicMap->left(), 0.0f);
        // setValue returns S_OK and moves the image at once, with no event loop run in between.
        QCOMPARE(c().HScroll1->setValue(50), com::S_OK);
        QCOMPARE(c().VScroll1->setValue(30), com::S_OK);
        const float left = c().Image1->left();
        const float topEdge = c().Image1->top();
        // For an image 12000 wide on a map 7500 wide, a bar value of 50 gives 0 − 4500 × 50 / 100
        // = −2250.
        QCOMPARE(left, 0 - (c().Image1->width() - c().PicMap->width()) * 50 / 100.0f);
        // The map's top is 360, and the 350 lift applies as in the rule.
        QCOMPARE(topEdge, 360 - (c().Image1->height() - c().PicMap->height()) * 30 / 100.0f - 350);

        c().SSTab1->setCurrentTab(kBusTab);
        // Leaving the map tab moves the image far to the left, past −70000.
        QVERIFY(c().Image1->left() < -70000);
        c().SSTab1->setCurrentTab(kMapTab);
        // The bar values survive the tab change, and the image comes back to the very place they
        // gave.
        QCOMPARE(c().Image1->left(), left);
        QCOMPARE(c().Image1->top(), topEdge);
        // Ends on the bus tab, so the rule is checked with the bars still at 50 and 30.
        c().SSTab1->setCurrentTab(kBusTab);
        verifyLayoutRule(*w);
    }

    void withoutTheControlLibraryTheProgramSaysHowToRegisterIt_data() {
        // Two rows: the library never registered at all, and the library registered from a copy
        // that was then deleted.
        QTest::addColumn<bool>("registeredThenRemoved");
        QTest::newRow("never registered") << false;
        QTest::newRow("registered file removed") << true;
    }
    void withoutTheControlLibraryTheProgramSaysHowToRegisterIt() {
        QFETCH(bool, registeredThenRemoved);
        // The window from init is closed first, because this test opens its own.
        w.reset();
        const QString registry = testRegistry().folder() + QStringLiteral("/other-registry");
        // Any file left by an earlier run is removed, so no earlier registration remains.
        QFile::remove(registry);
        testRegistry().use(registry);
        // The copy lives in the test registry's folder, so the test can look for its path in the
        // message.
        const QString copy = testRegistry().folder() + QStringLiteral("/Wimbrel.ocx");
        if (registeredThenRemoved) {
            QFile::remove(copy);
            QVERIFY(QFile::copy(QStringLiteral(WIMBREL_PATH), copy));
            // Registers the copy with the registration tool, where exit code 0 means success; the
            // copy is then deleted, so the registry names a file that is gone.
            QCOMPARE(kavento::test::runProgram({REGSVR_PATH, copy.toStdString()}).exitCode, 0);
            QVERIFY(QFile::remove(copy));
        }
        // The opener returns null instead of a window when the library cannot be loaded.
        const std::unique_ptr<MainWindow> none = openMainWindow();
        // use({}) is called before the checks, so a failing check cannot leave this registry in
        // use for later tests.
        testRegistry().use({});
        QVERIFY(!none);
        QCOMPARE(shownMessages().size(), std::size_t{1});
        const ShownMessage message = shownMessages().front();
        shownMessages().clear();
        QCOMPARE(message.caption, QStringLiteral("BUS"));
        QVERIFY(message.text.contains(QStringLiteral("not registered or cannot be loaded")));
        // The message quotes the command the user can run, which registers the library from the
        // program's own folder.
        QVERIFY2(message.text.contains(QString::fromStdString(registrationCommand())),
                 qPrintable(message.text));
        QVERIFY(QString::fromStdString(registrationCommand())
                    .endsWith(QStringLiteral("/regsvr ") + QCoreApplication::applicationDirPath() +
                              QStringLiteral("/Wimbrel.ocx")));
        // When a stale registration exists, the message also names the file that registration
        // points to.
        if (registeredThenRemoved)
            QVERIFY2(message.text.contains(copy), qPrintable(message.text));
        // Nothing is left half made.
        QVERIFY(QApplication::topLevelWidgets().size() == 0 ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget* t) { return t->isVisible(); }));
    }

    void aDamagedRegistryIsReportedAsDamaged_data() {
        // Each row gives the file's content and the line number the message must name.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("line");
        QTest::newRow("truncated") << QByteArray("[HKEY_CLASSES_ROOT\\CLSID]\n@=sz:\"cut off") << 2;
        // The literal is split so the hex escape ends before the next letter, which is itself a
        // hex digit; the length 10 is given because the bytes include zeros that would otherwise
        // end the array.
        QTest::newRow("garbage") << QByteArray("\x7f"
                                               "ELF\x02\x01\x01\0\0\0",
                                               10)
                                 << 1;
    }
    void aDamagedRegistryIsReportedAsDamaged() {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        w.reset();
        const QString registry = testRegistry().folder() + QStringLiteral("/damaged-registry");
        // The file is written fresh with the row's bytes, replacing any earlier content.
        QFile file(registry);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        testRegistry().use(registry);
        const std::unique_ptr<MainWindow> none = openMainWindow();
        testRegistry().use({});
        QVERIFY(!none);
        QCOMPARE(shownMessages().size(), std::size_t{1});
        const QString text = shownMessages().front().text;
        shownMessages().clear();
        // The message names the file and the line where reading stopped.
        QVERIFY2(text.contains(registry + QStringLiteral(" is damaged at line ") +
                               QString::number(line)),
                 qPrintable(text));
        // Registering again alone would fail on the same file; it is not what the message offers.
        QVERIFY2(!text.contains(QStringLiteral("is not registered")), qPrintable(text));
        // Instead, it tells the user to move the file aside.
        QVERIFY2(text.contains(QStringLiteral("move it aside")), qPrintable(text));
    }

    // The program's style answers the menu bar's extension icon itself only where the style it
    // stands over would give the very same pictures: over Fusion, left to right. Right to left,
    // and over another style, the answer is that style's own.
    void theExtensionIconIsTheStylesOwn_data() {
        // Each row gives the base style's name, the standard pixmap asked for, and the layout
        // direction.
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("icon");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("Fusion, the extension arrow")
            << QStringLiteral("fusion") << int(QStyle::SP_ToolBarHorizontalExtensionButton)
            << Qt::LeftToRight;
        QTest::newRow("Fusion, right to left")
            << QStringLiteral("fusion") << int(QStyle::SP_ToolBarHorizontalExtensionButton)
            << Qt::RightToLeft;
        QTest::newRow("Fusion, the vertical arrow")
            << QStringLiteral("fusion") << int(QStyle::SP_ToolBarVerticalExtensionButton)
            << Qt::LeftToRight;
        QTest::newRow("Windows, the extension arrow")
            << QStringLiteral("windows") << int(QStyle::SP_ToolBarHorizontalExtensionButton)
            << Qt::LeftToRight;
    }
    void theExtensionIconIsTheStylesOwn() {
        QFETCH(QString, base);
        QFETCH(int, icon);
        QFETCH(Qt::LayoutDirection, direction);
        // A plain style of the same kind gives the pictures to compare against.
        const std::unique_ptr<QStyle> plain(QStyleFactory::create(base));
        QVERIFY(plain);
        // The program's style wraps a new base style of the same kind.
        ExtensionIconStyle style(QStyleFactory::create(base));
        QStyleOption option;
        // The layout direction travels in the style option.
        option.direction = direction;
        const auto which = static_cast<QStyle::StandardPixmap>(icon);
        const QIcon expected = plain->standardIcon(which, &option);
        const QIcon answered = style.standardIcon(which, &option);
        QVERIFY(!expected.isNull());
        // The same sizes must be offered; each size is then compared pixel by pixel in normal,
        // disabled and active modes at scale 1.
        QCOMPARE(answered.availableSizes(), expected.availableSizes());
        for (const QSize& size : expected.availableSizes()) {
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
                QCOMPARE(answered.pixmap(size, 1.0, mode).toImage(),
                         expected.pixmap(size, 1.0, mode).toImage());
            }
        }
    }

    // A menu bar too narrow for its menus draws its extension button as under Fusion. A menu bar
    // takes the button's icon from the application's style when it is made.
    void anOverflowingMenuBarLooksAsUnderFusion() {
        // Builds a bar with the given number of menus at 120 by 24 pixels, shows it and grabs its
        // picture; eight menus do not fit in that width, so the bar shows its extension button.
        const auto grabBar = [](int menus) {
            QMenuBar bar;
            for (int i = 0; i < menus; ++i)
                bar.addMenu(QStringLiteral("菜单 %1").arg(i));
            bar.resize(120, 24);
            bar.show();
            QCoreApplication::processEvents();
            return bar.grab().toImage();
        };
        // Fusion goes first, as the base the program's style stands over.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
        const QImage expected = grabBar(8);
        // The button is there to compare: a bar whose menus fit looks otherwise.
        QVERIFY(grabBar(1) != expected);
        // Installs the program's style as the application's style, and bars made after this take
        // their icon from it.
        installExtensionIconStyle();
        const QImage answered = grabBar(8);
        // The other tests run under plain Fusion, as before.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
        QCOMPARE(answered, expected);
    }
};

// Runs every slot of the test class with the given command-line arguments; qExec returns 0 when
// all tests pass.
int runMainWindowTests(int argc, char** argv) {
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
