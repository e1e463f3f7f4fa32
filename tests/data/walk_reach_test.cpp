// SPDX-License-Identifier: GPL-3.0-or-later
// Changes on foot at the data layer: distances on the sphere, which stops are within reach of
// which (the radius, the feed's transfers, places that cannot be walked to), transfers.txt as
// the import reads it, the reach in the cache, and the places of the built-in network.

#include "data/builtin_network.h"
#include "data/feed_loader.h"
#include "data/feed_source.h"
#include "data/gtfs_import.h"
#include "data/network_cache.h"
#include "data/walk_reach.h"
#include "tests/data/feed_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/walk_places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace kavento::data {
namespace {

using kavento::test::placeAt;

// The neighbours of the point of stop `position` of `line`: (point's stop id, rounded metres,
// linked), nearest first.
struct Seen {
    std::string id;
    long metres;
    bool linked;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> neighboursOf(const Network& network, const WalkReach& reach, int line,
                               int position, double walk = 200) {
    // The stop id of every point, from the stops that have it.
    std::map<std::int32_t, std::string> ids;
    for (int i = 1; i <= network.lineCount(); ++i) {
        for (std::size_t k = 0; k < network.places[i].size(); ++k) {
            ids[reach.pointOf(i, static_cast<int>(k))] = network.places[i][k].stopId;
        }
    }
    std::vector<Seen> out;
    for (const auto& neighbour : reach.reachOf(reach.pointOf(line, position), walk)) {
        out.push_back({ids[neighbour.point], std::lround(neighbour.metres * 10), neighbour.linked});
    }
    return out;
}

TEST(WalkReachTest, DistancesAreGreatCirclesOnTheSphere) {
    const double degree = kEarthRadiusMetres * std::numbers::pi / 180;
    struct Case {
        double lat1, lon1, lat2, lon2, metres;
    };
    for (const Case& c : std::vector<Case>{
             {51.5, -0.1, 51.5, -0.1, 0},
             {10, 20, 11, 20, degree},
             {0, 0, 0, 1, degree},
             {0, 0, 90, 0, 90 * degree},
             {0, 0, 0, 180, 180 * degree},
             // Across the date line, and past the pole.
             {0, 179.999, 0, -179.999, 0.002 * degree},
             {89.9995, 0, 89.9995, 180, 0.001 * degree},
         }) {
        EXPECT_NEAR(greatCircleMetres(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, 1e-6 * degree)
            << c.lat1 << "," << c.lon1 << " " << c.lat2 << "," << c.lon2;
    }
}

TEST(WalkReachTest, OnlyPlacesOnEarthCanBeWalkedTo) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(walkablePlace(51.5, -0.1));
    EXPECT_TRUE(walkablePlace(-90, 180));
    EXPECT_TRUE(walkablePlace(0, 0.0001));
    EXPECT_FALSE(walkablePlace(0, 0)); // "not known" in many feeds
    EXPECT_FALSE(walkablePlace(90.5, 0));
    EXPECT_FALSE(walkablePlace(0, -180.5));
    EXPECT_FALSE(walkablePlace(nan, 0));
    EXPECT_FALSE(walkablePlace(0, nan));
}

// Line 1: the stop A at the base. Line 2: stops around it, each named after its stop id.
Network aroundTheBase() {
    Network network;
    network.addLine(u"1", u"A>", {placeAt(0, 0, "A")});
    StopPlace missing;
    missing.stopId = "D";
    StopPlace nowhere;
    nowhere.latitude = 0;
    nowhere.longitude = 0;
    nowhere.stopId = "E";
    StopPlace impossible = placeAt(0, 0, "I");
    impossible.latitude = 95;
    network.addLine(u"2", u"B>C>D>E>F>G>I>H>",
                    {placeAt(199.9, 0, "B"), placeAt(-200.1, 0, "C"), missing, nowhere,
                     placeAt(5000, 0, "F"), placeAt(8000, 0, "G"), impossible,
                     placeAt(0, 150, "H")});
    network.transferLinks = {{"A", "F"}, {"G", "G"}, {"H", "A"}};
    return network;
}

TEST(WalkReachTest, ReachIsTheRadiusAndTheFeedsTransfersNearestFirst) {
    const Network network = aroundTheBase();
    const WalkReach reach = findWalkReach(network, 200);
    EXPECT_EQ(reach.radius, 200);
    // B just inside, C just outside; F far but linked; H both near and linked. D has no place,
    // E is at 0,0 and I beyond the pole: none of them is anywhere.
    EXPECT_EQ(neighboursOf(network, reach, 1, 0),
              (std::vector<Seen>{{"H", 1500, true}, {"B", 1999, false}, {"F", 50000, true}}));
    for (const int missing : {2, 3, 6}) {
        EXPECT_EQ(reach.pointOf(2, missing), -1) << missing;
    }
    // Either way, and a stop is never its own neighbour.
    EXPECT_EQ(neighboursOf(network, reach, 2, 4), (std::vector<Seen>{{"A", 50000, true}}));
    EXPECT_TRUE(neighboursOf(network, reach, 2, 5).empty());
    // A longer walk reaches C too, of a reach found for it; a reach found for a shorter one never
    // answers beyond it.
    EXPECT_EQ(neighboursOf(network, findWalkReach(network, 250), 1, 0, 250).size(), 4u);
    EXPECT_EQ(neighboursOf(network, reach, 1, 0, 250).size(), 3u);
}

TEST(WalkReachTest, StopsAreOnePointPerStopIdOrPerNameAndPlace) {
    Network network;
    network.addLine(u"1", u"甲>乙>丙>", {placeAt(0, 0), placeAt(0, 100), placeAt(0, 500)});
    // The same name at the same place is the same stop; at another place, another.
    network.addLine(u"2", u"丙>乙>", {placeAt(0, 500), placeAt(0, 120)});
    network.addLine(u"3", u"x>y>", {placeAt(0, 0, "S"), placeAt(10, 0, "T")});
    network.addLine(u"4", u"z>", {placeAt(0, 0, "S")});
    // Across the date line on the equator, 111 m apart.
    network.addLine(u"5", u"东>西>", {placeAt(0, 0), placeAt(0, 0)});
    network.places[5][0].latitude = network.places[5][1].latitude = 0.0001;
    network.places[5][0].longitude = 179.9995;
    network.places[5][1].longitude = -179.9995;
    const WalkReach reach = findWalkReach(network, 200);
    EXPECT_EQ(reach.pointOf(1, 2), reach.pointOf(2, 0));
    EXPECT_NE(reach.pointOf(1, 1), reach.pointOf(2, 1));
    EXPECT_EQ(reach.pointOf(3, 0), reach.pointOf(4, 0));
    EXPECT_EQ(reach.pointCount(), 8u);
    const auto served = reach.servedAt(reach.pointOf(3, 0));
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served[0].line, 3);
    EXPECT_EQ(served[1].line, 4);
    ASSERT_EQ(reach.reachOf(reach.pointOf(5, 0), 200).size(), 1u);
    EXPECT_NEAR(reach.reachOf(reach.pointOf(5, 0), 200)[0].metres, 111.2, 0.1);
    // Out of range asks are answered with nothing.
    EXPECT_EQ(reach.pointOf(0, 0), -1);
    EXPECT_EQ(reach.pointOf(6, 0), -1);
    EXPECT_EQ(reach.pointOf(1, 3), -1);
    EXPECT_TRUE(reach.reachOf(-1, 200).empty());
}

TEST(WalkReachTest, ACrowdAtOneSpotCostsItsStopsNotTheirPairs) {
    Network network;
    for (int line = 0; line < 2; ++line) {
        std::u16string stops;
        std::vector<StopPlace> places;
        for (int k = 0; k < 1500; ++k) {
            const std::string id = std::to_string(line) + "." + std::to_string(k);
            stops += std::u16string(id.begin(), id.end()) + u">";
            places.push_back(placeAt(0, 0, id));
        }
        network.addLine(u"L", stops, places);
    }
    const WalkReach reach = findWalkReach(network, 200);
    EXPECT_EQ(reach.pointCount(), 3000u);
    EXPECT_EQ(reach.grid.siteCount(), 1u);
    EXPECT_EQ(reach.served.size(), 3000u);
    EXPECT_TRUE(reach.links.empty());
    // Every other stop of the crowd is within reach, at 0.
    const auto near = reach.reachOf(reach.pointOf(2, 7), 200);
    ASSERT_EQ(near.size(), 2999u);
    EXPECT_EQ(near.front().metres, 0);
    EXPECT_EQ(near.back().metres, 0);
}

test::FeedFiles feedWithTransfers(const std::string& transfers) {
    test::FeedFiles files = test::smallFeed();
    files["transfers.txt"] = transfers;
    return files;
}

TEST(WalkReachTest, TransfersTxtLinksStopsButForTypeThree) {
    MemoryFeed feed(feedWithTransfers("from_stop_id,to_stop_id,transfer_type,min_transfer_time\n"
                                      "N,L,0,\n"
                                      "L,P,3,\n"
                                      "M,P,,\n"
                                      " D , N ,2,120\n"
                                      ",,4,\n"
                                      "N,N,1,\n"));
    const ImportResult result = importGtfs(feed);
    ASSERT_TRUE(result.network) << result.error->text();
    EXPECT_EQ(result.network->transferLinks, (std::vector<std::pair<std::string, std::string>>{
                                                 {"N", "L"}, {"M", "P"}, {"D", "N"}}));
    // The walks are found when a walk is asked for, not by the import: a walk of 0 costs nothing.
    EXPECT_FALSE(result.network->reach.foundFor(1));
}

TEST(WalkReachTest, ABadTransfersTxtIsAFeedErrorWithItsLine) {
    struct Case {
        std::string transfers;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {"from_stop_id,to_stop_id,transfer_type\nN,L,0\nN,Q,0\n",
              "transfers.txt, line 3: unknown stop_id \"Q\""},
             {"from_stop_id,to_stop_id,transfer_type\nX\x01,N,3\n",
              "transfers.txt, line 2: unknown stop_id \"X\\x01\""},
             {"from_stop_id,transfer_type\nN,0\n",
              "transfers.txt, line 1: the header has no column \"to_stop_id\""},
             {"from_stop_id,to_stop_id\nN,L,0\n",
              "transfers.txt, line 2: the line has 3 fields, the header 2"},
         }) {
        MemoryFeed feed(feedWithTransfers(c.transfers));
        const ImportResult result = importGtfs(feed);
        EXPECT_FALSE(result.network);
        ASSERT_TRUE(result.error) << c.transfers;
        EXPECT_EQ(result.error->text(), c.error);
    }
}

// The network around the base as an import makes it: an impossible place is read as unknown.
Network importedAroundTheBase() {
    Network network = aroundTheBase();
    network.places[2][6] = StopPlace();
    network.places[2][6].stopId = "I";
    return network;
}

TEST(WalkReachTest, TheCacheKeepsTheLinksAndTrustsNoBrokenOne) {
    Network network = importedAroundTheBase();
    network.reach = findWalkReach(network, 300);
    const std::string bytes = encodeNetwork(network);
    const std::optional<Network> decoded = decodeNetwork(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->transferLinks, network.transferLinks);
    // The reach is found again from the places and links, with the same answers.
    EXPECT_FALSE(decoded->reach.foundFor(1));
    const WalkReach again = findWalkReach(*decoded, 300);
    EXPECT_EQ(again.stopPoint, network.reach.stopPoint);
    for (const double walk : {200.0, 300.0}) {
        EXPECT_EQ(neighboursOf(*decoded, again, 1, 0, walk),
                  neighboursOf(network, network.reach, 1, 0, walk));
    }

    // A link to a stop_id past the last, or a payload cut short: not trusted.
    std::string patched = bytes;
    patched.replace(patched.size() - 4, 4, std::string("\x7f\0\0\0", 4));
    EXPECT_FALSE(decodeNetwork(patched));
    EXPECT_FALSE(decodeNetwork(bytes.substr(0, bytes.size() - 1)));
}

TEST(WalkReachTest, AnyWalkIsAnsweredFromTheCacheAndTransfersTxtIsPartOfTheKey) {
    kavento::test::ScratchFolder scratch{"kavento-walk"};
    const std::filesystem::path feed = scratch.path() / "feed";
    const std::string cache = (scratch.path() / "cache").string();
    std::filesystem::create_directories(feed);
    test::FeedFiles files = feedWithTransfers("from_stop_id,to_stop_id\nN,L\n");
    const auto write = [&feed](const test::FeedFiles& all) {
        for (const auto& [name, bytes] : all) {
            std::ofstream(feed / name, std::ios::binary | std::ios::trunc) << bytes;
        }
    };
    write(files);
    const FeedLoad first = loadFeed(feed.string(), cache);
    ASSERT_TRUE(first.network);
    EXPECT_FALSE(first.fromCache);
    // Found once for the longest walk: a longer walk later needs nothing new.
    EXPECT_TRUE(first.network->reach.foundFor(kMaxWalkMetres));

    const FeedLoad longer = loadFeed(feed.string(), cache, {}, 600);
    ASSERT_TRUE(longer.network);
    EXPECT_TRUE(longer.fromCache);
    EXPECT_TRUE(longer.network->reach.foundFor(600));
    // No walk: none is found.
    const FeedLoad none = loadFeed(feed.string(), cache, {}, 0);
    EXPECT_TRUE(none.fromCache);
    EXPECT_FALSE(none.network->reach.foundFor(1));

    files["transfers.txt"] += "M,P\n";
    write(files);
    const FeedLoad changed = loadFeed(feed.string(), cache);
    ASSERT_TRUE(changed.network);
    EXPECT_FALSE(changed.fromCache);
    EXPECT_EQ(changed.network->transferLinks.size(), 2u);
}

TEST(WalkReachTest, BuiltinStopsStandWhereTheMapPutsThem) {
    Network network;
    loadroutes(network);
    EXPECT_TRUE(network.places[1].empty()) << "the built-in network is placed only when asked";
    placeBuiltinStops(network);

    std::map<std::pair<std::u16string_view, int>, const BuiltinPlace*> table;
    int linePlaces = 0;
    for (const BuiltinPlace& place : builtinPlaces()) {
        table[{place.name, place.line}] = &place;
        linePlaces += place.line != 0;
    }
    EXPECT_GT(linePlaces, 0);
    int checked = 0;
    int ownPlaces = 0;
    for (int i = 1; i <= network.lineCount(); ++i) {
        const auto stops = splitStops(network.linestops[i]);
        ASSERT_EQ(network.places[i].size(), stops.size()) << i;
        const BuiltinPlace* previous = nullptr;
        for (std::size_t k = 0; k < stops.size(); ++k) {
            ASSERT_TRUE(
                walkablePlace(network.places[i][k].latitude, network.places[i][k].longitude))
                << i << " " << k;
            auto found = table.find({stops[k], i});
            ownPlaces += found != table.end();
            if (found == table.end()) {
                found = table.find({stops[k], 0});
            }
            ASSERT_NE(found, table.end());
            // Between consecutive stops, the walk is the map's distance, within a thousandth.
            if (previous != nullptr) {
                const double map = 1000 * std::hypot(found->second->east - previous->east,
                                                     found->second->north - previous->north);
                const StopPlace& a = network.places[i][k - 1];
                const StopPlace& b = network.places[i][k];
                EXPECT_NEAR(greatCircleMetres(a.latitude, a.longitude, b.latitude, b.longitude),
                            map, 0.001 * map + 0.01)
                    << i << " " << k;
                ++checked;
            }
            previous = found->second;
        }
    }
    EXPECT_GE(ownPlaces, linePlaces);
    EXPECT_GT(checked, 3000);
}

} // namespace
} // namespace kavento::data
