// SPDX-License-Identifier: GPL-3.0-or-later
// Dragging the city map on the real main window, one step at a time, against the bare Qt ways of
// panning the same picture (peers/bare_pan.h) in windows of the same size: a mouse move of the
// pointer that holds the picture (delivered the way the window system delivers it), what it
// runs, and the repaint that follows, flushed to the display and waited for. The windows take
// turns in blocks of steps, each raised over the others for its block. Reported: the median step
// of each and the ratios (`ratio` against the bare widget without bars, `ratio_scroll_area`
// against the scroll area); the slowest steps and how many overran a frame (16.7 ms at 60 Hz);
// and, from an untimed sweep, how many pixels each step repainted. Also a line lookup clicked
// on the same window, to the result list repainted.
//
// Run it on the display it is meant for, e.g. under Xvfb with a window manager:
//
//   xvfb-run -s "-screen 0 1280x800x24" sh -c 'openbox & sleep 1; build/bin/kavento_map_bench'
//
// and with QT_SCALE_FACTOR=2 on a 2560x1600 screen for a high-density display. Argument 0 is
// the window at its design size, 1 maximised (on a screen so large that the frame outgrows the
// map, that direction has nothing to pan). The control library is registered into a registry
// of the bench's own in a temporary folder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include <xcb/xcb.h>

#include "bench/paired.h"
#include "bench/peers/bare_pan.h"
#include "platform/com/activation.h"
#include "platform/forms/command_button.h"
#include "platform/forms/image_control.h"
#include "platform/forms/list_view.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/scroll_bar.h"
#include "platform/forms/tabbed_container.h"
#include "platform/forms/text_box.h"
#include "tests/support/control_registry.h"
#include "ui/cjk_fonts.h"
#include "ui/main_window.h"

namespace {

using namespace kavento;

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kBlockSteps = 22;

// Waits until the display has done everything asked of it so far.
void waitForDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The pixels repainted while it is installed, all widgets together.
class PaintCount final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += static_cast<double>(r.width()) * r.height();
        }
        return false;
    }
    double pixels = 0;
};

// A window whose picture the pointer drags, step by step along the diagonal of its span.
struct Dragged {
    QWidget* top = nullptr;
    QWidget* frame = nullptr;
    QSizeF span;

    QPoint grab() const { return frame->mapTo(top, frame->rect().center()); }
    void press() {
        top->raise();
        top->activateWindow();
        settle(150);
        QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, grab());
        QApplication::processEvents();
        waitForDisplay();
    }
    // Step `k` of the sweep there and back: k hundredths of the span up and to the left.
    // Not inlined, so that an instruction count can be taken of the steps alone
    // (valgrind --tool=callgrind --toggle-collect="*Dragged::step*").
    __attribute__((noinline)) double step(int k) {
        QElapsedTimer timer;
        timer.start();
        QTest::mouseMove(top->windowHandle(),
                         grab() - QPointF(span.width() * k, span.height() * k).toPoint());
        QApplication::processEvents();
        waitForDisplay();
        return static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    }
    void release() {
        QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, grab());
        QApplication::processEvents();
    }
};

int sweepStep(int i) {
    const int phase = i % 220;
    return phase < 110 ? phase + 1 : 219 - phase;
}

std::unique_ptr<ui::MainWindow> mainWindow;
std::unique_ptr<QWidget> peerWindows[2];

ui::MainWindow* window() {
    if (mainWindow)
        return mainWindow.get();
    std::string error;
    mainWindow = ui::MainWindow::create(error);
    if (!mainWindow) {
        std::fprintf(stderr, "no main window: %s\n", error.c_str());
        return nullptr;
    }
    mainWindow->show();
    if (!QTest::qWaitForWindowExposed(mainWindow->form().window()))
        std::fprintf(stderr, "the main window was not exposed\n");
    mainWindow->controls().SSTab1->setCurrentTab(ui::kMapTab);
    return mainWindow.get();
}

void BM_MapDragStep(benchmark::State& state) {
    ui::MainWindow* w = window();
    if (!w) {
        state.SkipWithError("the main window could not be made");
        return;
    }
    QWidget* top = w->form().window();
    if (state.range(0) == 1)
        top->showMaximized();
    else
        top->showNormal();
    settle(600);
    const ui::Form1Controls& c = w->controls();
    (void)c.HScroll1->setValue(0);
    (void)c.VScroll1->setValue(0);
    settle(100);
    Dragged ours{top, c.PicMap->clientWidget(),
                 QSizeF(c.Image1->widget()->size() - c.PicMap->clientWidget()->size()) / 100};

    // The peers: windows of the same size, their panning widgets where the map's frame is.
    const QImage picture = w->mapPicture();
    const QPoint frameAt = ours.frame->mapTo(top, QPoint(0, 0));
    for (std::unique_ptr<QWidget>& peer : peerWindows)
        peer = std::make_unique<QWidget>();
    auto* pan = new bench::BarePan(picture, peerWindows[0].get());
    pan->setGeometry(QRect(frameAt, ours.frame->size()));
    auto* area = new bench::BareScrollArea(picture, peerWindows[1].get());
    area->move(frameAt);
    area->setShownSize(ours.frame->size());
    for (std::unique_ptr<QWidget>& peer : peerWindows) {
        peer->resize(top->size());
        if (state.range(0) == 1)
            peer->showMaximized();
        else
            peer->show();
        (void)QTest::qWaitForWindowExposed(peer.get());
    }
    settle(600);
    Dragged peers[2] = {{peerWindows[0].get(), pan, QSizeF(picture.size() - pan->size()) / 100},
                        {peerWindows[1].get(), area->viewport(),
                         QSizeF(picture.size() - area->viewport()->size()) / 100}};

    bench::Paired paired[2];
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        std::vector<double> block[3];
        for (int side = 0; side < 3; ++side) {
            Dragged& dragged = side == 0 ? ours : peers[side - 1];
            dragged.press();
            for (int s = 0; s < kBlockSteps; ++s)
                block[side].push_back(dragged.step(sweepStep(i + s)));
            dragged.release();
        }
        i += kBlockSteps;
        times.insert(times.end(), block[0].begin(), block[0].end());
        for (int peer = 0; peer < 2; ++peer)
            paired[peer].add(bench::median(block[0]), bench::median(block[peer + 1]));
        state.SetIterationTime(bench::median(block[0]));
    }
    paired[0].report(state, "step_ms", 1e3);
    state.counters["step_ms_scroll_area"] = paired[1].peer() * 1e3;
    state.counters["ratio_scroll_area"] = paired[1].ratio();

    // The pixels each repaints per step, from a sweep of its own.
    const char* const painted[] = {"painted_px_ours", "painted_px_peer", "painted_px_scroll_area"};
    for (int side = 0; side < 3; ++side) {
        Dragged& dragged = side == 0 ? ours : peers[side - 1];
        PaintCount count;
        dragged.press();
        qApp->installEventFilter(&count);
        for (int s = 0; s < kBlockSteps; ++s)
            (void)dragged.step(sweepStep(s));
        qApp->removeEventFilter(&count);
        dragged.release();
        state.counters[painted[side]] = count.pixels / kBlockSteps;
    }
    for (std::unique_ptr<QWidget>& peer : peerWindows)
        peer.reset();

    std::sort(times.begin(), times.end());
    const auto percentile = [&](double p) {
        return times.empty() ? 0.0 : times[static_cast<std::size_t>(p * (times.size() - 1))] * 1e3;
    };
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["slowest_ms"] = percentile(1);
    state.counters["over_a_frame"] = static_cast<double>(
        times.end() - std::upper_bound(times.begin(), times.end(), kFrameSeconds));
    state.counters["frame_px"] = c.PicMap->widget()->width() * c.PicMap->widget()->height();
    state.SetLabel(qPrintable(QStringLiteral("%1x%2 window, device pixel ratio %3")
                                  .arg(top->width())
                                  .arg(top->height())
                                  .arg(top->devicePixelRatioF())));
}
BENCHMARK(BM_MapDragStep)->Arg(0)->Arg(1)->UseManualTime()->Iterations(15);

// Not inlined, so that an instruction count can be taken of the clicks alone
// (valgrind --tool=callgrind --toggle-collect="*clickToRepaint*").
__attribute__((noinline)) double clickToRepaint(QPushButton* button) {
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    waitForDisplay();
    return static_cast<double>(timer.nsecsElapsed()) * 1e-9;
}

// A line lookup clicked on the bus tab, to the list repainted on the display, against a bare Qt
// peer: a tree view over a standard item model holding the same rows, in a window of the same
// size, whose button selects and scrolls to the row. The lines looked up take turns, far apart
// in the list, so that every click selects another row and scrolls; the windows take turns in
// blocks of clicks, each raised over the other for its block.
void BM_LineLookupClick(benchmark::State& state) {
    ui::MainWindow* w = window();
    if (!w) {
        state.SkipWithError("the main window could not be made");
        return;
    }
    QWidget* top = w->form().window();
    top->showNormal();
    const ui::Form1Controls& c = w->controls();
    c.SSTab1->setCurrentTab(ui::kBusTab);
    c.txtLine->setText(u"1");
    QTest::mouseClick(c.cmdLine->button(), Qt::LeftButton);
    settle(600);

    QWidget peer;
    peer.resize(top->size());
    QStandardItemModel rows(0, 2);
    QTreeView* list = c.View1->view();
    rows.setHorizontalHeaderLabels({list->model()->headerData(0, Qt::Horizontal).toString(),
                                    list->model()->headerData(1, Qt::Horizontal).toString()});
    for (int r = 0; r < c.View1->rowCount(); ++r) {
        QList<QStandardItem*> items{
            new QStandardItem(list->model()->index(r, 0).data(Qt::DecorationRole).value<QIcon>(),
                              QString::fromStdU16String(c.View1->rowText(r))),
            new QStandardItem(QString::fromStdU16String(c.View1->subItemText(r, 1)))};
        for (QStandardItem* item : items)
            item->setEditable(false);
        rows.appendRow(items);
    }
    auto* peerList = new QTreeView(&peer);
    peerList->setModel(&rows);
    peerList->setRootIsDecorated(false);
    peerList->setUniformRowHeights(true);
    peerList->setAllColumnsShowFocus(true);
    peerList->setSelectionBehavior(QAbstractItemView::SelectRows);
    peerList->setIconSize(list->iconSize());
    peerList->header()->setStretchLastSection(false);
    for (int k = 0; k < 2; ++k)
        peerList->header()->resizeSection(k, list->header()->sectionSize(k));
    peerList->setGeometry(QRect(list->mapTo(top, QPoint(0, 0)), list->size()));
    auto* peerButton = new QPushButton(QStringLiteral("定位"), &peer);
    peerButton->setGeometry(
        QRect(c.cmdLine->button()->mapTo(top, QPoint(0, 0)), c.cmdLine->button()->size()));
    QString wanted;
    QObject::connect(peerButton, &QPushButton::clicked, [&] {
        const QModelIndexList found =
            rows.match(rows.index(0, 0), Qt::DisplayRole, wanted, 1, Qt::MatchStartsWith);
        if (found.isEmpty())
            return;
        peerList->scrollTo(found.first());
        peerList->selectionModel()->setCurrentIndex(
            found.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        peerList->setFocus();
    });
    peer.show();
    (void)QTest::qWaitForWindowExposed(&peer);

    constexpr int kBlockClicks = 10;
    const std::u16string_view lines[] = {u"213", u"1"};
    bench::Paired paired;
    std::vector<double> times;
    for (auto _ : state) {
        std::vector<double> block[2];
        for (int side = 0; side < 2; ++side) {
            QWidget* window = side == 0 ? top : &peer;
            window->raise();
            window->activateWindow();
            settle(150);
            for (int k = 0; k < kBlockClicks; ++k) {
                const std::u16string_view line = lines[k % 2];
                if (side == 0)
                    c.txtLine->setText(line);
                else
                    wanted = QString::fromStdU16String(std::u16string(line));
                QApplication::processEvents();
                waitForDisplay();
                block[side].push_back(clickToRepaint(side == 0 ? c.cmdLine->button() : peerButton));
            }
        }
        times.insert(times.end(), block[0].begin(), block[0].end());
        paired.add(bench::median(block[0]), bench::median(block[1]));
        state.SetIterationTime(bench::median(block[0]));
    }
    paired.report(state, "click_ms", 1e3);
    std::sort(times.begin(), times.end());
    state.counters["p99_ms"] = times.empty() ? 0.0 : times[(times.size() - 1) * 99 / 100] * 1e3;
    state.counters["rows"] = c.View1->rowCount();
    c.SSTab1->setCurrentTab(ui::kMapTab);
}
BENCHMARK(BM_LineLookupClick)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::installCjkFonts();
    const kavento::test::ControlRegistry registry("kavento-bench");
    if (const kavento::test::ProgramRun run = registry.registerControl(); run.exitCode != 0) {
        std::fprintf(stderr, "the control library could not be registered: %s\n", run.out.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mainWindow.reset();
    com::freeUnusedLibraries();
    return 0;
}
