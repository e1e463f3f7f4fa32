// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The large synthetic feeds of the benchmarks: 1,500 routes (3,000 lines), 30,000 stop names and
// about two million stop_times rows, and the same city with twice the trips. They are written
// into the build folder the first time a benchmark needs them.

#include "data/feed_loader.h"
#include "tools/feedgen/synthetic_feed.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace kavento::bench {

inline std::string largeFeed(int tripsFactor = 1) {
    const std::string folder =
        std::string(KAVENTO_BENCH_FEEDS) + "/large-x" + std::to_string(tripsFactor);
    if (!std::filesystem::exists(folder + "/stop_times.txt")) {
        std::fprintf(stderr, "writing the synthetic feed %s\n", folder.c_str());
        feedgen::FeedSize size;
        size.tripsFactor = tripsFactor;
        std::string error;
        // Written beside and renamed, so an interrupted run leaves no half feed behind.
        const std::string partial = folder + ".partial";
        std::filesystem::remove_all(partial);
        if (!feedgen::writeSyntheticFeedFolder(size, partial, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        std::filesystem::remove_all(folder);
        std::filesystem::rename(partial, folder);
    }
    return folder;
}

// The large feed's network, loaded once (from its cache after the first run).
inline const data::Network& largeNetwork() {
    static const data::Network loaded = [] {
        data::FeedLoad load =
            data::loadFeed(largeFeed(), std::string(KAVENTO_BENCH_FEEDS) + "/cache");
        if (!load.network) {
            std::fprintf(stderr, "the large feed did not load\n");
            std::exit(1);
        }
        return std::move(*load.network);
    }();
    return loaded;
}

} // namespace kavento::bench
