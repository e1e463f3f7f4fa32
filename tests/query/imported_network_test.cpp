// SPDX-License-Identifier: GPL-3.0-or-later
// The queries on imported networks of any size: the fast transfer search against a plain reading
// of its rules on a synthetic city, busy one-character texts included, and on small networks
// whose sequences test the edges of its stop index.

#include "data/feed_source.h"
#include "data/gtfs_import.h"
#include "query/form_state.h"
#include "query/query_engine.h"
#include "query/stop_index.h"
#include "tests/support/reference_search.h"
#include "tools/feedgen/synthetic_feed.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kavento::query {
namespace {

data::Network syntheticCity() {
    std::map<std::string, std::string, std::less<>> files;
    feedgen::FeedSize size;
    size.routes = 160;
    size.stopNames = 1800;
    size.stopTimes = 30000;
    feedgen::writeSyntheticFeed(size, [&files](std::string_view file, std::string_view bytes) {
        files[std::string(file)].append(bytes);
    });
    data::MemoryFeed feed(std::move(files));
    data::ImportResult result = data::importGtfs(feed);
    EXPECT_TRUE(result.network) << (result.error ? result.error->text() : "");
    return result.network ? std::move(*result.network) : data::Network();
}

// Runs the window's transfer search and compares it with the plain reading; returns whether it
// found connections (as opposed to direct lines or nothing).
bool searchAgrees(const data::Network& network, QueryEngine& engine, FormState& state,
                  std::u16string_view start, std::u16string_view destination) {
    engine.setStopBoxText(StopBox::cmbStart, start);
    engine.setStopBoxText(StopBox::cmbStop, destination);
    engine.cmdPass_Click();
    const test::ReferenceSearch expected = test::referenceSearch(network, start, destination);
    const std::vector<std::u16string> records(state.lisRecord().begin(), state.lisRecord().end());
    const auto where =
        ::testing::PrintToString(start) + " " + ::testing::PrintToString(destination);
    if (!expected.direct.empty()) {
        std::vector<std::u16string> rows;
        for (const ResultRow& row : state.View1()) {
            rows.push_back(row.text);
        }
        std::vector<std::u16string> names;
        for (const int line : expected.direct) {
            names.emplace_back(network.lineName(line));
        }
        EXPECT_EQ(rows, names) << where;
        EXPECT_TRUE(records.empty()) << where;
        return false;
    }
    EXPECT_EQ(records, expected.records) << where;
    EXPECT_EQ(state.View1().size(), 3 * records.size()) << where;
    return !records.empty();
}

TEST(ImportedNetworkTest, TransferSearchAgreesWithAPlainReadingOnASyntheticCity) {
    const data::Network network = syntheticCity();
    ASSERT_EQ(network.lineCount(), 320);
    FormState state;
    QueryEngine engine(network, state);
    // Busy one-character texts (each in many names), kinds of place, cross-stop texts, and
    // whole and partial names.
    std::vector<std::u16string> texts = {u"路",   u"站",   u"村",   u"东", u"江",  u"新",
                                         u"医院", u"广场", u"大道", u">",  u"路>", u"村>东"};
    std::mt19937 random(11);
    for (int k = 0; k < 80; ++k) {
        const std::u16string& name = network.stationlist[random() % network.stationlist.size()];
        texts.push_back(name);
        texts.push_back(name.substr(random() % name.size()));
    }
    int transfers = 0;
    for (int round = 0; round < 400; ++round) {
        transfers += searchAgrees(network, engine, state, texts[random() % texts.size()],
                                  texts[random() % texts.size()])
                         ? 1
                         : 0;
    }
    EXPECT_GT(transfers, 40);
    // A busy single character against whole names, the searches with the most start lines.
    for (int k = 0; k < 40; ++k) {
        const std::u16string& name = network.stationlist[random() % network.stationlist.size()];
        searchAgrees(network, engine, state, u"东", name);
        searchAgrees(network, engine, state, name, u"路");
    }
}

TEST(ImportedNetworkTest, StopIndexEdgesAgreeWithThePlainReading) {
    // Names inside other names, an empty stop, a sequence without its last separator, an empty
    // sequence, a line that is only separators, a stop met twice.
    data::Network network;
    network.addLine(u"a", u"甲>乙乙>丙>");
    network.addLine(u"b", u"乙>>丁>");
    network.addLine(u"c", u"戊>甲乙");
    network.addLine(u"d", u"");
    network.addLine(u"e", u">>>");
    network.addLine(u"f", u"丁>乙乙乙>丁>己>");
    network.addLine(u"g", u"己>庚>");
    // Where each name occurs and the last stop that holds it, as the plain scans find them.
    const StopIndex index(network);
    ASSERT_TRUE(index.usable());
    for (int line = 1; line <= network.lineCount(); ++line) {
        for (std::size_t name = 0; name < index.nameCount(); ++name) {
            const auto id = static_cast<std::int32_t>(name);
            const std::u16string_view text = index.nameText(id);
            EXPECT_EQ(index.occursIn(line, id),
                      network.lineStops(line).find(text) != std::u16string_view::npos)
                << line << " " << ::testing::PrintToString(std::u16string(text));
            EXPECT_EQ(index.lastStopContaining(line, id),
                      lastStopContaining(network.lineStops(line), text))
                << line << " " << ::testing::PrintToString(std::u16string(text));
        }
    }
    FormState state;
    QueryEngine engine(network, state);
    const std::vector<std::u16string> texts = {u"甲", u"乙", u"乙乙", u"丙", u"丁",  u"戊",
                                               u"己", u"庚", u"甲乙", u">",  u"丙>", u"辛"};
    for (const auto& start : texts) {
        for (const auto& destination : texts) {
            searchAgrees(network, engine, state, start, destination);
        }
    }
}

TEST(ImportedNetworkTest, CompletionAndLookupsCoverEveryLineAndName) {
    const data::Network network = syntheticCity();
    FormState state;
    QueryEngine engine(network, state);
    engine.addDate();
    EXPECT_EQ(state.View1().size(), static_cast<std::size_t>(network.lineCount()));
    engine.setStopBoxText(StopBox::cmbStart, u"");
    EXPECT_EQ(state.box(StopBox::cmbStart).entries.size(), network.stationlist.size());
    engine.setStopBoxText(StopBox::cmbStart, u"路");
    std::size_t withRoad = 0;
    for (const auto& name : network.stationlist) {
        withRoad += name.find(u'路') != std::u16string::npos ? 1 : 0;
    }
    EXPECT_EQ(state.box(StopBox::cmbStart).entries.size(), withRoad);
    EXPECT_GT(withRoad, 100u);
    engine.setStopBoxText(StopBox::cmbStation, u"");
    engine.cmdStation_Click();
    EXPECT_EQ(state.View1().size(), static_cast<std::size_t>(network.lineCount()));
    state.setTxtLineByUser(u"160");
    engine.cmdLine_Click();
    EXPECT_EQ(state.View1()[static_cast<std::size_t>(state.view1SelectedRow())].text, u"160");
}

} // namespace
} // namespace kavento::query
