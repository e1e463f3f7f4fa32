// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a large feed: the import's speed over stop_times.txt against a plain pass over the same
// file in the same run, its peak memory for the feed and for one twice as long in trips, and
// the start with the cached network against the start with the built-in one.
//
// Run: build/bin/kavento_feed_load_bench (the feeds are written into the build folder once).

#include "bench/large_feed.h"
#include "data/feed_loader.h"
#include "data/feed_source.h"
#include "data/gtfs_import.h"
#include "data/network.h"
#include "data/network_cache.h"
#include "query/form_state.h"
#include "query/query_engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kavento;

std::uint64_t fileSize(const std::string& path) {
    return std::filesystem::file_size(path);
}

// The plain pass: every byte of stop_times.txt read and every line counted, nothing else.
std::uint64_t plainPass(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(1 << 20);
    std::uint64_t lines = 0;
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        for (const char* p = buffer.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', buffer.data() + n - p))); ++p) {
            ++lines;
        }
    }
    ::close(fd);
    return lines;
}

data::Network importFolder(const std::string& folder) {
    std::string error;
    auto feed = data::openFeed(folder, error);
    data::ImportResult result = data::importGtfs(*feed);
    if (!result.network) {
        std::fprintf(stderr, "%s\n", result.error ? result.error->text().c_str() : "cancelled");
        std::exit(1);
    }
    return std::move(*result.network);
}

void BM_StopTimesPlainPass(benchmark::State& state) {
    const std::string path = bench::largeFeed() + "/stop_times.txt";
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainPass(path));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize(path)));
}
BENCHMARK(BM_StopTimesPlainPass)->Unit(benchmark::kMillisecond);

// The whole import (stops, routes, trips and stop_times); bytes are those of stop_times.txt.
void BM_Import(benchmark::State& state) {
    const std::string folder = bench::largeFeed();
    data::Network network;
    for (auto _ : state) {
        network = importFolder(folder);
        benchmark::DoNotOptimize(network.lineCount());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * fileSize(folder + "/stop_times.txt")));
    state.counters["lines"] = network.lineCount();
    state.counters["stopNames"] = network.stationCount();
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

std::string selfPath;

// The peak resident memory of this process since it started (or last ran a new program), in KiB:
// VmHWM belongs to the process's own address space, which a new program starts afresh (unlike
// the rusage maximum, which keeps the forking parent's).
long peakKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
            break;
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kib;
}

// Peak memory, in MiB, of a fresh run of this program that does one thing (`--import FOLDER` or
// `--plain-pass FILE`), reports its peak and ends.
double peakMemoryOf(const char* what, const std::string& path) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], 1);
        ::execl(selfPath.c_str(), selfPath.c_str(), what, path.c_str(), nullptr);
        std::_Exit(127);
    }
    ::close(pipe[1]);
    char text[64] = {};
    const ssize_t n = ::read(pipe[0], text, sizeof text - 1);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::atof(text) / 1024.0;
}

void BM_PeakMemory(benchmark::State& state) {
    const int factor = static_cast<int>(state.range(0));
    const std::string folder = bench::largeFeed(factor);
    double importPeak = 0;
    double plainPeak = 0;
    for (auto _ : state) {
        importPeak = peakMemoryOf("--import", folder);
        plainPeak = peakMemoryOf("--plain-pass", folder + "/stop_times.txt");
    }
    state.counters["importPeakMiB"] = importPeak;
    state.counters["plainPassPeakMiB"] = plainPeak;
    state.counters["stopTimesMiB"] =
        static_cast<double>(fileSize(folder + "/stop_times.txt")) / (1 << 20);
}
BENCHMARK(BM_PeakMemory)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// What a start does with its network before the window shows: load it, make the engine and the
// line list.
void startWith(const data::Network& network) {
    query::FormState state;
    query::QueryEngine engine(network, state);
    engine.addDate();
    benchmark::DoNotOptimize(state.View1().size());
}

void BM_StartBuiltin(benchmark::State& state) {
    for (auto _ : state) {
        data::Network network;
        data::loadroutes(network);
        startWith(network);
    }
}
BENCHMARK(BM_StartBuiltin)->Unit(benchmark::kMillisecond);

void BM_StartCached(benchmark::State& state) {
    const std::string folder = bench::largeFeed();
    const std::string cache = std::string(KAVENTO_BENCH_FEEDS) + "/cache";
    // The first load imports and writes the cache.
    (void)data::loadFeed(folder, cache);
    for (auto _ : state) {
        const data::FeedLoad load = data::loadFeed(folder, cache);
        if (!load.fromCache) {
            state.SkipWithError("the cache was not used");
            return;
        }
        startWith(*load.network);
    }
}
BENCHMARK(BM_StartCached)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    selfPath = argv[0];
    if (argc == 3 && std::string_view(argv[1]) == "--import") {
        const bool ok = importFolder(argv[2]).lineCount() > 0;
        std::printf("%ld\n", peakKiB());
        return ok ? 0 : 1;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--plain-pass") {
        const bool ok = plainPass(argv[2]) > 0;
        std::printf("%ld\n", peakKiB());
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
