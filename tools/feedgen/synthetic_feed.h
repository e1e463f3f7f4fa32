// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A large transit feed of our own invention for benchmarks and tests: a city of stops on a
// jittered grid, lines that wander across it, and trips enough to reach a given number of
// stop_times rows. The same parameters always give the same bytes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kavento::feedgen {

struct FeedSize {
    int routes = 1500;     // each gives two lines, one per direction
    int stopNames = 30000; // one stop per name
    std::int64_t stopTimes = 2000000;
    int tripsFactor = 1; // trips per line multiplied by this (stop_times grows with it)
    std::uint64_t seed = 12;
};

// Receives the feed file by file, in pieces: (file name, bytes to append).
using FeedWriter = std::function<void(std::string_view file, std::string_view bytes)>;

void writeSyntheticFeed(const FeedSize& size, const FeedWriter& write);

// Writes the feed into `folder` (made if missing); false, with `error` set, when it cannot.
bool writeSyntheticFeedFolder(const FeedSize& size, const std::string& folder, std::string& error);

// Writes what `generate` hands its writer into files of `folder` (made if missing).
bool writeFeedFolder(const std::string& folder,
                     const std::function<void(const FeedWriter&)>& generate, std::string& error);

} // namespace kavento::feedgen
