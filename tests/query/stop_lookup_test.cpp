// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include <gtest/gtest.h>
#include <ostream>

#include "tests/support/case_text.h"
#include <string>
#include <vector>

namespace kavento::query::testing {
namespace {

// Each row is a line name, then its stops, each ended by '>'. Row 5 starts and ends at the same
// stop, row 7 has a single stop, and 天河北路 appears on rows 1, 6 and 8. Row 4 has 天河北公交总站, which
// contains 天河北 but is not 天河北路.
const std::vector<std::u16string> kRows = {u"1>天河北路>岗顶>师大暨大>",
                                           u"2>天河南>岗顶>",
                                           u"3>岗顶>师大暨大>天河城广场>",
                                           u"4>东圃镇>天河北公交总站>",
                                           u"5>龙归永兴村总站>荷塘北>龙归路口>龙归永兴村总站>",
                                           u"6>甲>天河北路>乙>",
                                           u"7>孤站>",
                                           u"8>丙>天河北路>甲>"};

class StopLookupTest : public ::testing::Test {
protected:
    StopLookupTest()
        : network(kRows) {}
    // Types the text into the station box, runs the station command and returns the names of the
    // rows it leaves. Every call in a test works on the same fixture, so later calls see what
    // earlier ones left behind.
    std::vector<std::u16string> lookUp(std::u16string_view text) {
        network.engine->setStopBoxText(StopBox::cmbStation, text);
        network.engine->cmdStation_Click();
        return network.rowTexts();
    }
    Fixture network;
};

// One lookup: the typed text and the line names expected, in table order.
struct LookupCase {
    std::u16string text;
    std::vector<std::u16string> lines;
};
// Lets gtest describe a failing parameter by its text and expected lines, not by raw bytes.
void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.text) << " lists " << kavento::test::caseList(c.lines);
}

class StopLookupCaseTest : public StopLookupTest,
                           public ::testing::WithParamInterface<LookupCase> {};

TEST_P(StopLookupCaseTest, ListsTheLinesWhoseSequenceContainsTheText) {
    EXPECT_EQ(lookUp(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopLookupCaseTest,
    ::testing::Values(LookupCase{u"天河", {u"1", u"2", u"3", u"4", u"6", u"8"}},
                      LookupCase{u"天河南", {u"2"}},
                      // Across a separator: the first stop directly followed by the second.
                      LookupCase{u"岗顶>师大暨大", {u"1", u"3"}},
                      LookupCase{u"师大暨大>", {u"1", u"3"}}, LookupCase{u">岗顶", {u"1", u"2"}},
                      // Part of a longer name, a trailing blank, line names.
                      LookupCase{u"东圃", {u"4"}}, LookupCase{u"岗顶 ", {}}, LookupCase{u"3", {}},
                      LookupCase{u"无此站", {}}));

// The row text is the line name. The sub-item is the stop sequence without the name, keeping its
// final '>'.
TEST_F(StopLookupTest, RowsCarryTheSequenceWithoutToolTip) {
    lookUp(u"孤站");
    ASSERT_EQ(network.state.View1().size(), 1u);
    const ResultRow& row = network.state.View1()[0];
    EXPECT_EQ(row.text, u"7");
    EXPECT_TRUE(row.hasSubItem);
    EXPECT_EQ(row.subItem, u"孤站>");
    EXPECT_FALSE(row.hasSubItemToolTip);
    EXPECT_EQ(row.kind, RowKind::line);
}

// The empty text is found in every sequence, so every line of the table is listed. Running the
// same lookup twice still gives one row, which shows that each lookup replaces the earlier rows
// instead of adding to them.
TEST_F(StopLookupTest, EmptyTextListsAllLinesAndRepeatsLeaveNothingBehind) {
    EXPECT_EQ(lookUp(u"").size(), static_cast<std::size_t>(network.table->lineCount()));
    EXPECT_EQ(lookUp(u"天河南"), (std::vector<std::u16string>{u"2"}));
    EXPECT_EQ(lookUp(u"天河南"), (std::vector<std::u16string>{u"2"}));
    EXPECT_EQ(network.state.messageCount(), 0u);
}

// findlab: lisFind1 set by hand, as the transfer search leaves it.
struct NeighbourCase {
    std::vector<std::u16string> startLines;
    std::u16string stop;
    std::vector<std::u16string> neighbours;
};
void PrintTo(const NeighbourCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.stop) << " on " << kavento::test::caseList(c.startLines)
         << " has " << kavento::test::caseList(c.neighbours);
}

class FindlabTest : public StopLookupTest, public ::testing::WithParamInterface<NeighbourCase> {};

// lisLab starts with a stale entry, so the expectation shows that findlab replaces the list rather
// than appending to it. lisFind1 must come back unchanged.
TEST_P(FindlabTest, OffersTheStopsNextToTheName) {
    network.state.lisLab().appendSlot().assign(u"旧");
    TextList& lines = network.state.lisFind1();
    lines.clear();
    for (const std::u16string& line : GetParam().startLines) {
        lines.appendSlot().assign(line);
    }
    network.engine->findlab(GetParam().stop);
    EXPECT_EQ(Fixture::texts(network.state.lisLab()), GetParam().neighbours);
    EXPECT_EQ(Fixture::texts(network.state.lisFind1()), GetParam().startLines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindlabTest,
    ::testing::Values(NeighbourCase{{u"1"}, u"天河北路", {u"岗顶"}}, // first stop
                      NeighbourCase{{u"1"}, u"师大暨大", {u"岗顶"}}, // last stop
                      NeighbourCase{{u"1"}, u"岗顶", {u"天河北路", u"师大暨大"}},
                      // A loop line offers stop 2 before the stop before the last.
                      NeighbourCase{{u"5"}, u"龙归永兴村总站", {u"荷塘北", u"龙归路口"}},
                      // Each neighbour once, where first found.
                      NeighbourCase{
                          {u"1", u"6", u"8"}, u"天河北路", {u"岗顶", u"甲", u"乙", u"丙"}},
                      // Only whole names count.
                      NeighbourCase{{u"1", u"4"}, u"天河北", {}}, NeighbourCase{{}, u"岗顶", {}},
                      // A line of one stop has no neighbour.
                      NeighbourCase{{u"7"}, u"孤站", {}},
                      NeighbourCase{{u"1", u"7"}, u"孤站", {}}));

// Builds 150 lines "L>甲X>中>", each with a different X, plus "X>中>末>". Each of the 151 start lines
// then adds one neighbour of 中 not seen before. Entry 149 comes from the 150th line, and entry 150
// is 末, the stop after 中 on the last line.
TEST_F(StopLookupTest, FindlabCoversMoreThanAHundredStartLines) {
    std::vector<std::u16string> rows;
    for (int i = 0; i < 150; ++i) {
        rows.push_back(u"L>甲" + std::u16string(1, static_cast<char16_t>(u'一' + i)) + u">中>");
    }
    rows.push_back(u"X>中>末>");
    Fixture many(rows);
    for (int i = 1; i <= 151; ++i) {
        std::u16string item;
        // std::to_string yields ASCII digits, so each one widens to its UTF-16 unit directly;
        // "151" becomes u"151".
        for (const char c : std::to_string(i)) {
            item.push_back(static_cast<char16_t>(c));
        }
        many.state.lisFind1().appendSlot().assign(item);
    }
    many.engine->findlab(u"中");
    const std::vector<std::u16string> got = Fixture::texts(many.state.lisLab());
    ASSERT_EQ(got.size(), 151u);
    EXPECT_EQ(got[149], u"甲" + std::u16string(1, static_cast<char16_t>(u'一' + 149)));
    EXPECT_EQ(got[150], u"末");
}

} // namespace
} // namespace kavento::query::testing
