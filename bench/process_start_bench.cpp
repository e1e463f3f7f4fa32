// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-program starts, as the user meets them: the time from starting the program to its main
// window mapped on the display, and the program's resident memory once the start has settled,
// also split by what it is: font files, the other mapped files (the libraries above all), and
// anonymous memory (heap, threads' arenas and stacks). Font files and libraries are clean pages
// of the page cache, shared with every program that maps them; the kernel maps up to 64 KiB
// around every page a program touches in them, so a handful of glyphs drawn costs megabytes.
// Timed in turns (paired.h):
//   - bus against the bare Qt window (peers/bare_window.cpp), started the same way; beside it,
//     for information, the same window drawing the first screen's texts in the program's fonts
//     (peers/bare_text_window.cpp), which shows how much of the gap is the text itself;
//   - bus with a cached feed (the large synthetic one: 3,000 lines) against bus with the
//     built-in network.
//
// Run on an X display without a window manager, so that the programs' own windows are the ones
// mapped on the root window:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/kavento_process_start_bench
// The control library is registered into a registry of the bench's own, and the feed's network
// and map are cached in the build folder by the bench before the first timed start.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QDir>
#include <QGuiApplication>

#include "bench/large_feed.h"
#include "bench/paired.h"
#include "data/feed_loader.h"
#include "data/network.h"
#include "data/network_cache.h"
#include "query/form_state.h"
#include "query/query_engine.h"
#include "tests/support/control_registry.h"
#include "ui/feed_opening.h"

extern char** environ;

namespace {

using namespace kavento;
using Clock = std::chrono::steady_clock;

// How the bench sees the display: the root window's children as they are mapped.
class Display {
public:
    Display() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        pidAtom_ = atom ? atom->atom : XCB_NONE;
        std::free(atom);
        xcb_flush(connection_);
    }
    ~Display() {
        if (connection_)
            xcb_disconnect(connection_);
    }
    bool ok() const { return connection_ != nullptr && pidAtom_ != XCB_NONE; }

    // Waits until a window of process `pid` is mapped: true, or false after `timeout`.
    bool waitForWindowOf(pid_t pid, std::chrono::milliseconds timeout) {
        const Clock::time_point end = Clock::now() + timeout;
        while (true) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window =
                    mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
                std::free(event);
                if (mapped && pidOf(window) == pid)
                    return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_))
                return false;
            pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(left.count()));
        }
    }

private:
    pid_t pidOf(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            pid = static_cast<pid_t>(
                *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t pidAtom_ = XCB_NONE;
};

// A figure of /proc/PID/status in KiB ("VmRSS", ...), or -1.
long statusKiB(pid_t pid, const char* field) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    std::FILE* status = std::fopen(path.c_str(), "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kib = std::atol(line + length + 1);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

// The processor time the process has used, in clock ticks.
long cpuTicks(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* stat = std::fopen(path.c_str(), "r");
    if (!stat)
        return -1;
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[n] = 0;
    // After the command's closing parenthesis: state is field 3, utime 14 and stime 15.
    const char* p = std::strrchr(text, ')');
    long utime = 0;
    long stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                          &stime) != 2)
        return -1;
    return utime + stime;
}

// Whether a mapped file is a font file (FreeType maps a face's whole file).
bool isFontFile(std::string_view path) {
    for (const std::string_view suffix :
         {".ttf", ".ttc", ".otf", ".otc", ".pfb", ".pcf", ".pcf.gz"})
        if (path.size() > suffix.size() && path.substr(path.size() - suffix.size()) == suffix)
            return true;
    return false;
}

// The resident KiB of the process's mappings of font files, or -1.
long fontFilesKiB(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/smaps";
    std::FILE* smaps = std::fopen(path.c_str(), "r");
    if (!smaps)
        return -1;
    char line[4096];
    bool font = false;
    long kib = 0;
    while (std::fgets(line, sizeof line, smaps)) {
        // A mapping's own line starts with its address range, in lower-case hex digits; its
        // figures ("Rss:", ...) start with a capital.
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && !std::isupper(line[0])) {
            std::string_view text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.remove_suffix(1);
            const std::size_t slash = text.find('/');
            font = slash != std::string_view::npos && isFontFile(text.substr(slash));
        } else if (font && std::strncmp(line, "Rss:", 4) == 0) {
            kib += std::atol(line + 4);
        }
    }
    std::fclose(smaps);
    return kib;
}

// The resident memory is the three parts and the memory shared with the X server (the window's
// image), alike for both programs.
struct Start {
    double seconds = 0;
    double residentMiB = 0;
    double fontFilesMiB = 0;  // font files mapped
    double otherFilesMiB = 0; // libraries and every other file mapped
    double anonymousMiB = 0;  // heap, threads' arenas and stacks, other private memory
};

std::optional<Start> startOnce(Display& display, const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const Clock::time_point begin = Clock::now();
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    std::optional<Start> start;
    if (display.waitForWindowOf(pid, std::chrono::seconds(30))) {
        start = Start{std::chrono::duration<double>(Clock::now() - begin).count(), 0};
        // Settled: no processor time used for a while (the first paint, and whatever the start
        // left to do once the window was up, is done).
        long ticks = cpuTicks(pid);
        for (int quiet = 0, round = 0; quiet < 3 && round < 60; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const long now = cpuTicks(pid);
            quiet = now == ticks ? quiet + 1 : 0;
            ticks = now;
        }
        start->residentMiB = static_cast<double>(statusKiB(pid, "VmRSS")) / 1024;
        const long fonts = fontFilesKiB(pid);
        start->fontFilesMiB = static_cast<double>(fonts) / 1024;
        start->otherFilesMiB = static_cast<double>(statusKiB(pid, "RssFile") - fonts) / 1024;
        start->anonymousMiB = static_cast<double>(statusKiB(pid, "RssAnon")) / 1024;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return start;
}

std::string binary(const char* name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name)).toStdString();
}

// The rows of the line list the window starts with, each its line's name and its stops, as
// the text peer's arguments: as many as the list shows.
std::vector<std::string> firstScreenRows() {
    data::Network network;
    data::loadroutes(network);
    query::FormState state;
    query::QueryEngine engine(network, state);
    engine.addDate();
    std::vector<std::string> rows;
    const std::size_t count = std::min<std::size_t>(state.View1().size(), 15);
    for (std::size_t i = 0; i < count; ++i) {
        const query::ResultRow& row = state.View1()[i];
        rows.push_back(QString::fromStdU16String(row.text + u"  " + row.subItem).toStdString());
    }
    return rows;
}

// `textPeer`, when given, is started in the same turns and reported beside the peer with its
// own ratios (`<what>_text_peer`, `<what>_text_ratio`); the goal stays against the peer.
void compareStarts(benchmark::State& state, const std::vector<std::string>& ours,
                   const std::vector<std::string>& peer,
                   const std::vector<std::string>& textPeer = {}) {
    Display display;
    if (!display.ok()) {
        state.SkipWithError("no X display (run under xvfb-run, without a window manager)");
        return;
    }
    struct Figures {
        bench::Paired time;
        bench::Paired memory;
        bench::Paired fontFiles;
        bench::Paired otherFiles;
        bench::Paired anonymous;
        void add(const Start& a, const Start& b) {
            time.add(a.seconds, b.seconds);
            memory.add(a.residentMiB, b.residentMiB);
            fontFiles.add(a.fontFilesMiB, b.fontFilesMiB);
            otherFiles.add(a.otherFilesMiB, b.otherFilesMiB);
            anonymous.add(a.anonymousMiB, b.anonymousMiB);
        }
    };
    Figures againstPeer;
    Figures againstText;
    const bool withText = !textPeer.empty();
    // One start of each unmeasured: the file cache then holds them alike.
    (void)startOnce(display, ours);
    (void)startOnce(display, peer);
    if (withText)
        (void)startOnce(display, textPeer);
    for (auto _ : state) {
        const std::optional<Start> a = startOnce(display, ours);
        const std::optional<Start> b = startOnce(display, peer);
        const std::optional<Start> c =
            withText ? startOnce(display, textPeer) : std::optional<Start>(Start{});
        if (!a || !b || !c) {
            state.SkipWithError("a program's window did not appear");
            return;
        }
        againstPeer.add(*a, *b);
        if (withText)
            againstText.add(*a, *c);
        state.SetIterationTime(a->seconds);
    }
    againstPeer.time.report(state, "start_ms", 1e3, true);
    againstPeer.memory.report(state, "rss_MiB", 1, true);
    // The parts of the resident memory, without ratios (a peer that draws no text maps no font).
    for (const auto& [what, part] : {std::pair{"rss_fonts_MiB", &againstPeer.fontFiles},
                                     std::pair{"rss_files_MiB", &againstPeer.otherFiles},
                                     std::pair{"rss_anon_MiB", &againstPeer.anonymous}}) {
        state.counters[std::string(what) + "_ours"] = part->ours();
        state.counters[std::string(what) + "_peer"] = part->peer();
    }
    if (!withText)
        return;
    for (const auto& [what, part, scale] : {std::tuple{"start_ms", &againstText.time, 1e3},
                                            std::tuple{"rss_MiB", &againstText.memory, 1.0}}) {
        state.counters[std::string(what) + "_text_peer"] = part->peer() * scale;
        state.counters[std::string(what) + "_text_ratio"] = part->ratio();
    }
    for (const auto& [what, part] : {std::pair{"rss_fonts_MiB", &againstText.fontFiles},
                                     std::pair{"rss_files_MiB", &againstText.otherFiles},
                                     std::pair{"rss_anon_MiB", &againstText.anonymous}})
        state.counters[std::string(what) + "_text_peer"] = part->peer();
}

void BM_StartAgainstBareWindow(benchmark::State& state) {
    std::vector<std::string> textPeer{binary("kavento_bare_text_window")};
    for (std::string& row : firstScreenRows())
        textPeer.push_back(std::move(row));
    compareStarts(state, {binary("bus")}, {binary("kavento_bare_window")}, textPeer);
}
BENCHMARK(BM_StartAgainstBareWindow)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The cache the programs read is $XDG_CACHE_HOME/kavento; the bench fills it first.
void BM_CachedFeedAgainstBuiltin(benchmark::State& state) {
    const std::string folder = bench::largeFeed();
    const std::string cacheHome = std::string(KAVENTO_BENCH_FEEDS) + "/start-cache";
    ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    {
        data::FeedLoad load = data::loadFeed(folder, data::cacheFolder());
        if (!load.network) {
            state.SkipWithError("the large feed did not load");
            return;
        }
        (void)ui::feedMap(*load.network, load, QStringLiteral("Synthetic"));
    }
    compareStarts(state, {binary("bus"), "--network", folder}, {binary("bus")});
}
BENCHMARK(BM_CachedFeedAgainstBuiltin)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // For the feed's map only; the bench shows no window of its own.
    QGuiApplication app(argc, argv);
    const kavento::test::ControlRegistry registry("kavento-bench");
    if (const kavento::test::ProgramRun run =
            registry.registerServer(binary("regsvr"), binary("Wimbrel.ocx"));
        run.exitCode != 0) {
        std::fprintf(stderr, "the control library could not be registered: %s\n", run.out.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
