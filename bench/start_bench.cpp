// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start with a feed whose network and map are cached, against the start with the
// built-in network: each iteration loads the network (and for the feed reads its cached map, as
// bus does: decoded only when the map shows), makes the main window with its line list, shows it
// and processes the events that follow.
//
// Run on Qt's offscreen platform or under Xvfb:
//   QT_QPA_PLATFORM=offscreen build/bin/kavento_start_bench
// The large synthetic feed is written into the build folder once, and cached in a cache folder
// there by the first load.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "bench/large_feed.h"
#include "data/feed_loader.h"
#include "tests/support/control_registry.h"
#include "ui/cjk_fonts.h"
#include "ui/feed_opening.h"
#include "ui/main_window.h"

namespace {

using namespace kavento;

// Closing the window is not part of the start: the clock stops while it goes (the engine then
// waits for its stop index, which a running window builds while the user looks at it).
void openAndClose(benchmark::State& state, std::shared_ptr<const data::Network> network,
                  const ui::MapPicture& map) {
    std::string error;
    std::unique_ptr<ui::MainWindow> window = ui::MainWindow::create(error, std::move(network), map);
    if (!window) {
        std::fprintf(stderr, "no main window: %s\n", error.c_str());
        std::exit(1);
    }
    window->show();
    QApplication::processEvents();
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
}

void BM_WindowStartBuiltin(benchmark::State& state) {
    for (auto _ : state) {
        openAndClose(state, nullptr, {});
    }
}
BENCHMARK(BM_WindowStartBuiltin)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_WindowStartCachedFeed(benchmark::State& state) {
    const QString folder = QString::fromStdString(bench::largeFeed());
    // The cache bus reads is $XDG_CACHE_HOME/kavento: the first opening fills it.
    ::setenv("XDG_CACHE_HOME", (std::string(KAVENTO_BENCH_FEEDS) + "/start-cache").c_str(), 1);
    (void)ui::openFeed(folder);
    for (auto _ : state) {
        ui::OpenedFeed opened = ui::openFeed(folder);
        if (!opened.network || !opened.map.isDeferred()) {
            state.SkipWithError("the cache was not used");
            return;
        }
        openAndClose(state, std::move(opened.network), opened.map);
    }
}
BENCHMARK(BM_WindowStartCachedFeed)->Unit(benchmark::kMillisecond)->MinTime(2);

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
    return 0;
}
