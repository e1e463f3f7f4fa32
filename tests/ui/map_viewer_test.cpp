// SPDX-License-Identifier: GPL-3.0-or-later
// The map on the tab "地图" as the user pans it: the scroll bars' position rule with the design
// frame's spans, drags with the mouse through the window (any button, past every edge, small
// moves adding up, moves without a press), the tab round trip, and frames larger than or
// exactly as large as the map.

#include <QApplication>
#include <QImageReader>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>
#include <QWindow>

#include "platform/forms/list_view.h"

#include "platform/forms/image_control.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/scroll_bar.h"
#include "platform/forms/status_bar.h"
#include "platform/forms/tabbed_container.h"
#include "platform/forms/twips.h"
#include "tests/ui/ui_fixture.h"
#include "ui/pictures.h"

using namespace kavento;
using namespace kavento::ui;
using namespace kavento::ui::test;

namespace {

// The frame's design size: spans of 15165 × 11055 twips against the 22500 × 15510 map.
constexpr float kDesignFrameWidth = 7335;
constexpr float kDesignFrameHeight = 4455;

} // namespace

class MapViewerTest : public WindowTest {
    Q_OBJECT

private:
    QWindow* window() const { return w->form().window()->windowHandle(); }

    // Gives the frame a size and places the map by the bars, as a resize of the window does.
    void setFrame(float width, float height) {
        QCOMPARE(c().PicMap->setWidth(width), com::S_OK);
        QCOMPARE(c().PicMap->setHeight(height), com::S_OK);
        w->VScroll1_Change();
        w->HScroll1_Change();
    }
    void setBars(int h, int v) {
        QCOMPARE(c().HScroll1->setValue(static_cast<std::int16_t>(h)), com::S_OK);
        QCOMPARE(c().VScroll1->setValue(static_cast<std::int16_t>(v)), com::S_OK);
    }
    // A point of the window over the map, inside the frame and away from the bars.
    QPoint overTheMap() const {
        QWidget* inside = c().PicMap->clientWidget();
        return inside->mapTo(w->form().window(), QPoint(60, 60));
    }
    // Where the rule puts the map for the bars' values.
    void verifyMapFollowsTheBars() {
        const float span = c().Image1->width() - c().PicMap->width();
        const float spanDown = c().Image1->height() - c().PicMap->height();
        QCOMPARE(c().Image1->left(),
                 c().PicMap->left() - span * float(c().HScroll1->value()) / 100.0f);
        QCOMPARE(c().Image1->top(),
                 c().PicMap->top() - spanDown * float(c().VScroll1->value()) / 100.0f - 350.0f);
        // On screen too: the map's widget stands where its place in twips says.
        QCOMPARE(c().Image1->widget()->pos(), QPoint(forms::twipsToPixelsX(c().Image1->left()),
                                                     forms::twipsToPixelsY(c().Image1->top())));
    }

private slots:
    void init() {
        QVERIFY(openTheWindow());
        c().SSTab1->setCurrentTab(kMapTab);
        QCOMPARE(c().PicMap->left(), 0.0f);
        QCOMPARE(c().PicMap->top(), 360.0f);
    }
    void cleanup() {
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shownMessages().empty());
    }

    void theMapIsShownAtItsNaturalSize() {
        QCOMPARE(c().Image1->width(), 22500.0f);
        QCOMPARE(c().Image1->height(), 15510.0f);
        QCOMPARE(c().Image1->widget()->size(), QSize(1500, 1034));
        QVERIFY(!c().Image1->stretch());
        QCOMPARE(c().HScroll1->value(), std::int16_t{0});
        QCOMPARE(c().VScroll1->value(), std::int16_t{0});
        // Value 0: the map's left edge on the frame's, its top 10 twips below the frame's.
        QCOMPARE(c().Image1->left(), 0.0f);
        QCOMPARE(c().Image1->top(), 10.0f);
    }

    // The map's size comes from its frame header, read without a decoder: it is the size Qt
    // decodes.
    void theMapsSizeIsReadFromItsFrameHeader() {
        bool alpha = true;
        const QSize size = cityMapSize(&alpha);
        QVERIFY(!size.isEmpty());
        QCOMPARE(size, QImageReader(QStringLiteral(":/pictures/city_map.jpg"), "jpg").size());
        QVERIFY(!alpha);
    }

    // What the frame shows is the map's part the bars point at, whole or in part repainted.
    void theFrameShowsThePartOfTheMapTheBarsPointAt_data() {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<QRect>("area");
        QTest::newRow("top left, whole frame") << 0 << 0 << QRect();
        QTest::newRow("middle, whole frame") << 50 << 37 << QRect();
        QTest::newRow("bottom right, a corner") << 100 << 100 << QRect(37, 21, 100, 80);
        QTest::newRow("middle, a strip") << 61 << 13 << QRect(0, 5, 3, 200);
    }
    void theFrameShowsThePartOfTheMapTheBarsPointAt() {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(QRect, area);
        setBars(h, v);
        QWidget* inside = c().PicMap->clientWidget();
        if (area.isNull())
            area = inside->rect().adjusted(0, 1, 0, 0); // the map starts 10 twips down
        const QImage shown = inside->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint mapCorner = c().Image1->widget()->pos();
        const QImage expected = cityMapPicture()
                                    .copy(area.translated(-mapCorner))
                                    .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), area.size());
        QVERIFY(shown == expected);
    }

    // With the design frame one bar step is 151.65 twips across and 110.55 down.
    void theBarsPlaceTheMapByTheDesignSpans_data() {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<float>("left");
        QTest::addColumn<float>("top");
        QTest::newRow("start") << 0 << 0 << 0.0f << 10.0f;
        QTest::newRow("one step") << 1 << 1 << -151.65f << -100.55f;
        QTest::newRow("two steps") << 2 << 2 << -303.3f << -211.1f;
        QTest::newRow("half way") << 50 << 50 << -7582.5f << -5517.5f;
        QTest::newRow("right and bottom ends") << 100 << 100 << -15165.0f << -11045.0f;
        QTest::newRow("one bar alone") << 0 << 100 << 0.0f << -11045.0f;
    }
    void theBarsPlaceTheMapByTheDesignSpans() {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(float, left);
        QFETCH(float, top);
        setFrame(kDesignFrameWidth, kDesignFrameHeight);
        setBars(h, v);
        QCOMPARE(c().Image1->left(), left);
        QCOMPARE(c().Image1->top(), top);
    }

    // A drag through the window with the design frame: the pointer moves by (dx, dy) pixels,
    // 15 twips each, from a press on the map.
    void draggingMovesTheBarsAndTheMap_data() {
        QTest::addColumn<int>("startH");
        QTest::addColumn<int>("startV");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        const auto L = Qt::LeftButton;
        using P = QList<QPoint>;
        // 150 twips of 15165: 0.99 of a step.
        QTest::newRow("left 10 px: one step across") << 0 << 0 << L << P{{-10, 0}} << 1 << 0;
        // 105 of 11055: 0.95 of a step.
        QTest::newRow("up 7 px: one step down") << 0 << 0 << L << P{{0, -7}} << 0 << 1;
        QTest::newRow("less than half a step") << 0 << 0 << L << P{{-5, -3}} << 0 << 0;
        QTest::newRow("small moves add up")
            << 0 << 0 << L << P{{-3, -1}, {-5, -2}, {-6, -3}} << 1 << 0;
        QTest::newRow("diagonal") << 0 << 0 << L << P{{-100, -70}} << 10 << 9;
        QTest::newRow("back toward the start") << 50 << 50 << L << P{{10, 7}} << 49 << 49;
        QTest::newRow("past the left edge") << 3 << 40 << L << P{{300, 0}} << 0 << 40;
        QTest::newRow("past the top edge") << 40 << 3 << L << P{{0, 300}} << 40 << 0;
        QTest::newRow("past the right edge") << 90 << 40 << L << P{{-2000, 0}} << 100 << 40;
        QTest::newRow("past the bottom edge") << 40 << 90 << L << P{{0, -2000}} << 40 << 100;
        // The grabbed point comes back under the pointer.
        QTest::newRow("past a corner and back")
            << 0 << 0 << L << P{{-3000, -3000}, {-10, -7}} << 1 << 1;
        QTest::newRow("right button") << 0 << 0 << Qt::RightButton << P{{-10, -7}} << 1 << 1;
        QTest::newRow("middle button") << 0 << 0 << Qt::MiddleButton << P{{-10, -7}} << 1 << 1;
    }
    void draggingMovesTheBarsAndTheMap() {
        QFETCH(int, startH);
        QFETCH(int, startV);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QList<QPoint>, moves);
        QFETCH(int, h);
        QFETCH(int, v);
        setFrame(kDesignFrameWidth, kDesignFrameHeight);
        setBars(startH, startV);
        const QPoint grab = overTheMap();
        QTest::mousePress(window(), button, {}, grab);
        for (const QPoint& move : moves)
            QTest::mouseMove(window(), grab + move);
        QCOMPARE(c().HScroll1->value(), std::int16_t(h));
        QCOMPARE(c().VScroll1->value(), std::int16_t(v));
        verifyMapFollowsTheBars();
        // Letting go ends the drag: later moves leave everything where it is.
        QTest::mouseRelease(window(), button, {}, grab + moves.back());
        const float left = c().Image1->left();
        const float top = c().Image1->top();
        QTest::mouseMove(window(), grab + QPoint(-200, -150));
        QTest::mouseMove(window(), grab + QPoint(200, 150));
        QCOMPARE(c().HScroll1->value(), std::int16_t(h));
        QCOMPARE(c().VScroll1->value(), std::int16_t(v));
        QCOMPARE(c().Image1->left(), left);
        QCOMPARE(c().Image1->top(), top);
    }

    void movingOverTheMapWithoutAPressDoesNothing() {
        setFrame(kDesignFrameWidth, kDesignFrameHeight);
        setBars(20, 30);
        const QPoint over = overTheMap();
        for (const QPoint move : {QPoint(0, 0), QPoint(-40, -30), QPoint(-80, -60)})
            QTest::mouseMove(window(), over + move);
        // A press elsewhere (on the status bar) starts no drag of the map either.
        QWidget* bar = c().StatusBar1->widget();
        const QPoint onBar = bar->mapTo(w->form().window(), bar->rect().center());
        QTest::mousePress(window(), Qt::LeftButton, {}, onBar);
        QTest::mouseMove(window(), over);
        QTest::mouseMove(window(), over + QPoint(-80, -60));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, over + QPoint(-80, -60));
        QCOMPARE(c().HScroll1->value(), std::int16_t{20});
        QCOMPARE(c().VScroll1->value(), std::int16_t{30});
        verifyMapFollowsTheBars();
    }

    void anyButtonGoingUpEndsTheDrag() {
        setFrame(kDesignFrameWidth, kDesignFrameHeight);
        const QPoint grab = overTheMap();
        QTest::mousePress(window(), Qt::LeftButton, {}, grab);
        QTest::mousePress(window(), Qt::RightButton, {}, grab);
        QTest::mouseRelease(window(), Qt::RightButton, {}, grab);
        // The left button is still down, but the drag is over.
        QTest::mouseMove(window(), grab + QPoint(-100, -70));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, grab + QPoint(-100, -70));
        QCOMPARE(c().HScroll1->value(), std::int16_t{0});
        QCOMPARE(c().VScroll1->value(), std::int16_t{0});
        QCOMPARE(c().Image1->left(), 0.0f);
        QCOMPARE(c().Image1->top(), 10.0f);
    }

    // A move that leaves the bars' values (so no change handler runs) still puts the map where
    // the bars say.
    void aMoveThatKeepsTheValuesStillAppliesBothRules() {
        setFrame(kDesignFrameWidth, kDesignFrameHeight);
        setBars(30, 20);
        w->Image1_MouseDown(forms::kLeftButton, 0, 600, 600);
        // Moved off its place by less than half a step each way.
        QCOMPARE(c().Image1->setLeft(-4549.5f + 50), com::S_OK);
        QCOMPARE(c().Image1->setTop(-2201.0f - 40), com::S_OK);
        w->Image1_MouseMove(forms::kLeftButton, 0, 600, 600);
        w->Image1_MouseUp(forms::kLeftButton, 0, 600, 600);
        QCOMPARE(c().HScroll1->value(), std::int16_t{30});
        QCOMPARE(c().VScroll1->value(), std::int16_t{20});
        QCOMPARE(c().Image1->left(), -4549.5f);
        QCOMPARE(c().Image1->top(), -2201.0f);
    }

    // Halves go to the even neighbour: the grabbed point in twips, and the bar values. A frame
    // 1000 twips smaller than the map makes a bar step 10 twips.
    void positionsAndValuesRoundHalvesToEven_data() {
        QTest::addColumn<float>("downX");
        QTest::addColumn<float>("moveX");
        QTest::addColumn<int>("h");
        // The map stands `dragx - moveX` twips left of value 0: a tenth of that in steps.
        QTest::newRow("grab 2.5 taken as 2") << 2.5f << -23.0f << 2;    // 2.5 steps
        QTest::newRow("grab -2.5 taken as -2") << -2.5f << -28.0f << 3; // 2.6 steps
        QTest::newRow("grab 3.5 taken as 4") << 3.5f << -22.0f << 3;    // 2.6 steps
        QTest::newRow("4.5 steps round to 4") << 0.0f << -45.0f << 4;
        QTest::newRow("3.5 steps round to 4") << 0.0f << -35.0f << 4;
        QTest::newRow("0.5 of a step rounds to 0") << 0.0f << -5.0f << 0;
        QTest::newRow("2.6 steps round to 3") << 0.0f << -26.0f << 3;
    }
    void positionsAndValuesRoundHalvesToEven() {
        QFETCH(float, downX);
        QFETCH(float, moveX);
        QFETCH(int, h);
        setFrame(22500 - 1000, kDesignFrameHeight);
        w->Image1_MouseDown(forms::kLeftButton, 0, downX, 100);
        w->Image1_MouseMove(forms::kLeftButton, 0, moveX, 100);
        w->Image1_MouseUp(forms::kLeftButton, 0, moveX, 100);
        QCOMPARE(c().HScroll1->value(), std::int16_t(h));
        QCOMPARE(c().Image1->left(), -10.0f * float(h));
    }

    void theSameThroughTheWindow_data() {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("h");
        // 15 twips a pixel over a 10-twip step.
        QTest::newRow("1 px: 1.5 steps") << -1 << 2;
        QTest::newRow("3 px: 4.5 steps") << -3 << 4;
        QTest::newRow("5 px: 7.5 steps") << -5 << 8;
        QTest::newRow("7 px: 10.5 steps") << -7 << 10;
    }
    void theSameThroughTheWindow() {
        QFETCH(int, dx);
        QFETCH(int, h);
        setFrame(22500 - 1000, kDesignFrameHeight);
        const QPoint grab = overTheMap();
        QTest::mousePress(window(), Qt::LeftButton, {}, grab);
        QTest::mouseMove(window(), grab + QPoint(dx, 0));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, grab + QPoint(dx, 0));
        QCOMPARE(c().HScroll1->value(), std::int16_t(h));
    }

    void afterADragTheTabRoundTripKeepsTheMapWhereTheBarsSay() {
        const QPoint grab = overTheMap();
        QTest::mousePress(window(), Qt::LeftButton, {}, grab);
        QTest::mouseMove(window(), grab + QPoint(-150, -90));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, grab + QPoint(-150, -90));
        const std::int16_t h = c().HScroll1->value();
        const std::int16_t v = c().VScroll1->value();
        QVERIFY(h > 0 && v > 0);
        const float left = c().Image1->left();
        const float top = c().Image1->top();
        verifyMapFollowsTheBars();

        c().SSTab1->setCurrentTab(kBusTab);
        QVERIFY(c().Image1->left() < -70000);
        // A resize while the map is hidden places it by the parked frame.
        w->Form_Resize();
        c().SSTab1->setCurrentTab(kMapTab);
        QCOMPARE(c().HScroll1->value(), h);
        QCOMPARE(c().VScroll1->value(), v);
        QCOMPARE(c().Image1->left(), left);
        QCOMPARE(c().Image1->top(), top);
    }

    // A frame larger than the map: the span is negative, the bars still run from 0 to 100 and
    // 100 moves the map right and down by the difference.
    void aFrameLargerThanTheMap_data() {
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<float>("left");
        QTest::addColumn<float>("top");
        QTest::newRow("right and down 10 px") << QPoint(10, 10) << 15 << 15 << 150.0f << 160.0f;
        QTest::newRow("left and up: held at 0") << QPoint(-10, -10) << 0 << 0 << 0.0f << 10.0f;
        QTest::newRow("far right and down: 100")
            << QPoint(400, 400) << 100 << 100 << 1000.0f << 1010.0f;
    }
    void aFrameLargerThanTheMap() {
        QFETCH(QPoint, move);
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(float, left);
        QFETCH(float, top);
        setFrame(22500 + 1000, 15510 + 1000);
        const QPoint grab = overTheMap();
        QTest::mousePress(window(), Qt::LeftButton, {}, grab);
        QTest::mouseMove(window(), grab + move);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, grab + move);
        QCOMPARE(c().HScroll1->value(), std::int16_t(h));
        QCOMPARE(c().VScroll1->value(), std::int16_t(v));
        QCOMPARE(c().Image1->left(), left);
        QCOMPARE(c().Image1->top(), top);
    }

    // A frame exactly as wide (or high) as the map has no span to turn a position into a value:
    // that bar keeps its value and the map its place, while the other direction pans.
    void aFrameExactlyAsLargeAsTheMapKeepsThatBar_data() {
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        // The pointer ends 30 px right of and 22 px below where it grabbed the map: 2.97 design
        // steps back across, 2.99 up.
        QTest::newRow("as wide") << 22500.0f << kDesignFrameHeight << 40 << 37;
        QTest::newRow("as high") << kDesignFrameWidth << 15510.0f << 37 << 40;
        QTest::newRow("as large") << 22500.0f << 15510.0f << 40 << 40;
    }
    void aFrameExactlyAsLargeAsTheMapKeepsThatBar() {
        QFETCH(float, width);
        QFETCH(float, height);
        QFETCH(int, h);
        QFETCH(int, v);
        setFrame(width, height);
        setBars(40, 40);
        const QPoint grab = overTheMap();
        QTest::mousePress(window(), Qt::LeftButton, {}, grab);
        for (const QPoint move : {QPoint(30, 22), QPoint(-10000, -10000), QPoint(30, 22)})
            QTest::mouseMove(window(), grab + move);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, grab + QPoint(30, 22));
        QCOMPARE(c().HScroll1->value(), std::int16_t(h));
        QCOMPARE(c().VScroll1->value(), std::int16_t(v));
        verifyMapFollowsTheBars();
    }

    // The wheel turned towards the user moves the map's bars forward, as it does every other
    // scroll bar, the result list's own among them.
    void theWheelMovesTheBarsTheWayItMovesTheList() {
        const auto turnDown = [](QWidget* widget) {
            const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
            QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(widget, &wheel);
        };
        for (forms::ScrollBar* bar : {c().VScroll1, c().HScroll1}) {
            setBars(50, 50);
            turnDown(bar->scrollBar());
            QVERIFY2(bar->value() > 50, qPrintable(qs(bar->name())));
            verifyMapFollowsTheBars();
        }
        c().SSTab1->setCurrentTab(kBusTab);
        QScrollBar* listBar = c().View1->view()->verticalScrollBar();
        QCOMPARE(listBar->value(), 0);
        turnDown(listBar);
        QVERIFY(listBar->value() > 0);
    }

    // The bars are tab stops 18 and 19: with the focus, the arrow, page and end keys move
    // them, and the map follows. On the other tab they are out of the keyboard's reach.
    void theKeyboardMovesTheMapThroughItsBars() {
        QVERIFY(QTest::qWaitForWindowActive(w->form().window()));
        QScrollBar* down = c().VScroll1->scrollBar();
        QScrollBar* across = c().HScroll1->scrollBar();
        down->setFocus(Qt::TabFocusReason);
        QVERIFY(down->hasFocus());
        const struct {
            QScrollBar* bar;
            Qt::Key key;
            int value;
        } steps[] = {
            {down, Qt::Key_Down, 1},    {down, Qt::Key_PageDown, 2}, {down, Qt::Key_End, 100},
            {down, Qt::Key_Up, 99},     {down, Qt::Key_Home, 0},     {across, Qt::Key_Right, 1},
            {across, Qt::Key_End, 100}, {across, Qt::Key_Left, 99},  {across, Qt::Key_PageUp, 98},
        };
        for (const auto& step : steps) {
            if (!step.bar->hasFocus())
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(step.bar->hasFocus());
            QTest::keyClick(step.bar, step.key);
            QCOMPARE(step.bar->value(), step.value);
            verifyMapFollowsTheBars();
        }
        c().SSTab1->setCurrentTab(kBusTab);
        QVERIFY(!down->hasFocus() && !across->hasFocus());
        QVERIFY(!down->isEnabled() && !across->isEnabled());
        QVERIFY(c().HScroll1->enabled() && c().VScroll1->enabled());
        c().View1->view()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(!down->hasFocus() && !across->hasFocus());
        }
        c().SSTab1->setCurrentTab(kMapTab);
        QVERIFY(down->isEnabled() && across->isEnabled());
    }
};

int runMapViewerTests(int argc, char** argv) {
    MapViewerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "map_viewer_test.moc"
