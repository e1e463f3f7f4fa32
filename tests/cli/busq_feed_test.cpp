// busq --network: the queries over a feed's network, the cache it keeps in the user's cache
// folder, and the errors of a bad feed.

#include "tests/cli/busq_runner.h"
#include "tests/data/feed_files.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kavento::cli::testing {
namespace {

namespace fs = std::filesystem;

class BusqFeedTest : public ::testing::Test {
protected:
    BusqFeedTest() {
        ::setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
        write(data::test::smallFeed());
    }
    ~BusqFeedTest() override { ::unsetenv("XDG_CACHE_HOME"); }

    void write(const data::test::FeedFiles& files) {
        fs::create_directories(feed);
        for (const auto& [name, bytes] : files) {
            std::ofstream(feed / name, std::ios::binary) << bytes;
        }
    }
    std::vector<fs::path> cached() const {
        std::vector<fs::path> out;
        const fs::path folder = scratch.path() / "cache" / "kavento";
        if (fs::exists(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                out.push_back(entry.path());
            }
        }
        return out;
    }

    test::ScratchFolder scratch{"kavento-busq-feed"};
    fs::path feed = scratch.path() / "feed";
};

TEST_F(BusqFeedTest, AnswersOverTheFeedsNetworkAndCachesIt) {
    const BusqResult lines = runBusq({"--network", feed.string(), "--tsv", "lines"});
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.lines().size(), 6u);
    EXPECT_EQ(lines.lines()[3], "row\tHarbour Loop\t1\t1\tDock＞Pier>Lake\\nView>Dock＞Pier>");
    EXPECT_EQ(lines.err, "");
    ASSERT_EQ(cached().size(), 1u);

    // The stop list and the completion hold the feed's names, no empty entries.
    const BusqResult complete = runBusq({"--network=" + feed.string(), "--tsv", "complete", ""});
    EXPECT_EQ(complete.out, "entry\tNorth Gate\nentry\tMarket, \"Old\" Square\nentry\tDock＞Pier\n"
                            "entry\tLake\\nView\n");
    const BusqResult transfer =
        runBusq({"--network", feed.string(), "--tsv", "transfer", "Market", "Lake"});
    EXPECT_EQ(transfer.status, 0);
    EXPECT_EQ(transfer.lines()[0].substr(0, 10), "row\t提示");

    // A damaged cache entry is not trusted: the answers stay the same and the entry is mended.
    std::ofstream(cached()[0], std::ios::binary | std::ios::trunc) << "KAVENTO-CACHE\nbroken";
    EXPECT_EQ(runBusq({"--network", feed.string(), "--tsv", "lines"}).out, lines.out);
    EXPECT_GT(fs::file_size(cached()[0]), 100u);
}

TEST_F(BusqFeedTest, ABadFeedExitsWithTwoAndSaysWhereAndWhatAndCachesNothing) {
    data::test::FeedFiles bad = data::test::smallFeed();
    bad["stop_times.txt"] += "T1,,Q,9\n";
    write(bad);
    const BusqResult result = runBusq({"--network", feed.string(), "lines"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "busq: " + feed.string() + ": stop_times.txt, line 22: unknown stop_id \"Q\"\n");
    EXPECT_TRUE(cached().empty());

    const BusqResult missing = runBusq({"--network", (scratch.path() / "none").string(), "lines"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos);
    const BusqResult noPath = runBusq({"--network"});
    EXPECT_EQ(noPath.status, 2);
    EXPECT_NE(noPath.err.find("'--network' needs the path of a feed"), std::string::npos);
}

} // namespace
} // namespace kavento::cli::testing
