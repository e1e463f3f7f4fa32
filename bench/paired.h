// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Kavento's figure against its peer's, taken in turns (ours, the peer's, ours, ...), so that a
// machine that speeds up or slows down in between weighs on both alike. Each benchmark reports
// the median of each side and the median of the ratios of the pairs, which is the figure to
// quote: on a busy machine the times drift, the ratio much less.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace kavento::bench {

// The seconds `work` takes, run `repeat` times in a row (for work too short to time once).
template <typename Work>
double secondsOf(Work&& work, int repeat = 1) {
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / repeat;
}

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

class Paired {
public:
    void add(double ours, double peer) {
        ours_.push_back(ours);
        peer_.push_back(peer);
        if (peer > 0)
            ratios_.push_back(ours / peer);
    }
    std::size_t size() const { return ours_.size(); }
    double ours() const { return median(ours_); }
    double peer() const { return median(peer_); }
    double ratio() const { return median(ratios_); }

    // Counters `<what>_ours`, `<what>_peer` (in the unit, `scale` per second or per whatever the
    // figures are in) and `ratio`, or `<what>_ratio` when several figures are reported.
    void report(benchmark::State& state, const std::string& what, double scale,
                bool namedRatio = false) const {
        state.counters[what + "_ours"] = ours() * scale;
        state.counters[what + "_peer"] = peer() * scale;
        state.counters[namedRatio ? what + "_ratio" : std::string("ratio")] = ratio();
    }

private:
    std::vector<double> ours_;
    std::vector<double> peer_;
    std::vector<double> ratios_;
};

// Times `ours` and `peer` in turns, one pair per iteration of the benchmark's loop; the
// benchmark's own time is ours (register it with UseManualTime). Each side runs `repeat` times
// per turn.
template <typename Ours, typename Peer>
Paired runPaired(benchmark::State& state, Ours&& ours, Peer&& peer, int repeat = 1) {
    Paired paired;
    // One unmeasured turn each, so that neither pays for first touches the other spared it.
    ours();
    peer();
    for (auto _ : state) {
        const double o = secondsOf(ours, repeat);
        const double p = secondsOf(peer, repeat);
        paired.add(o, p);
        state.SetIterationTime(o);
    }
    return paired;
}

} // namespace kavento::bench
