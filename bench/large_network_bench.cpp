// SPDX-License-Identifier: GPL-3.0-or-later
// Every query on the network of the large synthetic feed (3,000 lines, about 25,000 stop names
// on its lines), each next to a plain reading of the same rules over the same network in the
// same run: line lookup, stop lookup, a keystroke's completion, and transfer searches from a
// direct one to the busiest ones the network holds.
//
// Run: build/bin/kavento_large_network_bench (the feed is written into the build folder once).

#include "bench/large_feed.h"
#include "data/feed_loader.h"
#include "query/form_state.h"
#include "query/query_engine.h"
#include "tests/support/reference_search.h"
#include "text/utf8.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace kavento;
using query::FormState;
using query::QueryEngine;
using query::StopBox;

// Each benchmark builds its own Window over the one shared network. Members are built in
// declaration order, so state exists before the engine is handed it, and it is destroyed after the
// engine.
struct Window {
    Window()
        : engine(std::make_unique<QueryEngine>(bench::largeNetwork(), state)) {
        // This is the same first call startWith in the load benchmark makes after building an
        // engine, so every query starts from a window as it stands after start-up.
        engine->addDate();
    }
    FormState state;
    std::unique_ptr<QueryEngine> engine;
};

// The text is set once, as the user would type it. Every iteration then reruns the change handler
// on that same text. The entries counter is the completion's size after the last run.
void BM_Completion(benchmark::State& state, std::u16string text) {
    Window w;
    w.state.setEditTextByUser(StopBox::cmbStart, text);
    for (auto _ : state) {
        w.engine->cmbStart_Change();
        benchmark::DoNotOptimize(w.state.box(StopBox::cmbStart).entries.size());
    }
    state.counters["entries"] = static_cast<double>(w.state.box(StopBox::cmbStart).entries.size());
}

// The plain reading of a keystroke: every name tested with a substring search.
void BM_CompletionPlain(benchmark::State& state, std::u16string text) {
    // The vector lives outside the loop so that its final size can be reported; it is cleared on
    // each pass. An empty text matches every name, since find of an empty string returns 0. A "*"
    // is matched as a literal character.
    std::vector<std::u16string> entries;
    for (auto _ : state) {
        entries.clear();
        for (const std::u16string& name : bench::largeNetwork().stationlist) {
            if (name.find(text) != std::u16string::npos) {
                entries.push_back(name);
            }
        }
        benchmark::DoNotOptimize(entries.size());
    }
    state.counters["entries"] = static_cast<double>(entries.size());
}

// The rows counter is the number of result rows in View1 after the last lookup.
void BM_StopLookup(benchmark::State& state, std::u16string text) {
    Window w;
    w.state.setEditTextByUser(StopBox::cmbStation, text);
    for (auto _ : state) {
        w.engine->cmdStation_Click();
        benchmark::DoNotOptimize(w.state.View1().size());
    }
    state.counters["rows"] = static_cast<double>(w.state.View1().size());
}

// Only the selected row is kept from each run. A line lookup yields one position in the list, not
// a row count.
void BM_LineLookup(benchmark::State& state, std::u16string text) {
    Window w;
    w.state.setTxtLineByUser(text);
    for (auto _ : state) {
        w.engine->cmdLine_Click();
        benchmark::DoNotOptimize(w.state.view1SelectedRow());
    }
}

// The counters come from the last search: how many lines serve the start text, the records found,
// and the rows shown.
void BM_Transfer(benchmark::State& state, std::u16string start, std::u16string destination) {
    Window w;
    w.state.setEditTextByUser(StopBox::cmbStart, start);
    w.state.setEditTextByUser(StopBox::cmbStop, destination);
    for (auto _ : state) {
        w.engine->cmdPass_Click();
        benchmark::DoNotOptimize(w.state.View1().size());
    }
    state.counters["startLines"] = static_cast<double>(w.state.lisFind1().size());
    state.counters["records"] = static_cast<double>(w.state.lisRecord().size());
    state.counters["rows"] = static_cast<double>(w.state.View1().size());
}

// This runs the test-support reference search on the same network and texts, with no form state or
// engine.
void BM_TransferPlain(benchmark::State& state, std::u16string start, std::u16string destination) {
    for (auto _ : state) {
        const test::ReferenceSearch result =
            test::referenceSearch(bench::largeNetwork(), start, destination);
        benchmark::DoNotOptimize(result.records.size());
    }
}

// A name looks like "BM_Transfer/single_characters/路/村", built from the UTF-8 of both texts.
void registerPair(const std::string& what, const std::u16string& start,
                  const std::u16string& destination, bool plainToo) {
    const std::string name =
        what + "/" + text::utf8FromUtf16(start) + "/" + text::utf8FromUtf16(destination);
    // The lambdas copy start and destination, because the registered benchmark runs long after
    // registerPair returns.
    benchmark::RegisterBenchmark(("BM_Transfer/" + name).c_str(), [=](benchmark::State& s) {
        BM_Transfer(s, start, destination);
    })->Unit(benchmark::kMillisecond);
    if (plainToo) {
        // Only the plain search gets a minimum running time of 0.2 seconds.
        benchmark::RegisterBenchmark(
            ("BM_TransferPlain/" + name).c_str(),
            [=](benchmark::State& s) { BM_TransferPlain(s, start, destination); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
    }
}

// The searches of the network that take longest: start and destination texts drawn from its
// busy one-character texts and from stop names, each timed once; the slowest transfer searches
// (no line holds both texts) are benchmarked.
void registerBusiest() {
    const data::Network& n = bench::largeNetwork();
    std::vector<std::u16string> texts = {u"路", u"站", u"村", u"街", u"东", u"江", u"新", u"医院"};
    // The index steps by a sixtieth of the list. This adds about sixty spread-out stop names to
    // the eight fixed texts.
    for (std::size_t k = 0; k < n.stationlist.size(); k += n.stationlist.size() / 60) {
        texts.push_back(n.stationlist[k]);
    }
    // One Window is reused for every pair. Each search is run once, before any benchmark starts.
    Window w;
    struct Timed {
        double seconds;
        std::u16string start;
        std::u16string destination;
    };
    std::vector<Timed> timed;
    for (const auto& start : texts) {
        // Every ordered pair is searched, a text paired with itself included.
        for (const auto& destination : texts) {
            w.state.setEditTextByUser(StopBox::cmbStart, start);
            w.state.setEditTextByUser(StopBox::cmbStop, destination);
            const auto begin = std::chrono::steady_clock::now();
            w.engine->cmdPass_Click();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            // Pairs whose search found no record are dropped, so an empty result never ranks among
            // the slowest.
            if (!w.state.lisRecord().empty()) {
                timed.push_back({seconds, start, destination});
            }
        }
    }
    // Sorting by descending time puts the slowest search first.
    std::sort(timed.begin(), timed.end(),
              [](const Timed& a, const Timed& b) { return a.seconds > b.seconds; });
    // At most four pairs are registered, fewer if fewer searches found records. Only the slowest
    // one is also timed with the plain search.
    for (std::size_t i = 0; i < std::min<std::size_t>(4, timed.size()); ++i) {
        registerPair("busiest", timed[i].start, timed[i].destination, i == 0);
    }
}

} // namespace

int main(int argc, char** argv) {
    // The network is loaded before anything is registered, because the test texts are taken from
    // its stop names.
    const data::Network& n = bench::largeNetwork();
    // The two names sit at the middle and at a third of the list. With 30,000 names, that is
    // entries 15,000 and 10,000.
    const std::u16string name = n.stationlist[n.stationlist.size() / 2];
    const std::u16string other = n.stationlist[n.stationlist.size() / 3];
    // The texts run from a common character to a full name, plus an empty text and a "*".
    for (const std::u16string& text : {std::u16string(u"路"), std::u16string(u"东江"), name,
                                       std::u16string(u""), std::u16string(u"*")}) {
        benchmark::RegisterBenchmark(("BM_Completion/" + text::utf8FromUtf16(text)).c_str(),
                                     [text](benchmark::State& s) { BM_Completion(s, text); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_CompletionPlain/" + text::utf8FromUtf16(text)).c_str(),
                                     [text](benchmark::State& s) { BM_CompletionPlain(s, text); })
            ->Unit(benchmark::kMicrosecond);
    }
    for (const std::u16string& text : {std::u16string(u""), std::u16string(u"路"), name}) {
        benchmark::RegisterBenchmark(("BM_StopLookup/" + text::utf8FromUtf16(text)).c_str(),
                                     [text](benchmark::State& s) { BM_StopLookup(s, text); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::u16string& text : {std::u16string(u"1"), std::u16string(u"3000")}) {
        benchmark::RegisterBenchmark(("BM_LineLookup/" + text::utf8FromUtf16(text)).c_str(),
                                     [text](benchmark::State& s) { BM_LineLookup(s, text); })
            ->Unit(benchmark::kMillisecond);
    }
    registerPair("names", name, other, true);
    registerPair("single_characters", u"路", u"村", true);
    registerPair("nothing_found", name, u"无此站", true);
    // These searches run at registration time. Their cost is paid even when a filter later leaves
    // the busiest benchmarks out.
    registerBusiest();
    // Initialize runs only after every benchmark has been registered.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
