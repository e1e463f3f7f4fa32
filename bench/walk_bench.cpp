// SPDX-License-Identifier: GPL-3.0-or-later
// Changes on foot. On the network of the large synthetic feed (3,000 lines, 30,000 stops about
// 200 m apart) with the imported default walk of 200 m: finding the reach at load, and transfer
// searches from ordinary to the busiest the network holds, next to the same searches without a
// walk and a plain reading of the rules with one. And how many random pairs of stop names the
// search joins (one line or one change), with and without walks, on the street-grid city (where
// every line names a corner its own way) and on the synthetic city.
//
// Run: build/bin/kavento_walk_bench (the feed is written into the build folder once).

#include "bench/large_feed.h"
#include "data/feed_loader.h"
#include "data/feed_source.h"
#include "data/gtfs_import.h"
#include "data/walk_reach.h"
#include "query/form_state.h"
#include "query/query_engine.h"
#include "tests/support/reference_search.h"
#include "text/utf8.h"
#include "tools/feedgen/street_feed.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace kavento;
using query::FormState;
using query::QueryEngine;
using query::StopBox;

const data::Network& streetGrid() {
    static const data::Network loaded = [] {
        std::map<std::string, std::string, std::less<>> files;
        feedgen::writeStreetGridFeed({}, [&files](std::string_view file, std::string_view bytes) {
            files[std::string(file)].append(bytes);
        });
        data::MemoryFeed feed(std::move(files));
        data::ImportResult result = data::importGtfs(feed);
        if (!result.network) {
            std::fprintf(stderr, "the street grid did not load\n");
            std::exit(1);
        }
        data::ensureWalkReach(*result.network, data::kImportedWalkMetres);
        return std::move(*result.network);
    }();
    return loaded;
}

struct Window {
    Window(const data::Network& network, double walk)
        : engine(std::make_unique<QueryEngine>(network, state, walk)) {
        engine->addDate();
    }
    void search(std::u16string_view start, std::u16string_view destination) {
        state.setEditTextByUser(StopBox::cmbStart, start);
        state.setEditTextByUser(StopBox::cmbStop, destination);
        engine->cmdPass_Click();
    }
    FormState state;
    std::unique_ptr<QueryEngine> engine;
};

void BM_FindWalkReach(benchmark::State& state) {
    const data::Network& network = bench::largeNetwork();
    std::size_t points = 0;
    for (auto _ : state) {
        const data::WalkReach reach = data::findWalkReach(network, data::kMaxWalkMetres);
        points = reach.pointCount();
        benchmark::DoNotOptimize(points);
    }
    // The pairs within the imported default's walk, which are asked of the grid, not kept.
    const data::WalkReach reach = data::findWalkReach(network, data::kMaxWalkMetres);
    std::size_t pairs = 0;
    for (std::size_t p = 0; p < reach.pointCount(); ++p) {
        reach.forEachNear(static_cast<std::int32_t>(p), data::kImportedWalkMetres,
                          [&pairs](std::int32_t, double, bool) { ++pairs; });
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["neighbours"] = static_cast<double>(pairs);
}
BENCHMARK(BM_FindWalkReach)->Unit(benchmark::kMillisecond);

void BM_Transfer(benchmark::State& state, double walk, std::u16string start,
                 std::u16string destination) {
    Window w(bench::largeNetwork(), walk);
    for (auto _ : state) {
        w.search(start, destination);
        benchmark::DoNotOptimize(w.state.View1().size());
    }
    int walks = 0;
    for (const std::u16string& record : w.state.lisRecord()) {
        walks += record.find(u'>') != std::u16string::npos ? 1 : 0;
    }
    state.counters["startLines"] = static_cast<double>(w.state.lisFind1().size());
    state.counters["records"] = static_cast<double>(w.state.lisRecord().size());
    state.counters["walks"] = walks;
}

void BM_TransferPlain(benchmark::State& state, double walk, std::u16string start,
                      std::u16string destination) {
    for (auto _ : state) {
        const test::ReferenceSearch result =
            test::referenceSearch(bench::largeNetwork(), start, destination, walk);
        benchmark::DoNotOptimize(result.records.size());
    }
}

void registerPair(const std::string& what, const std::u16string& start,
                  const std::u16string& destination, bool plainToo) {
    const std::string name =
        what + "/" + text::utf8FromUtf16(start) + "/" + text::utf8FromUtf16(destination);
    for (const double walk : {0.0, data::kImportedWalkMetres}) {
        const std::string label = "walk" + std::to_string(static_cast<int>(walk)) + "/" + name;
        benchmark::RegisterBenchmark(("BM_Transfer/" + label).c_str(), [=](benchmark::State& s) {
            BM_Transfer(s, walk, start, destination);
        })->Unit(benchmark::kMillisecond);
    }
    if (plainToo) {
        benchmark::RegisterBenchmark(("BM_TransferPlain/walk200/" + name).c_str(),
                                     [=](benchmark::State& s) {
                                         BM_TransferPlain(s, data::kImportedWalkMetres, start,
                                                          destination);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

// Every pair of busy one-character texts and of stop names spread over the stop list, each
// searched once with the walk; the slowest are benchmarked, and the slowest of all is reported.
void registerBusiest() {
    const data::Network& n = bench::largeNetwork();
    std::vector<std::u16string> texts = {u"路", u"站", u"村", u"街", u"东", u"江", u"新", u"医院"};
    for (std::size_t k = 0; k < n.stationlist.size(); k += n.stationlist.size() / 60) {
        texts.push_back(n.stationlist[k]);
    }
    Window w(n, data::kImportedWalkMetres);
    struct Timed {
        double seconds;
        std::u16string start;
        std::u16string destination;
    };
    std::vector<Timed> timed;
    // Timed on the second round: the first transfer search waits for the stop index, which a
    // window builds while it starts, and the first busy ones grow the working lists.
    for (int round = 0; round < 2; ++round) {
        timed.clear();
        for (const auto& start : texts) {
            for (const auto& destination : texts) {
                const auto begin = std::chrono::steady_clock::now();
                w.search(start, destination);
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                timed.push_back({seconds, start, destination});
            }
        }
    }
    std::sort(timed.begin(), timed.end(),
              [](const Timed& a, const Timed& b) { return a.seconds > b.seconds; });
    std::fprintf(stderr, "%zu searches with a 200 m walk, the slowest %.2f ms (%s to %s)\n",
                 timed.size(), timed.front().seconds * 1000,
                 text::utf8FromUtf16(timed.front().start).c_str(),
                 text::utf8FromUtf16(timed.front().destination).c_str());
    for (std::size_t i = 0; i < std::min<std::size_t>(3, timed.size()); ++i) {
        registerPair("busiest", timed[i].start, timed[i].destination, false);
    }
}

// The share of random pairs of stop names that the search joins by one line or one change.
void BM_ConnectedShare(benchmark::State& state, const data::Network* network, double walk,
                       int pairs) {
    Window w(*network, walk);
    int joined = 0;
    int walked = 0;
    for (auto _ : state) {
        std::mt19937 random(2024);
        joined = 0;
        walked = 0;
        for (int k = 0; k < pairs; ++k) {
            const auto& names = network->stationlist;
            const std::u16string& start = names[random() % names.size()];
            std::u16string destination = names[random() % names.size()];
            w.search(start, destination);
            joined += w.state.findcount != 0 ? 1 : 0;
            walked += std::any_of(w.state.lisRecord().begin(), w.state.lisRecord().end(),
                                  [](const std::u16string& record) {
                                      return record.find(u'>') != std::u16string::npos;
                                  })
                          ? 1
                          : 0;
        }
    }
    state.counters["pairs"] = pairs;
    state.counters["joined_percent"] = 100.0 * joined / pairs;
    state.counters["by_walk_percent"] = 100.0 * walked / pairs;
    state.counters["lines"] = network->lineCount();
    state.counters["names"] = static_cast<double>(network->stationlist.size());
}

void registerShares() {
    for (const double walk : {0.0, 100.0, 200.0}) {
        benchmark::RegisterBenchmark(
            ("BM_ConnectedShare/streets/walk" + std::to_string(static_cast<int>(walk))).c_str(),
            [walk](benchmark::State& s) { BM_ConnectedShare(s, &streetGrid(), walk, 4000); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    for (const double walk : {0.0, 200.0}) {
        benchmark::RegisterBenchmark(
            ("BM_ConnectedShare/synthetic/walk" + std::to_string(static_cast<int>(walk))).c_str(),
            [walk](benchmark::State& s) {
                BM_ConnectedShare(s, &bench::largeNetwork(), walk, 1000);
            })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const data::Network& n = bench::largeNetwork();
    const std::u16string name = n.stationlist[n.stationlist.size() / 2];
    const std::u16string other = n.stationlist[n.stationlist.size() / 3];
    registerPair("names", name, other, true);
    registerPair("single_characters", u"路", u"村", false);
    registerPair("nothing_found", name, u"无此站", false);
    registerBusiest();
    registerShares();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
