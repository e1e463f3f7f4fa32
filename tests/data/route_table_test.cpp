// SPDX-License-Identifier: GPL-3.0-or-later
// The route table and its start-up load: the split of route rows on a small fixture, and the
// load of the built-in network.

#include "data/builtin_network.h"
#include "data/network.h"
#include "tests/data/loaded_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::data {
namespace {

// The table is large; tests keep it on the heap.
std::unique_ptr<Network> loaded(const std::vector<std::u16string_view>& rows,
                                const std::vector<std::u16string_view>& names) {
    auto table = std::make_unique<Network>();
    loadroutes(*table, rows, names);
    return table;
}

struct SplitCase {
    const char* what;
    std::u16string_view row;
    std::u16string_view name;
    std::u16string_view stops;
};

// Row i of the input lands in slot i + 1, so slot 0 is never written. Each row is cut at its first
// '>' only. "31>夜>甲>" gives the name "31" and the stops "夜>甲>", so a first stop is never mistaken
// for part of the name. ">>>" gives an empty name and ">>". A row without '>' keeps all its text
// as stops.
TEST(NetworkSplit, SplitsEachRowAtItsFirstSeparatorOnly) {
    const SplitCase cases[] = {
        {"ordinary row", u"1>甲>乙>", u"1", u"甲>乙>"},
        {"row without '>' keeps its text", u"甲乙丙", u"", u"甲乙丙"},
        {"row starting with '>'", u">甲>乙>", u"", u"甲>乙>"},
        {"empty row", u"", u"", u""},
        {"name only", u"9路>", u"9路", u""},
        {"first stop '夜' stays a stop", u"31>夜>甲>", u"31", u"夜>甲>"},
        {"only separators", u">>>", u"", u">>"},
    };
    std::vector<std::u16string_view> rows;
    for (const auto& c : cases) {
        rows.push_back(c.row);
    }
    // No station names are passed, so only the split of the route rows is exercised.
    const auto table = loaded(rows, {});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(table->linename[i + 1], cases[i].name);
        EXPECT_EQ(table->linestops[i + 1], cases[i].stops);
    }
}

// Both outputs start as "old", which shows that splitRouteRow overwrites them rather than
// appending. A row without a separator clears the name.
TEST(NetworkSplit, SplitOfASingleRowMatchesTheLoad) {
    std::u16string name = u"old";
    std::u16string stops = u"old";
    splitRouteRow(u"2夜>如意坊总站>", name, stops);
    EXPECT_EQ(name, u"2夜");
    EXPECT_EQ(stops, u"如意坊总站>");
    splitRouteRow(u"no separator", name, stops);
    EXPECT_EQ(name, u"");
    EXPECT_EQ(stops, u"no separator");
}

// With two rows, the index accessors answer empty for slot 0, for -1, and for 3 (one past
// lineCount), as well as for indices far beyond it. Stations are indexed from 0: station(1) is the
// second name, and 2 is already past the two names.
TEST(NetworkLoad, SlotsOutsideTheDataStayEmpty) {
    const auto table = loaded({u"1>甲>", u"2>乙>"}, {u"甲", u"乙"});
    EXPECT_TRUE(table->linestops[0].empty());
    EXPECT_TRUE(table->linename[0].empty());
    EXPECT_EQ(table->lineCount(), 2);
    for (const int i : {-1, 0, 3, 400, 401}) {
        EXPECT_TRUE(table->lineStops(i).empty()) << i;
        EXPECT_TRUE(table->lineName(i).empty()) << i;
    }
    EXPECT_EQ(table->station(1), u"乙");
    for (const int k : {-1, 2, 1600}) {
        EXPECT_TRUE(table->station(k).empty()) << k;
    }
}

// Row i gets the letter 'a' + i % 26. The last row, i = 999, gets 999 % 26 = 11, which is 'l', so
// slot 1000 holds the name "Ll" and the stops "甲>".
TEST(NetworkLoad, EveryRowAndNameIsLoadedWhateverTheCount) {
    std::vector<std::u16string> storage;
    for (int i = 0; i < 1000; ++i) {
        storage.push_back(u"L" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u">甲>");
    }
    std::vector<std::u16string_view> rows(storage.begin(), storage.end());
    std::vector<std::u16string_view> names(5000, u"名");
    const auto table = loaded(rows, names);
    EXPECT_EQ(table->lineCount(), 1000);
    EXPECT_EQ(table->lineName(1000), u"Ll");
    EXPECT_EQ(table->lineStops(1000), u"甲>");
    EXPECT_EQ(table->stationCount(), 5000);
}

TEST(NetworkLoad, StopCountIsTheNumberOfSeparators) {
    EXPECT_EQ(stopCount(u""), 0);
    EXPECT_EQ(stopCount(u"甲>"), 1);
    EXPECT_EQ(stopCount(u"甲>乙>丙>"), 3);
    // Counted four units at a time: any length, and units that share a byte with the separator
    // ('>' is U+003E) or differ from it in the top bit only, are counted as the plain count does.
    const std::u16string alphabet = {u'>', u'\u3E00', u'\u803E', u'\u003F', u'\uFFFF', u'\0'};
    // A fixed seed makes every run draw the same texts. Lengths 0 to 39 cover each remainder of a
    // four-unit block many times.
    std::mt19937 random(5);
    for (std::size_t length = 0; length < 40; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::u16string text;
            for (std::size_t k = 0; k < length; ++k) {
                text.push_back(alphabet[random() % alphabet.size()]);
            }
            // std::count over the whole text is the reference. ASSERT stops at the first mismatch
            // and reports its length.
            ASSERT_EQ(stopCount(text), std::count(text.begin(), text.end(), u'>')) << length;
        }
    }
}

class BuiltinNetwork : public test::LoadedNetwork {};

TEST_F(BuiltinNetwork, CarriesOneRowPerLineAndTheWholeStopList) {
    // The built-in data holds exactly one row per line and one name per station.
    EXPECT_EQ(builtinRouteRows().size(), static_cast<std::size_t>(kLineCount));
    EXPECT_EQ(builtinStationNames().size(), static_cast<std::size_t>(kStationCount));
}

TEST_F(BuiltinNetwork, LineOneAfterTheLoad) {
    const Network& t = table();
    EXPECT_EQ(t.linename[1], u"1");
    EXPECT_EQ(t.linestops[1],
              u"芳村花园小区总站>芳村客运站>汾水口（浣花路）>汾水>茶漖北>芳村合兴苑>"
              u"花地湾>芳村隧道口>六二三路>南方大厦>爱群大厦>靖海路>南关>北京南>"
              u"文德路>农讲所>大东门>烈士陵园>中山医科大学>东山总站>");
    EXPECT_EQ(stopCount(t.linestops[1]), 20);
    EXPECT_EQ(t.linestops[1].back(), u'>');
}

TEST_F(BuiltinNetwork, LineNamesOfTheExamples) {
    const Network& t = table();
    EXPECT_EQ(t.linename[3], u"2夜");
    EXPECT_EQ(t.linename[320], u"旅游1线");
    EXPECT_EQ(t.linename[321], u"旅游2线");
    EXPECT_TRUE(t.linename[0].empty());
    // Slot 321 is the last line tested here, and 322 is already empty through the accessors.
    EXPECT_TRUE(t.lineName(322).empty());
    EXPECT_TRUE(t.linestops[0].empty());
    EXPECT_TRUE(t.lineStops(322).empty());
    EXPECT_EQ(t.lineCount(), kLineCount);
}

TEST_F(BuiltinNetwork, SecondLine31StartsAtNight) {
    const Network& t = table();
    // Rows are 0-based and slots are 1-based, so row 39 fills slot 40. Slots 39 and 40 both carry
    // the name "31".
    EXPECT_TRUE(builtinRouteRows()[39].starts_with(u"31>夜>"));
    EXPECT_EQ(t.linename[40], u"31");
    EXPECT_EQ(t.linename[39], u"31");
    EXPECT_TRUE(t.linestops[40].starts_with(u"夜>广州火车站总站>"));
}

TEST_F(BuiltinNetwork, EndOfTheStopList) {
    const Network& t = table();
    EXPECT_EQ(t.stationlist[0], u"芳村花园小区总站");
    EXPECT_EQ(t.stationlist[1513], u"新市总站");
    EXPECT_EQ(t.stationCount(), kStationCount);
    EXPECT_EQ(t.emptyEntries, kBuiltinEmptyEntries);
    // Every station index from kStationCount up to 1600 answers empty.
    for (int k = kStationCount; k <= 1600; ++k) {
        ASSERT_TRUE(t.station(k).empty()) << k;
    }
}

TEST_F(BuiltinNetwork, StopCountOfEveryLineIsItsSeparatorCount) {
    const Network& t = table();
    for (int i = 1; i <= kLineCount; ++i) {
        const std::u16string_view row = builtinRouteRows()[i - 1];
        // The row has one separator more than the sequence: the one after the name.
        ASSERT_EQ(stopCount(t.linestops[i]) + 1, stopCount(row)) << i;
        // Name, one separator and stops together give the row's full length, so the split drops
        // exactly one unit.
        ASSERT_EQ(t.linename[i].size() + 1 + t.linestops[i].size(), row.size()) << i;
    }
}

} // namespace
} // namespace kavento::data
