// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer search with changes on foot: which stop of the second line the passenger walks
// to, when the walk is too long, the feed's transfers, the order of the records, the report's
// sentence, and that without a walk the answers are those of the search by names alone.

#include "data/feed_source.h"
#include "data/gtfs_import.h"
#include "query/form_state.h"
#include "query/journey_sentence.h"
#include "query/query_engine.h"
#include "tests/support/reference_search.h"
#include "tests/support/walk_places.h"
#include "text/utf8.h"
#include "tools/feedgen/street_feed.h"
#include "tools/feedgen/synthetic_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kavento::query {
namespace {

using test::placeAt;

struct Search {
    explicit Search(const data::Network& network, double walk = data::kImportedWalkMetres)
        : engine(network, state, walk) {}
    void run(std::u16string_view start, std::u16string_view destination) {
        engine.setStopBoxText(StopBox::cmbStart, start);
        engine.setStopBoxText(StopBox::cmbStop, destination);
        engine.cmdPass_Click();
    }
    std::vector<std::u16string> records() const {
        return {state.lisRecord().begin(), state.lisRecord().end()};
    }
    std::vector<std::u16string> rows() const {
        std::vector<std::u16string> out;
        for (const ResultRow& row : state.View1()) {
            out.push_back(row.text + u"|" + row.subItem);
        }
        return out;
    }
    FormState state;
    QueryEngine engine;
};

// Line 1 runs 甲 > 乙 > 丙 west to east through the base; line 2 runs 丁 > 戊 > 己, its stops
// placed as each case says. No stop name is on both.
data::Network twoLines(const data::StopPlace& ding, const data::StopPlace& wu) {
    data::Network network;
    network.addLine(u"1", u"甲>乙>丙>", {placeAt(0, -1000), placeAt(0, 0), placeAt(0, 1000)});
    network.addLine(u"2", u"丁>戊>己>", {ding, wu, placeAt(-3000, 0)});
    network.reach = data::findWalkReach(network, data::kImportedWalkMetres);
    return network;
}

// A place `degrees` of latitude north of the base: two such places at +d and -d are exactly as
// far from the base, to the last bit.
data::StopPlace exactlyNorth(double degrees) {
    data::StopPlace place = placeAt(0);
    place.latitude = test::kBaseLatitude + degrees;
    return place;
}

TEST(WalkTransferTest, TheWalkIsToTheNearestStopWithinReach) {
    const data::StopPlace missing;
    data::StopPlace nowhere;
    nowhere.latitude = nowhere.longitude = 0;
    struct Case {
        const char* what;
        data::StopPlace ding;
        data::StopPlace wu;
        std::vector<std::u16string> records;
    };
    for (const Case& c : std::vector<Case>{
             {"just inside", placeAt(3000), placeAt(199.9), {u"2,1,2,乙>戊,200,"}},
             {"just outside", placeAt(3000), placeAt(-200.1), {}},
             {"the nearer of two", placeAt(150), placeAt(-120), {u"2,1,2,乙>戊,120,"}},
             {"a tie: the first along the line",
              exactlyNorth(-1.0 / 1024),
              exactlyNorth(1.0 / 1024),
              {u"3,1,2,乙>丁,110,"}},
             {"no place for the nearer one", missing, placeAt(-180), {u"2,1,2,乙>戊,180,"}},
             {"a place at 0,0 is no place", nowhere, placeAt(3000), {}},
         }) {
        const data::Network network = twoLines(c.ding, c.wu);
        Search search(network);
        search.run(u"甲", u"己");
        EXPECT_EQ(search.records(), c.records) << c.what;
        EXPECT_EQ(search.state.findcount, 3 * static_cast<std::int64_t>(c.records.size()))
            << c.what;
        EXPECT_EQ(search.state.messageCount(), c.records.empty() ? 1u : 0u) << c.what;
    }
}

TEST(WalkTransferTest, TheHintRowTellsTheWalkAndTheRowsOfBothLinesFollow) {
    const data::Network network = twoLines(placeAt(3000), placeAt(144.9));
    Search search(network);
    search.run(u"甲", u"己");
    EXPECT_EQ(search.rows(),
              (std::vector<std::u16string>{
                  u"提示|搭 1线车到“乙”站，步行约140米到“戊”站转 2线车----共经过2个站",
                  u"1|甲>乙>丙>",
                  u"2|丁>戊>己>",
              }));
    EXPECT_EQ(search.state.View1()[0].kind, RowKind::transferHint);
    EXPECT_EQ(
        walkTransferSentence(u"M5", u"5 AV/W 57 ST", u"30", u"W 57 ST/5 AV", u"X57", u"9"),
        u"搭 M5线车到“5 AV/W 57 ST”站，步行约30米到“W 57 ST/5 AV”站转 X57线车----共经过9个站");
}

TEST(WalkTransferTest, TheScanStopsAtTheFirstStopThatConnectsByNameOrOnFoot) {
    data::Network network;
    network.addLine(u"1", u"甲>乙>丙>", {placeAt(0, -1000), placeAt(0, 0), placeAt(0, 1000)});
    // 2: a walk from 乙. 3: through 丙 by name, a stop too late. 4: through 乙 by name, and a stop
    // near it as well, which the name makes needless. 5: a walk from 乙 that is too long.
    network.addLine(u"2", u"丁>戊>己>", {placeAt(2000), placeAt(150), placeAt(-2000)});
    network.addLine(u"3", u"庚>丙>己>", {placeAt(2000), placeAt(0, 1000), placeAt(-2000)});
    network.addLine(u"4", u"辛>乙>己>", {placeAt(50), placeAt(0), placeAt(-2000)});
    network.addLine(u"5", u"壬>己>", {placeAt(300), placeAt(-2000)});
    network.reach = data::findWalkReach(network, data::kImportedWalkMetres);
    Search search(network);
    search.run(u"甲", u"己");
    EXPECT_EQ(search.records(), (std::vector<std::u16string>{u"2,1,2,乙>戊,150,", u"2,1,4,乙,"}));
    ASSERT_EQ(search.state.View1().size(), 6u);
    EXPECT_EQ(search.state.View1()[3].subItem, u"搭 1线车到“乙”站转 4线车----共经过2个站");

    // The window's own call of findtwobus for the same stop finds the same, by plain scans.
    const std::vector<std::u16string> found = search.records();
    search.state.lisRecord().clear();
    search.engine.findtwobus(1, 1);
    EXPECT_EQ(search.records(), found);
    // A walk of 400 m reaches line 5 too, from a reach the engine finds itself.
    Search longer(network, 400);
    longer.run(u"甲", u"己");
    EXPECT_EQ(longer.records(), (std::vector<std::u16string>{u"2,1,2,乙>戊,150,", u"2,1,4,乙,",
                                                             u"2,1,5,乙>壬,300,"}));
}

data::Network importedWithTransfer(const std::string& type) {
    // 乙 and 戊 are 5 km apart, which only the feed's transfer bridges.
    std::map<std::string, std::string, std::less<>> files;
    files["stops.txt"] = "stop_id,stop_name,stop_lat,stop_lon\n"
                         "a,"
                         "甲," +
                         test::feedCoordinates(0, -1000) + "\n" + "b,乙," +
                         test::feedCoordinates(0) + "\n" + "d,丁," + test::feedCoordinates(6000) +
                         "\n" + "w,戊," + test::feedCoordinates(5000) + "\n" + "j,己," +
                         test::feedCoordinates(7000) + "\n";
    files["routes.txt"] = "route_id,route_short_name\nA,1\nB,2\n";
    files["trips.txt"] = "route_id,trip_id\nA,t1\nB,t2\n";
    files["stop_times.txt"] = "trip_id,stop_id,stop_sequence\nt1,a,1\nt1,b,2\nt2,d,1\nt2,w,2\n"
                              "t2,j,3\n";
    files["transfers.txt"] = "from_stop_id,to_stop_id,transfer_type\nw,b," + type + "\n";
    data::MemoryFeed feed(std::move(files));
    data::ImportResult result = data::importGtfs(feed);
    EXPECT_TRUE(result.network) << result.error->text();
    return result.network ? std::move(*result.network) : data::Network();
}

TEST(WalkTransferTest, TheFeedsTransfersBridgeAnyDistanceButTypeThree) {
    const data::Network linked = importedWithTransfer("2");
    Search search(linked);
    search.run(u"甲", u"己");
    EXPECT_EQ(search.records(), (std::vector<std::u16string>{u"2,1,2,乙>戊,5000,"}));
    EXPECT_EQ(search.state.View1()[0].subItem,
              u"搭 1线车到“乙”站，步行约5000米到“戊”站转 2线车----共经过2个站");

    const data::Network refused = importedWithTransfer("3");
    Search none(refused);
    none.run(u"甲", u"己");
    EXPECT_TRUE(none.records().empty());
    EXPECT_EQ(none.state.lastMessage(), u"查不到换乘的站点，请输入甲附近的另一个站点试试,乙");
}

TEST(WalkTransferTest, StopNamesWithCommasAreReportedWhole) {
    data::Network network;
    network.addLine(u"1", u"甲>Main St, North>丙>",
                    {placeAt(0, -1000), placeAt(0, 0), placeAt(0, 1000)});
    network.addLine(u"2", u"丁>Main St, North>己>", {placeAt(3000), placeAt(0), placeAt(-3000)});
    network.addLine(u"3", u"Elm, 2>Oak, 3>庚>", {placeAt(3000), placeAt(30), placeAt(-3000)});
    network.reach = data::findWalkReach(network, data::kImportedWalkMetres);
    Search search(network);
    search.run(u"甲", u"己");
    ASSERT_EQ(search.state.View1().size(), 3u);
    EXPECT_EQ(search.state.View1()[0].subItem,
              u"搭 1线车到“Main St, North”站转 2线车----共经过2个站");
    search.run(u"甲", u"庚");
    ASSERT_EQ(search.state.View1().size(), 3u);
    EXPECT_EQ(search.state.View1()[0].subItem,
              u"搭 1线车到“Main St, North”站，步行约30米到“Oak, 3”站转 3线车----共经过2个站");
}

data::Network streetGrid() {
    std::map<std::string, std::string, std::less<>> files;
    feedgen::writeStreetGridFeed({}, [&files](std::string_view file, std::string_view bytes) {
        files[std::string(file)].append(bytes);
    });
    data::MemoryFeed feed(std::move(files));
    data::ImportResult result = data::importGtfs(feed);
    EXPECT_TRUE(result.network) << (result.error ? result.error->text() : "");
    return result.network ? std::move(*result.network) : data::Network();
}

// The search against the plain reading on random pairs of stop names; returns how many pairs
// were joined with a walk.
int agreesOnRandomPairs(const data::Network& network, double walk, int pairs) {
    Search search(network, walk);
    std::mt19937 random(18);
    int walks = 0;
    for (int k = 0; k < pairs; ++k) {
        const std::u16string& start = network.stationlist[random() % network.stationlist.size()];
        const std::u16string& destination =
            network.stationlist[random() % network.stationlist.size()];
        search.run(start, destination);
        const test::ReferenceSearch expected =
            test::referenceSearch(network, start, destination, walk);
        if (expected.direct.empty()) {
            EXPECT_EQ(search.records(), expected.records)
                << ::testing::PrintToString(start) << " " << ::testing::PrintToString(destination);
        }
        for (const std::u16string& record : expected.records) {
            walks += record.find(u'>') != std::u16string::npos ? 1 : 0;
        }
    }
    return walks;
}

TEST(WalkTransferTest, AgreesWithAPlainReadingOnAStreetGridAndASyntheticCity) {
    const data::Network grid = streetGrid();
    EXPECT_GT(agreesOnRandomPairs(grid, 100, 300), 100);
    EXPECT_GT(agreesOnRandomPairs(grid, 250, 200), 50);

    std::map<std::string, std::string, std::less<>> files;
    feedgen::FeedSize size;
    size.routes = 160;
    size.stopNames = 1800;
    size.stopTimes = 30000;
    feedgen::writeSyntheticFeed(size, [&files](std::string_view file, std::string_view bytes) {
        files[std::string(file)].append(bytes);
    });
    data::MemoryFeed feed(std::move(files));
    const data::ImportResult city = data::importGtfs(feed);
    ASSERT_TRUE(city.network);
    EXPECT_GT(agreesOnRandomPairs(*city.network, 200, 300), 20);
}

// Stops crowded at a few spots: several stop_ids at each (some lines sharing one), so that the
// search tells stops at one spot apart as the plain reading does, and a crowd costs its size.
TEST(WalkTransferTest, AgreesWithAPlainReadingWhereManyStopsShareASpot) {
    std::mt19937 random(25);
    data::Network network;
    for (int line = 1; line <= 40; ++line) {
        std::u16string stops;
        std::vector<data::StopPlace> places;
        for (int k = 0; k < 6; ++k) {
            const int spot = static_cast<int>(random() % 12);
            const int id = static_cast<int>(random() % 3);
            // A name per stop_id, so that a name alone never joins two spots.
            const std::string stopId = std::to_string(spot) + "-" + std::to_string(id);
            stops += u"S" + std::u16string(stopId.begin(), stopId.end()) + u">";
            places.push_back(placeAt(90.0 * (spot % 4), 90.0 * (spot / 4), stopId));
        }
        network.addLine(text::utf16FromUtf8(std::to_string(line)), stops, places);
    }
    for (const auto& line : network.linestops) {
        for (const std::u16string_view name : data::splitStops(line)) {
            if (std::find(network.stationlist.begin(), network.stationlist.end(), name) ==
                network.stationlist.end()) {
                network.stationlist.emplace_back(name);
            }
        }
    }
    for (const double walk : {1.0, 100.0, 150.0}) {
        Search search(network, walk);
        int walked = 0;
        for (const std::u16string& start : network.stationlist) {
            for (const std::u16string& destination : network.stationlist) {
                search.run(start, destination);
                const test::ReferenceSearch expected =
                    test::referenceSearch(network, start, destination, walk);
                if (expected.direct.empty()) {
                    ASSERT_EQ(search.records(), expected.records)
                        << walk << " " << ::testing::PrintToString(start) << " "
                        << ::testing::PrintToString(destination);
                }
                for (const std::u16string& record : expected.records) {
                    walked += record.find(u'>') != std::u16string::npos ? 1 : 0;
                }
            }
        }
        EXPECT_GT(walked, 100) << walk;
    }
}

TEST(WalkTransferTest, WithoutAWalkTheAnswersAreThoseByNamesAlone) {
    const data::Network grid = streetGrid();
    Search named(grid, 0);
    Search plain(grid, -1); // a radius below 0 walks nowhere either
    Search walking(grid);
    std::mt19937 random(5);
    int differ = 0;
    for (int k = 0; k < 300; ++k) {
        const std::u16string& start = grid.stationlist[random() % grid.stationlist.size()];
        const std::u16string& destination = grid.stationlist[random() % grid.stationlist.size()];
        named.run(start, destination);
        plain.run(start, destination);
        walking.run(start, destination);
        const test::ReferenceSearch expected = test::referenceSearch(grid, start, destination);
        EXPECT_EQ(named.records(), expected.records);
        EXPECT_EQ(named.rows(), plain.rows());
        EXPECT_EQ(named.state.lastMessage(), plain.state.lastMessage());
        differ += named.rows() != walking.rows() ? 1 : 0;
    }
    // The grid's lines meet only on foot, so the walks make the difference on most pairs.
    EXPECT_GT(differ, 100);
}

TEST(WalkTransferTest, TheBuiltinNetworkWalksOnlyWhenAsked) {
    data::Network unplaced;
    data::loadroutes(unplaced);
    Search byDefault(unplaced, 0);
    EXPECT_EQ(byDefault.engine.walkMetres(), 0);
    data::Network builtin;
    data::loadroutes(builtin);
    data::placeBuiltinStops(builtin);
    data::ensureWalkReach(builtin, 300);
    Search named(builtin, 0);
    Search walking(builtin, 300);
    std::mt19937 random(7);
    int walks = 0;
    for (int k = 0; k < 300; ++k) {
        const std::u16string& start = builtin.stationlist[random() % builtin.stationlist.size()];
        const std::u16string& destination =
            builtin.stationlist[random() % builtin.stationlist.size()];
        byDefault.run(start, destination);
        named.run(start, destination);
        walking.run(start, destination);
        // Places change nothing without a walk.
        EXPECT_EQ(byDefault.rows(), named.rows());
        const test::ReferenceSearch expected =
            test::referenceSearch(builtin, start, destination, 300);
        if (expected.direct.empty()) {
            EXPECT_EQ(walking.records(), expected.records);
        }
        for (const std::u16string& record : walking.records()) {
            walks += record.find(u'>') != std::u16string::npos ? 1 : 0;
        }
    }
    EXPECT_GT(walks, 0);
}

} // namespace
} // namespace kavento::query
