// SPDX-License-Identifier: GPL-3.0-or-later
// busq --network: the queries over a feed's network, the cache it keeps in the user's cache
// folder, and the errors of a bad feed.

#include "tests/cli/busq_runner.h"
#include "tests/data/feed_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/walk_places.h"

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

// The first run over a feed writes exactly one cache entry; the tests below read it back as
// cached()[0].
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
    // "row\t" is 4 bytes and 提示 is 6 bytes of UTF-8, so the first 10 bytes are the hint row's kind
    // and name columns.
    EXPECT_EQ(transfer.lines()[0].substr(0, 10), "row\t提示");

    // A damaged cache entry is not trusted: the answers stay the same and the entry is mended.
    std::ofstream(cached()[0], std::ios::binary | std::ios::trunc) << "KAVENTO-CACHE\nbroken";
    EXPECT_EQ(runBusq({"--network", feed.string(), "--tsv", "lines"}).out, lines.out);
    EXPECT_GT(fs::file_size(cached()[0]), 100u);
}

TEST_F(BusqFeedTest, ABadFeedExitsWithTwoAndSaysWhereAndWhatAndCachesNothing) {
    data::test::FeedFiles bad = data::test::smallFeed();
    // The added stop_times row names stop Q, which stops.txt does not define. The message gives
    // the file, the line of that row, and the unknown id.
    bad["stop_times.txt"] += "T1,,Q,9\n";
    write(bad);
    const BusqResult result = runBusq({"--network", feed.string(), "lines"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "busq: " + feed.string() + ": stop_times.txt, line 22: unknown stop_id \"Q\"\n");
    EXPECT_TRUE(cached().empty());

    // A path that does not exist fails with the system's error text, and a bare --network fails
    // with a usage message; both exit 2.
    const BusqResult missing = runBusq({"--network", (scratch.path() / "none").string(), "lines"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos);
    const BusqResult noPath = runBusq({"--network"});
    EXPECT_EQ(noPath.status, 2);
    EXPECT_NE(noPath.err.find("'--network' needs the path of a feed"), std::string::npos);
}

TEST_F(BusqFeedTest, TransfersWalkBetweenNearbyStopsUnlessTheWalkIsZero) {
    // Two lines that meet at a corner where each names its stop its own way, 150 m apart.
    data::test::FeedFiles corner;
    // Corner A sits at the origin and Corner B 150 m from it. Start is 900 m out on the other
    // axis, so a walk of about 912 m joins Start and Corner B directly.
    corner["stops.txt"] =
        "stop_id,stop_name,stop_lat,stop_lon\n"
        "a,Start," +
        test::feedCoordinates(0, -900) + "\n" + "c,Corner A," + test::feedCoordinates(0) + "\n" +
        "e,End A," + test::feedCoordinates(0, 1000) + "\n" + "t,Top," +
        test::feedCoordinates(1000) + "\n" + "k,Corner B," + test::feedCoordinates(150) + "\n" +
        "g,Goal," + test::feedCoordinates(-1000) + "\n";
    corner["routes.txt"] = "route_id,route_short_name\nA,A\nB,B\n";
    corner["trips.txt"] = "route_id,trip_id\nA,ta\nB,tb\n";
    corner["stop_times.txt"] = "trip_id,stop_id,stop_sequence\nta,a,1\nta,c,2\nta,e,3\n"
                               "tb,t,1\ntb,k,2\ntb,g,3\n";
    // write() leaves files it is not given in place, so the small feed's files are removed first
    // and do not mix into this feed.
    fs::remove_all(feed);
    write(corner);
    const BusqResult walked =
        runBusq({"--network", feed.string(), "--tsv", "transfer", "Start", "Goal"});
    ASSERT_EQ(walked.status, 0) << walked.err;
    // The hint row counts 2 stops: one ridden on A from Start to Corner A, and one on B from
    // Corner B to Goal.
    EXPECT_EQ(walked.out, "row\t提示\t1\t2\t搭 A线车到“Corner A”站，步行约150米到“Corner B”站转 "
                          "B线车----共经过2个站\n"
                          "row\tA\t1\t1\tStart>Corner A>End A>\n"
                          "row\tB\t1\t1\tTop>Corner B>Goal>\n");
    const BusqResult human = runBusq({"--network", feed.string(), "transfer", "Start", "Goal"});
    EXPECT_NE(human.out.find("步行约150米到“Corner B”站转 B线车"), std::string::npos);

    const std::string nothing =
        "message\t查不到换乘的站点，请输入Start附近的另一个站点试试,Corner A\n";
    // A walk of 0 turns walking off, and 100 m is short of the 150 m gap. Both give the
    // no-transfer message, followed in tsv by the nearby stop after a comma.
    for (const char* walk : {"--walk=0", "--walk=100"}) {
        const BusqResult named =
            runBusq({"--network", feed.string(), walk, "--tsv", "transfer", "Start", "Goal"});
        EXPECT_EQ(named.status, 0) << walk;
        EXPECT_EQ(named.out, nothing) << walk;
    }
    // A longer walk than the cache was made for is found again: from the first stop now.
    const BusqResult longer = runBusq(
        {"--walk", "1000", "--network", feed.string(), "--tsv", "transfer", "Start", "Goal"});
    EXPECT_NE(longer.out.find("到“Start”站，步行约910米到“Corner B”站转 B线车----共经过1个站"),
              std::string::npos)
        << longer.out;
}

} // namespace
} // namespace kavento::cli::testing
