// SPDX-License-Identifier: GPL-3.0-or-later
// The queries on the built-in network, each as the window runs it, timed in turns with its floor
// (query_floor.h): one plain pass over the network's text and the query's answer copied out.
// Each reports its time (`us_ours`), the floor's (`us_peer`) and their ratio.
//
// Run: build/bin/kavento_query_bench. Where the machine is too busy for stable times, count
// instructions instead: valgrind --tool=callgrind with --toggle-collect on the query.

#include "bench/paired.h"
#include "bench/query_floor.h"
#include "data/network.h"
#include "language/translated_texts.h"
#include "query/form_state.h"
#include "query/query_engine.h"
#include "text/utf8.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using kavento::bench::AnswerCopy;
using kavento::bench::runPaired;
using kavento::query::FormState;
using kavento::query::QueryEngine;
using kavento::query::StopBox;
namespace bench = kavento::bench;

struct Window {
    explicit Window(const kavento::query::Texts& texts = kavento::query::sourceTexts())
        : table(std::make_unique<kavento::data::Network>())
        , state(texts) {
        kavento::data::loadroutes(*table);
        engine = std::make_unique<QueryEngine>(*table, state, 0, texts);
        engine->addDate();
    }
    std::unique_ptr<kavento::data::Network> table;
    FormState state;
    std::unique_ptr<QueryEngine> engine;
    AnswerCopy copy;

    // The floor of a query that answers in View1, and of a keystroke's completion.
    void rowsFloor() {
        benchmark::DoNotOptimize(bench::passOverLines(*table));
        bench::copyRows(state.View1(), copy);
        benchmark::ClobberMemory();
    }
    void entriesFloor(StopBox box) {
        benchmark::DoNotOptimize(bench::passOverStopList(*table));
        bench::copyEntries(state.box(box).entries, copy);
        benchmark::ClobberMemory();
    }
};

// Each benchmark starts from a freshly started window, so that none inherits the working lists
// of another (a direct search still runs findlab over the start lines of the last transfer).

void BM_Completion(benchmark::State& state, std::u16string text) {
    Window w;
    w.state.setEditTextByUser(StopBox::cmbStart, text);
    runPaired(
        state, [&] { w.engine->cmbStart_Change(); }, [&] { w.entriesFloor(StopBox::cmbStart); })
        .report(state, "us", 1e6);
    state.counters["entries"] = static_cast<double>(w.state.box(StopBox::cmbStart).entries.size());
}

void BM_StopLookup(benchmark::State& state, std::u16string text) {
    Window w;
    w.state.setEditTextByUser(StopBox::cmbStation, text);
    runPaired(
        state, [&] { w.engine->cmdStation_Click(); }, [&] { w.rowsFloor(); })
        .report(state, "us", 1e6);
    state.counters["rows"] = static_cast<double>(w.state.View1().size());
}

void BM_Transfer(benchmark::State& state, std::u16string start, std::u16string destination) {
    Window w;
    w.state.setEditTextByUser(StopBox::cmbStart, start);
    w.state.setEditTextByUser(StopBox::cmbStop, destination);
    runPaired(
        state, [&] { w.engine->cmdPass_Click(); }, [&] { w.rowsFloor(); })
        .report(state, "us", 1e6);
    state.counters["rows"] = static_cast<double>(w.state.View1().size());
    state.counters["startLines"] = static_cast<double>(w.state.lisFind1().size());
    state.counters["records"] = static_cast<double>(w.state.lisRecord().size());
}

// The same searches with the texts the window and busq use: through the translation of a
// language (the source language's catalogue gives the source texts), one sentence per record.
void BM_TransferSpeaking(benchmark::State& state, const char* language, std::u16string start,
                         std::u16string destination) {
    const kavento::language::TranslatedTexts texts(
        kavento::language::Language::named(QString::fromLatin1(language)));
    Window w(texts);
    w.state.setEditTextByUser(StopBox::cmbStart, start);
    w.state.setEditTextByUser(StopBox::cmbStop, destination);
    for (auto _ : state) {
        w.engine->cmdPass_Click();
        benchmark::DoNotOptimize(w.state.View1().size());
    }
    state.counters["records"] = static_cast<double>(w.state.lisRecord().size());
}
BENCHMARK_CAPTURE(BM_TransferSpeaking, nanfang_tianhecheng_zh_CN, "zh_CN",
                  std::u16string(u"南方大厦"), std::u16string(u"天河城"));
BENCHMARK_CAPTURE(BM_TransferSpeaking, nanfang_tianhecheng_en, "en", std::u16string(u"南方大厦"),
                  std::u16string(u"天河城"));
BENCHMARK_CAPTURE(BM_TransferSpeaking, busiest_zh_CN, "zh_CN", std::u16string(u"医院"),
                  std::u16string(u"天河城广场"));
BENCHMARK_CAPTURE(BM_TransferSpeaking, busiest_en, "en", std::u16string(u"医院"),
                  std::u16string(u"天河城广场"));
BENCHMARK_CAPTURE(BM_TransferSpeaking, nothing_found_en, "en", std::u16string(u"南方大厦"),
                  std::u16string(u"无此站"));

// The engine's part of a line lookup: the line list rebuilt, the row found and selected.
void BM_LineLookup(benchmark::State& state) {
    Window w;
    w.state.setTxtLineByUser(u"旅游2");
    runPaired(
        state, [&] { w.engine->cmdLine_Click(); }, [&] { w.rowsFloor(); })
        .report(state, "us", 1e6);
}

void BM_addDate(benchmark::State& state) {
    Window w;
    runPaired(
        state, [&] { w.engine->addDate(); }, [&] { w.rowsFloor(); })
        .report(state, "us", 1e6);
}

// The destination that gives `start` the most connections on the built-in network.
std::u16string busiestDestination(const std::u16string& start) {
    Window w;
    w.state.setEditTextByUser(StopBox::cmbStart, start);
    std::u16string busiest;
    std::size_t most = 0;
    for (int k = 0; k < kavento::data::kStationCount; ++k) {
        const std::u16string& name = w.table->stationlist[static_cast<std::size_t>(k)];
        w.state.setEditTextByUser(StopBox::cmbStop, name);
        w.engine->cmdPass_Click();
        if (w.state.lisRecord().size() > most) {
            most = w.state.lisRecord().size();
            busiest = name;
        }
    }
    return busiest;
}

template <typename Function, typename... Arguments>
benchmark::internal::Benchmark* registerPaired(const std::string& name, Function function,
                                               Arguments... arguments) {
    return benchmark::RegisterBenchmark(
               name.c_str(), [=](benchmark::State& state) { function(state, arguments...); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}

// A benchmark that runs until ours has taken 0.3 s.
template <typename Function, typename... Arguments>
void add(const std::string& name, Function function, Arguments... arguments) {
    registerPaired(name, function, arguments...)->MinTime(0.3);
}

} // namespace

int main(int argc, char** argv) {
    using kavento::text::utf8FromUtf16;
    for (const std::u16string text : {u"", u"天河", u"?", u"*", u"[天白]?路"})
        add("BM_Completion/" + utf8FromUtf16(text), BM_Completion, text);
    for (const std::u16string text : {u"", u"天河"})
        add("BM_StopLookup/" + utf8FromUtf16(text), BM_StopLookup, text);
    add("BM_Transfer/direct", BM_Transfer, std::u16string(u"芳村花园小区总站"),
        std::u16string(u"东山总站"));
    add("BM_Transfer/nanfang_tianhecheng", BM_Transfer, std::u16string(u"南方大厦"),
        std::u16string(u"天河城"));
    add("BM_Transfer/hospital_village", BM_Transfer, std::u16string(u"医院"),
        std::u16string(u"新村"));
    add("BM_Transfer/single_characters_direct", BM_Transfer, std::u16string(u"医"),
        std::u16string(u"村"));
    add("BM_Transfer/nothing_found", BM_Transfer, std::u16string(u"南方大厦"),
        std::u16string(u"无此站"));
    // The busiest searches: short start texts with more than 100 start lines, against the
    // destination that yields the most connections.
    for (const std::u16string start : {u"医院", u"新村", u"村", u"医", u"总"}) {
        const std::u16string destination = busiestDestination(start);
        add("BM_Transfer/busiest/" + utf8FromUtf16(start) + "/" + utf8FromUtf16(destination),
            BM_Transfer, start, destination);
    }
    // A line lookup keeps its rows, so ours takes well under a microsecond: run to a time of
    // ours, the floor's 8 µs a turn would keep these two going for minutes.
    registerPaired("BM_LineLookup", BM_LineLookup)->Iterations(100000);
    registerPaired("BM_addDate", BM_addDate)->Iterations(100000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
