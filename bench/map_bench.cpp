// SPDX-License-Identifier: GPL-3.0-or-later
// Dragging the city map on the real main window, one step at a time: a mouse move of the
// pointer that holds the map (delivered the way the window system delivers it), the handlers
// that set the bars and move the map, and the repaint that follows, flushed to the display and
// waited for. Smooth panning means every step fits in a frame (16.7 ms at 60 Hz); the counters
// give the median, the 99th percentile and the slowest step, and how many steps overran a
// frame. A machine busy with other work shows up in the last two.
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
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include <xcb/xcb.h>

#include "platform/com/activation.h"
#include "platform/forms/image_control.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/scroll_bar.h"
#include "platform/forms/tabbed_container.h"
#include "ui/cjk_fonts.h"
#include "ui/main_window.h"

namespace {

using namespace kavento;

constexpr double kFrameSeconds = 1.0 / 60;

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

std::unique_ptr<QTemporaryDir> registryFolder;
std::unique_ptr<ui::MainWindow> mainWindow;

ui::MainWindow* window() {
    if (mainWindow)
        return mainWindow.get();
    registryFolder = std::make_unique<QTemporaryDir>();
    qputenv("KAVENTO_REGISTRY", registryFolder->filePath(QStringLiteral("registry")).toLocal8Bit());
    if (QProcess::execute(QStringLiteral(REGSVR_PATH), {QStringLiteral(WIMBREL_PATH)}) != 0)
        return nullptr;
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

    // Grab the map in the middle of its frame, then sweep the pointer up and to the left over
    // the whole span in 100 moves, a bar step each, a little past the end, and back.
    QWindow* handle = top->windowHandle();
    QWidget* frame = c.PicMap->clientWidget();
    const QPoint grab = frame->mapTo(top, frame->rect().center());
    const QSizeF span = QSizeF(c.Image1->widget()->size() - frame->size()) / 100;
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    QApplication::processEvents();
    waitForDisplay();

    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    int i = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        const int phase = i++ % 220;
        const int k = phase < 110 ? phase + 1 : 219 - phase;
        timer.start();
        QTest::mouseMove(handle, grab - QPointF(span.width() * k, span.height() * k).toPoint());
        QApplication::processEvents();
        waitForDisplay();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grab);
    QApplication::processEvents();

    std::sort(times.begin(), times.end());
    const auto percentile = [&](double p) {
        return times.empty() ? 0.0 : times[static_cast<std::size_t>(p * (times.size() - 1))] * 1e3;
    };
    state.counters["median_ms"] = percentile(0.5);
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
BENCHMARK(BM_MapDragStep)->Arg(0)->Arg(1)->UseManualTime()->Iterations(660);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::installCjkFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mainWindow.reset();
    com::freeUnusedLibraries();
    return 0;
}
