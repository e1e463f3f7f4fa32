// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include <gtest/gtest.h>
#include <ostream>

#include "tests/support/case_text.h"
#include <string>
#include <vector>

namespace kavento::query::testing {
namespace {

// Lines 1 and 3 pass 南方大厦; lines 2 ("277") and 4 reach 天河城. Line 3 starts at the
// transfer stop, and line 4 has only a longer name containing it.
const std::vector<std::u16string> kRows = {
    u"1>芳村>南方大厦>爱群大厦>靖海路>", u"277>天河城广场>体育中心>爱群大厦>文化公园>",
    u"3>爱群大厦>北京路>南方大厦>西门>", u"4>天河城东>爱群大厦东>"};
// Stop names given to the fixture. kAllEntries below counts them together with the built-in empty
// entries.
const std::vector<std::u16string> kNames = {u"芳村", u"南方大厦", u"爱群大厦"};

class TransferTest : public ::testing::Test {
protected:
    TransferTest()
        : network(kRows, kNames) {}
    Fixture network;
};

TEST_F(TransferTest, ReportsEveryConnectionWithItsFirstTransferStop) {
    network.transfer(u"南方大厦", u"天河城");
    EXPECT_EQ(Fixture::texts(network.state.lisFind1()), (std::vector<std::u16string>{u"1", u"3"}));
    EXPECT_EQ(Fixture::texts(network.state.lisfind2()), (std::vector<std::u16string>{u"2", u"4"}));
    // Ordered by start line, then destination line; line 3's first stop is the transfer stop
    // although the start lies two stops further on.
    EXPECT_EQ(Fixture::texts(network.state.lisRecord()),
              (std::vector<std::u16string>{u"3,1,2,爱群大厦,", u"2,1,4,爱群大厦,",
                                           u"4,3,2,爱群大厦,", u"3,3,4,爱群大厦,"}));
    // Four records, each shown as three rows (hint, start line, destination line), make 12.
    EXPECT_EQ(network.state.findcount, 12);
    EXPECT_EQ(network.rowTexts(),
              (std::vector<std::u16string>{u"提示", u"1", u"277", u"提示", u"1", u"4", u"提示",
                                           u"3", u"277", u"提示", u"3", u"4"}));
    const ResultRow& hint = network.state.View1()[0];
    EXPECT_EQ(hint.subItem, u"搭 1线车到“爱群大厦”站转 277线车----共经过3个站");
    EXPECT_EQ(hint.kind, RowKind::transferHint);
    EXPECT_FALSE(hint.hasSubItemToolTip);
    // Line rows carry the sequence after the name and its '>': kRows[1] minus "277>".
    EXPECT_EQ(network.state.View1()[2].subItem, kRows[1].substr(4));
    EXPECT_EQ(network.state.View1()[2].kind, RowKind::line);
    EXPECT_EQ(network.state.messageCount(), 0u);
}

// The expected order is each box's text and entries, box 0 then box 1, and then a single reset.
TEST_F(TransferTest, SearchDeliversOneResetAfterTheBoxes) {
    network.transfer(u"南方大厦", u"天河城");
    EXPECT_EQ(network.observer.events, (std::vector<std::string>{"text 0", "entries 0 1", "text 1",
                                                                 "entries 1 0", "reset"}));
}

// Calling startIndexing twice on one engine must not change its answers. The last search runs on
// the same fixture, so equal rows, records and count show that a search rebuilds its lists instead
// of appending to them.
TEST_F(TransferTest, RepeatedSearchGivesTheSameResult) {
    // The second engine's index is made on its own thread beforehand, the first one's by the
    // search: the same answers.
    Fixture indexedBefore(kRows, kNames);
    indexedBefore.engine->startIndexing();
    indexedBefore.engine->startIndexing();
    indexedBefore.transfer(u"南方大厦", u"天河城");
    network.transfer(u"南方大厦", u"天河城");
    EXPECT_EQ(indexedBefore.subItems(), network.subItems());
    const std::vector<std::u16string> rows = network.subItems();
    const std::vector<std::u16string> records = Fixture::texts(network.state.lisRecord());
    network.transfer(u"南方大厦", u"天河城");
    EXPECT_EQ(network.subItems(), rows);
    EXPECT_EQ(Fixture::texts(network.state.lisRecord()), records);
    EXPECT_EQ(network.state.findcount, 12);
}

// A start and destination text, and the lines expected when a single line serves both.
struct DirectCase {
    std::u16string start;
    std::u16string destination;
    std::vector<std::u16string> lines;
};
void PrintTo(const DirectCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.start) << " to " << kavento::test::caseText(c.destination)
         << " by " << kavento::test::caseList(c.lines);
}

class DirectTest : public TransferTest, public ::testing::WithParamInterface<DirectCase> {};

// A direct answer lists only line rows and writes no records, so findcount equals the number of
// lines.
TEST_P(DirectTest, ListsOnlyTheLinesServingBothTexts) {
    network.transfer(GetParam().start, GetParam().destination);
    EXPECT_EQ(network.rowTexts(), GetParam().lines);
    EXPECT_EQ(network.state.findcount, static_cast<std::int64_t>(GetParam().lines.size()));
    EXPECT_TRUE(network.state.lisRecord().empty());
    EXPECT_EQ(network.state.messageCount(), 0u);
    EXPECT_FALSE(network.state.View1()[0].hasSubItemToolTip);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectTest,
                         ::testing::Values(DirectCase{u"芳村", u"靖海路", {u"1"}},
                                           // Against the stop order, and through a longer name.
                                           DirectCase{u"爱群大厦", u"天河城", {u"277", u"4"}},
                                           DirectCase{u">", u">", {u"1", u"277", u"3", u"4"}},
                                           DirectCase{u"南方大厦>爱群", u"芳", {u"1"}},
                                           DirectCase{u"大", u"大", {u"1", u"277", u"3", u"4"}}));

TEST_F(TransferTest, NothingFoundNamesTheNeighboursOfTheStart) {
    network.transfer(u"南方大厦", u"无此站");
    EXPECT_TRUE(network.state.View1().empty());
    EXPECT_EQ(
        network.observer.messages,
        (std::vector<std::u16string>{
            u"查不到换乘的站点，请输入南方大厦附近的另一个站点试试,芳村,爱群大厦,北京路,西门"}));
    // A start that is no whole stop name has no neighbours.
    network.transfer(u"南方", u"无此站");
    EXPECT_EQ(network.state.lastMessage(), u"查不到换乘的站点，请输入南方附近的另一个站点试试");
    network.transfer(u"无此站", u"天河城");
    EXPECT_EQ(network.state.lastMessage(), u"查不到换乘的站点，请输入无此站附近的另一个站点试试");
}

TEST_F(TransferTest, DirectSearchLeavesTheEarlierStartLinesToFindlab) {
    network.transfer(u"南方大厦", u"无此站");
    network.transfer(u"爱群大厦", u"天河城");
    EXPECT_EQ(Fixture::texts(network.state.lisFind1()), (std::vector<std::u16string>{u"1", u"3"}));
    EXPECT_EQ(Fixture::texts(network.state.lisLab()),
              (std::vector<std::u16string>{u"南方大厦", u"靖海路", u"北京路"}));
    EXPECT_EQ(network.state.messageCount(), 1u);
}

// Box texts before the click, the texts expected afterwards, and the observer events the click
// alone should produce.
struct SilentCase {
    std::u16string start;
    std::u16string destination;
    std::u16string startAfter;
    std::u16string destinationAfter;
    std::vector<std::string> events;
};
void PrintTo(const SilentCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.start) << " to " << kavento::test::caseText(c.destination);
}

class SilentTest : public TransferTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentTest, InitialOrEmptyTextsEndTheSearchSilently) {
    network.state.setEditTextByUser(StopBox::cmbStation, u"芳村");
    network.engine->cmdStation_Click();
    network.state.setEditTextByUser(StopBox::cmbStart, GetParam().start);
    network.state.setEditTextByUser(StopBox::cmbStop, GetParam().destination);
    network.observer.events.clear();
    network.engine->cmdPass_Click();
    EXPECT_EQ(network.state.box(StopBox::cmbStart).text, GetParam().startAfter);
    EXPECT_EQ(network.state.box(StopBox::cmbStop).text, GetParam().destinationAfter);
    EXPECT_EQ(network.observer.events, GetParam().events);
    EXPECT_EQ(network.rowTexts(), (std::vector<std::u16string>{u"1"}));
    EXPECT_EQ(network.state.messageCount(), 0u);
}

// An emptied box lists every name and the three empty entries of a stop list loaded as the
// built-in one is.
const std::string kAllEntries = std::to_string(kNames.size() + data::kBuiltinEmptyEntries);

// A box still holding its initial text, 起点 or 终点, is emptied and re-lists every entry. A box
// already empty produces no events.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentTest,
    ::testing::Values(
        SilentCase{u"起点",
                   u"终点",
                   u"",
                   u"",
                   {"text 0", "entries 0 " + kAllEntries, "text 1", "entries 1 " + kAllEntries}},
        SilentCase{u"起点", u"天河城", u"", u"天河城", {"text 0", "entries 0 " + kAllEntries}},
        SilentCase{u"芳村", u"终点", u"芳村", u"", {"text 1", "entries 1 " + kAllEntries}},
        SilentCase{u"芳村", u"", u"芳村", u"", {}}, SilentCase{u"", u"芳村", u"", u"芳村", {}},
        // Only the exact initial text is special.
        SilentCase{u"起点 ", u"", u"起点 ", u"", {}}));

TEST_F(TransferTest, FindstabTakesTheLastStopContainingEachText) {
    Fixture f({u"1>甲>南方>乙>南方北>换>", u"2>换>丁>换乘站>终>", u"3>换>"});
    f.state.setEditTextByUser(StopBox::cmbStart, u"南方");
    f.state.setEditTextByUser(StopBox::cmbStop, u"终");
    // Start at stop 4 (南方北), change at 5; change at 3 (换乘站), destination 4.
    EXPECT_EQ(f.engine->findstab(u"换", 1, 2), 2);
    // A text met only across a separator counts as position 0.
    f.state.setEditTextByUser(StopBox::cmbStart, u"甲>南方");
    EXPECT_EQ(f.engine->findstab(u"换", 1, 2), 5 + 1);
    // A line number outside the table reads as an empty line.
    EXPECT_EQ(f.engine->findstab(u"换", 1, 4000), 5 + 0);
}

// Stops are numbered from 1 and 0 means not found. Every stop contains the empty text, so the last
// stop, 3, is returned; an empty sequence has none and gives 0.
TEST(LastStopContainingTest, NumbersTheLastStopHoldingTheText) {
    EXPECT_EQ(lastStopContaining(u"甲>南方>乙>南方北>", u"南方"), 4);
    EXPECT_EQ(lastStopContaining(u"甲>南方>乙>", u"甲"), 1);
    EXPECT_EQ(lastStopContaining(u"甲>南方>乙>", u""), 3);
    EXPECT_EQ(lastStopContaining(u"甲>南方>乙>", u"丙"), 0);
    EXPECT_EQ(lastStopContaining(u"甲>南方>乙>", u"甲>南"), 0);
    // Text after the last separator is no stop.
    EXPECT_EQ(lastStopContaining(u"甲>乙", u"乙"), 0);
    EXPECT_EQ(lastStopContaining(u"", u""), 0);
}

// Surrounding blanks are allowed. Up to nine digits are read; ten or more, any non-digit, or an
// empty item give 0.
TEST(LineNumberOfTest, ReadsDecimalItemsOnly) {
    EXPECT_EQ(lineNumberOf(u"17"), 17);
    EXPECT_EQ(lineNumberOf(u" 17 "), 17);
    EXPECT_EQ(lineNumberOf(u"400"), 400);
    EXPECT_EQ(lineNumberOf(u"401"), 401);
    EXPECT_EQ(lineNumberOf(u"999999999"), 999999999);
    EXPECT_EQ(lineNumberOf(u"1000000000"), 0);
    EXPECT_EQ(lineNumberOf(u"99999999999999999999"), 0);
    EXPECT_EQ(lineNumberOf(u"1a"), 0);
    EXPECT_EQ(lineNumberOf(u""), 0);
}

// 40 records make 120 rows. Record 39 is odd, so it uses "12", and its hint sits at row 117 with
// its line rows at 118 and 119. The line name is the row text before its first '>', here 2夜.
TEST(TransferReportTest, ShowsEveryRecordAsThreeRows) {
    Fixture f({u"1>甲>乙>", u"2夜>丙>丁>"});
    for (int r = 0; r < 40; ++r) {
        f.state.lisRecord().appendSlot().assign(std::u16string(r % 2 == 0 ? u"7" : u"12") +
                                                u",1,2,换乘站,");
    }
    f.engine->addbut2();
    ASSERT_EQ(f.state.View1().size(), 120u);
    EXPECT_EQ(f.state.View1()[117].subItem, u"搭 1线车到“换乘站”站转 2夜线车----共经过12个站");
    EXPECT_EQ(f.state.View1()[118].text, u"1");
    EXPECT_EQ(f.state.View1()[119].text, u"2夜");
    EXPECT_EQ(f.state.View1()[119].subItem, u"丙>丁>");
    // The report neither empties lisRecord nor checks anything.
    EXPECT_EQ(f.state.lisRecord().size(), 40u);
}

TEST(TransferReportTest, MalformedRecordsGiveEmptyFieldsNotACrash) {
    Fixture f({u"1>甲>"});
    f.state.lisRecord().appendSlot().assign(u"x,9999,");
    f.state.lisRecord().appendSlot().assign(u"");
    f.engine->addbut2();
    ASSERT_EQ(f.state.View1().size(), 6u);
    EXPECT_EQ(f.state.View1()[0].subItem, u"搭 线车到“”站转 线车----共经过x个站");
}

TEST(BusySearchTest, ScansEveryStartLineAndReportsEveryRecord) {
    // 200 start lines, 60 destination lines, all meeting at 换: 12000 records, more than 16 bits
    // of findcount hold once counted three times.
    std::vector<std::u16string> rows(200, u"S>甲>换>");
    rows.insert(rows.end(), 60, u"D>换>乙>");
    Fixture f(rows);
    f.transfer(u"甲", u"乙");
    EXPECT_EQ(f.state.lisFind1().size(), 200u);
    EXPECT_EQ(f.state.lisRecord().size(), 12000u);
    EXPECT_EQ(f.state.findcount, 36000);
    ASSERT_EQ(f.state.View1().size(), 36000u);
    EXPECT_EQ(f.state.lisRecord()[11999], u"2,200,260,换,");
    EXPECT_EQ(f.state.View1()[35997].subItem, u"搭 S线车到“换”站转 D线车----共经过2个站");
    EXPECT_EQ(f.state.messageCount(), 0u);
}

TEST(BusySearchTest, OneStopMayConnectToALongerNameOnly) {
    Fixture f({u"1>东圃>甲>", u"2>东圃镇>乙>"});
    f.transfer(u"甲", u"乙");
    EXPECT_EQ(Fixture::texts(f.state.lisRecord()), (std::vector<std::u16string>{u"2,1,2,东圃,"}));
}

} // namespace
} // namespace kavento::query::testing
