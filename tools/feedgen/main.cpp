// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a synthetic transit feed into a folder, for benchmarks:
//   kavento_feedgen OUT_FOLDER [--routes N] [--stop-names N] [--stop-times N] [--trips-factor N]
//   kavento_feedgen OUT_FOLDER --streets     the street-grid city (street_feed.h)
// The same arguments give the same files on every machine.

#include "tools/feedgen/street_feed.h"
#include "tools/feedgen/synthetic_feed.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    kavento::feedgen::FeedSize size;
    std::string out;
    bool streets = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the argument after the option by advancing i; with none left the program exits
        // with 2. atoll reads a non-number as 0, which the check after the loop rejects for
        // routes, stop names and trips factor.
        const auto number = [&]() -> long long {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kavento_feedgen: %s needs a number\n", argv[i]);
                std::exit(2);
            }
            return std::atoll(argv[++i]);
        };
        if (arg == "--streets") {
            streets = true;
        } else if (arg == "--routes") {
            size.routes = static_cast<int>(number());
        } else if (arg == "--stop-names") {
            size.stopNames = static_cast<int>(number());
        } else if (arg == "--stop-times") {
            size.stopTimes = number();
        } else if (arg == "--trips-factor") {
            size.tripsFactor = static_cast<int>(number());
        } else if (out.empty() && !arg.starts_with("-")) {
            out = arg;
        } else {
            std::fprintf(stderr, "kavento_feedgen: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (out.empty() || size.routes < 1 || size.stopNames < 1 || size.tripsFactor < 1) {
        std::fprintf(stderr, "usage: kavento_feedgen OUT_FOLDER [--routes N] [--stop-names N] "
                             "[--stop-times N] [--trips-factor N] | --streets\n");
        return 2;
    }
    std::string error;
    // With --streets the size options are ignored and the street grid is written with default
    // parameters through writeFeedFolder's writer callback.
    const bool written = streets ? kavento::feedgen::writeFeedFolder(
                                       out,
                                       [](const kavento::feedgen::FeedWriter& write) {
                                           kavento::feedgen::writeStreetGridFeed({}, write);
                                       },
                                       error)
                                 : kavento::feedgen::writeSyntheticFeedFolder(size, out, error);
    // Exit codes: 2 for bad arguments, 1 when writing fails, 0 on success.
    if (!written) {
        std::fprintf(stderr, "kavento_feedgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
