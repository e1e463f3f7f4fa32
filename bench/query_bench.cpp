// SPDX-License-Identifier: GPL-3.0-or-later
// The queries on the built-in network, each as the window runs it.
#include "cli/utf8.h"
#include "data/network.h"
#include "language/translated_texts.h"
#include "query/form_state.h"
#include "query/query_engine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using kavento::query::FormState;
using kavento::query::QueryEngine;
using kavento::query::StopBox;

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
};

// Each benchmark starts from a freshly started window, so that none inherits the working lists
// of another (a direct search still runs findlab over the start lines of the last transfer).

void BM_Completion(benchmark::State& state, std::u16string text) {
    Window w;
    w.state.setEditTextByUser(StopBox::cmbStart, text);
    for (auto _ : state) {
        w.engine->cmbStart_Change();
        benchmark::DoNotOptimize(w.state.box(StopBox::cmbStart).entries.size());
    }
    state.counters["entries"] = static_cast<double>(w.state.box(StopBox::cmbStart).entries.size());
}
BENCHMARK_CAPTURE(BM_Completion, empty, std::u16string(u""));
BENCHMARK_CAPTURE(BM_Completion, tianhe, std::u16string(u"天河"));
BENCHMARK_CAPTURE(BM_Completion, any_one, std::u16string(u"?"));
BENCHMARK_CAPTURE(BM_Completion, any_run, std::u16string(u"*"));
BENCHMARK_CAPTURE(BM_Completion, brackets, std::u16string(u"[天白]?路"));

void BM_StopLookup(benchmark::State& state, std::u16string text) {
    Window w;
    w.state.setEditTextByUser(StopBox::cmbStation, text);
    for (auto _ : state) {
        w.engine->cmdStation_Click();
        benchmark::DoNotOptimize(w.state.View1().size());
    }
    state.counters["rows"] = static_cast<double>(w.state.View1().size());
}
BENCHMARK_CAPTURE(BM_StopLookup, empty, std::u16string(u""));
BENCHMARK_CAPTURE(BM_StopLookup, tianhe, std::u16string(u"天河"));

void BM_Transfer(benchmark::State& state, std::u16string start, std::u16string destination) {
    Window w;
    w.state.setEditTextByUser(StopBox::cmbStart, start);
    w.state.setEditTextByUser(StopBox::cmbStop, destination);
    for (auto _ : state) {
        w.engine->cmdPass_Click();
        benchmark::DoNotOptimize(w.state.View1().size());
    }
    state.counters["rows"] = static_cast<double>(w.state.View1().size());
    state.counters["startLines"] = static_cast<double>(w.state.lisFind1().size());
    state.counters["records"] = static_cast<double>(w.state.lisRecord().size());
}
BENCHMARK_CAPTURE(BM_Transfer, direct, std::u16string(u"芳村花园小区总站"),
                  std::u16string(u"东山总站"));
BENCHMARK_CAPTURE(BM_Transfer, nanfang_tianhecheng, std::u16string(u"南方大厦"),
                  std::u16string(u"天河城"));
BENCHMARK_CAPTURE(BM_Transfer, hospital_village, std::u16string(u"医院"), std::u16string(u"新村"));
BENCHMARK_CAPTURE(BM_Transfer, single_characters_direct, std::u16string(u"医"),
                  std::u16string(u"村"));
BENCHMARK_CAPTURE(BM_Transfer, nothing_found, std::u16string(u"南方大厦"),
                  std::u16string(u"无此站"));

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

void BM_LineLookup(benchmark::State& state) {
    Window w;
    w.state.setTxtLineByUser(u"旅游2");
    for (auto _ : state) {
        w.engine->cmdLine_Click();
        benchmark::DoNotOptimize(w.state.view1SelectedRow());
    }
}
BENCHMARK(BM_LineLookup);

void BM_addDate(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        w.engine->addDate();
        benchmark::DoNotOptimize(w.state.View1().size());
    }
}
BENCHMARK(BM_addDate);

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

} // namespace

int main(int argc, char** argv) {
    // The busiest searches: short start texts with more than 100 start lines, against the
    // destination that yields the most connections.
    for (const std::u16string start : {u"医院", u"新村", u"村", u"医", u"总"}) {
        const std::u16string destination = busiestDestination(start);
        const std::string name = "BM_Transfer/busiest/" + kavento::cli::utf8FromUtf16(start) + "/" +
                                 kavento::cli::utf8FromUtf16(destination);
        benchmark::RegisterBenchmark(name.c_str(), [start, destination](benchmark::State& state) {
            BM_Transfer(state, start, destination);
        });
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
