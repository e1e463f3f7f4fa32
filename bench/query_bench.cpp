// The queries on the built-in network, each as the window runs it.
#include "data/route_table.h"
#include "query/form_state.h"
#include "query/query_engine.h"
#include "query/stop_index.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using kavento::query::FormState;
using kavento::query::QueryEngine;
using kavento::query::StopBox;

struct Window {
    Window()
        : table(std::make_unique<kavento::data::RouteTable>()) {
        kavento::data::loadroutes(*table);
        engine = std::make_unique<QueryEngine>(*table, state);
        engine->addDate();
    }
    std::unique_ptr<kavento::data::RouteTable> table;
    FormState state;
    std::unique_ptr<QueryEngine> engine;
};

Window& window() {
    static Window w;
    return w;
}

void BM_Completion(benchmark::State& state, std::u16string text) {
    Window& w = window();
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
    Window& w = window();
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
    Window& w = window();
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
BENCHMARK_CAPTURE(BM_Transfer, hospital_village_direct, std::u16string(u"医院"),
                  std::u16string(u"新村"));
// The busiest searches found by trying short start texts against every stop name: more than
// 100 start lines, hundreds of connections.
BENCHMARK_CAPTURE(BM_Transfer, hospital_xinghua, std::u16string(u"医院"),
                  std::u16string(u"兴华大道南"));
BENCHMARK_CAPTURE(BM_Transfer, village_hebei, std::u16string(u"新村"), std::u16string(u"鹤边北路"));
BENCHMARK_CAPTURE(BM_Transfer, char_cun_haizhu, std::u16string(u"村"), std::u16string(u"海珠桥脚"));
BENCHMARK_CAPTURE(BM_Transfer, char_zong_benghu, std::u16string(u"总"),
                  std::u16string(u"蚌湖中学"));
BENCHMARK_CAPTURE(BM_Transfer, char_yi_changxiang, std::u16string(u"医"),
                  std::u16string(u"长湘村"));
BENCHMARK_CAPTURE(BM_Transfer, single_characters_direct, std::u16string(u"医"),
                  std::u16string(u"村"));
BENCHMARK_CAPTURE(BM_Transfer, nothing_found, std::u16string(u"南方大厦"),
                  std::u16string(u"无此站"));

void BM_LineLookup(benchmark::State& state) {
    Window& w = window();
    w.state.setTxtLineByUser(u"旅游2");
    for (auto _ : state) {
        w.engine->cmdLine_Click();
        benchmark::DoNotOptimize(w.state.view1SelectedRow());
    }
}
BENCHMARK(BM_LineLookup);

void BM_addDate(benchmark::State& state) {
    Window& w = window();
    for (auto _ : state) {
        w.engine->addDate();
        benchmark::DoNotOptimize(w.state.View1().size());
    }
}
BENCHMARK(BM_addDate);

// What the engine costs at start-up: the index of stop names.
void BM_StopIndexBuild(benchmark::State& state) {
    Window& w = window();
    for (auto _ : state) {
        kavento::query::StopIndex index(*w.table);
        benchmark::DoNotOptimize(index.linesContaining(u"天河"));
    }
}
BENCHMARK(BM_StopIndexBuild);

} // namespace

BENCHMARK_MAIN();
