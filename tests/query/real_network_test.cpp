// SPDX-License-Identifier: GPL-3.0-or-later
// The examples quoted for the built-in network, on the built-in network.
#include "data/network.h"
#include "query/form_state.h"
#include "query/query_engine.h"
#include "tests/support/reference_search.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

#include "tests/support/case_text.h"
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kavento::query {
namespace {

// The built-in network is loaded once for the whole suite into a static pointer shared by every
// test. Each test gets its own FormState and engine, with the line list already filled by addDate.
class RealNetworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        table = new data::Network();
        data::loadroutes(*table);
    }
    static void TearDownTestSuite() {
        delete table;
        table = nullptr;
    }

    // engine holds a reference to *table, so the table must be loaded before any fixture is built.
    // SetUpTestSuite runs first and guarantees this.
    RealNetworkTest()
        : engine(*table, state) {
        engine.addDate();
    }

    std::vector<std::u16string> rowTexts() const {
        std::vector<std::u16string> out;
        for (const ResultRow& row : state.View1()) {
            out.push_back(row.text);
        }
        return out;
    }
    // Sets the station box from code, which runs its handler, then clicks, and returns the names
    // of the lines listed.
    std::vector<std::u16string> lookUp(std::u16string_view text) {
        engine.setStopBoxText(StopBox::cmbStation, text);
        engine.cmdStation_Click();
        return rowTexts();
    }
    // Fills lisFind1 with chosen line numbers in decimal, so findlab can be called on these start
    // lines without running a transfer search first.
    void setStartLines(const std::vector<int>& lines) {
        state.lisFind1().clear();
        for (const int line : lines) {
            // The digits are ASCII, so assigning them one by one gives the same number as UTF-16
            // text.
            const std::string digits = std::to_string(line);
            state.lisFind1().appendSlot().assign(digits.begin(), digits.end());
        }
    }
    // Line numbers start at 1, and linestops is indexed by line number. The plain find is the
    // reading the engine's lookups are checked against.
    static std::vector<int> linesContaining(std::u16string_view text) {
        std::vector<int> lines;
        for (int i = 1; i <= data::kLineCount; ++i) {
            if (table->linestops[static_cast<std::size_t>(i)].find(text) != std::u16string::npos) {
                lines.push_back(i);
            }
        }
        return lines;
    }

    static data::Network* table;
    FormState state;
    QueryEngine engine;
};

data::Network* RealNetworkTest::table = nullptr;

struct LineCase {
    std::u16string text;
    // 0 means the lookup must fail.
    int line; // 0: not found
};
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.text) << " finds ";
    if (c.line == 0)
        *out << "no line";
    else
        *out << "line " << c.line;
}

class RealLineLookupTest : public RealNetworkTest,
                           public ::testing::WithParamInterface<LineCase> {};

TEST_P(RealLineLookupTest, SelectsTheQuotedLine) {
    state.setTxtLineByUser(GetParam().text);
    engine.cmdLine_Click();
    if (GetParam().line == 0) {
        EXPECT_EQ(state.lastMessage(), kLineNotFoundMessage);
        EXPECT_EQ(state.view1SelectedRow(), -1);
        return;
    }
    EXPECT_EQ(state.messageCount(), 0u);
    EXPECT_EQ(state.view1SelectedRow(), GetParam().line - 1);
    EXPECT_EQ(state.view1ToolTip(), table->linestops[static_cast<std::size_t>(GetParam().line)]);
}

// "523a" finds the same line as "523", and " 19 " is trimmed. The ideographic space before 19 is
// not trimmed, so that text finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealLineLookupTest,
    ::testing::Values(LineCase{u"1", 1}, LineCase{u"8", 12}, LineCase{u"84", 86},
                      LineCase{u"276", 223}, LineCase{u"523", 266}, LineCase{u"528", 270},
                      LineCase{u"275", 221}, LineCase{u"862", 313}, LineCase{u"523a", 266},
                      LineCase{u"31", 39}, LineCase{u" 19 ", 26}, LineCase{u"\u300019", 0},
                      LineCase{u"旅游", 320}, LineCase{u"999", 0}, LineCase{u"夜", 0}));

TEST_F(RealNetworkTest, LineListAndClick) {
    ASSERT_EQ(state.View1().size(), 321u);
    EXPECT_EQ(state.View1()[0].text, u"1");
    EXPECT_EQ(state.View1()[2].text, u"2夜");
    EXPECT_EQ(state.View1()[320].text, u"旅游2线");
    EXPECT_EQ(state.View1()[38].text, u"31");
    EXPECT_EQ(state.View1()[39].text, u"31");
    EXPECT_EQ(
        state.View1()[0].subItem,
        u"芳村花园小区总站>芳村客运站>汾水口（浣花路）>汾水>茶漖北>芳村合兴苑>花地湾>芳村隧道口>"
        u"六二三路>南方大厦>爱群大厦>靖海路>南关>北京南>文德路>农讲所>大东门>烈士陵园>"
        u"中山医科大学>东山总站>");
    state.setView1SelectionByUser(163);
    engine.View1_Click();
    EXPECT_EQ(state.view1ToolTip(), u"岑村教练场总站>岑村>苗圃>岑村桥>幼儿园>五山镇>华工大总站>");
}

TEST_F(RealNetworkTest, StopLookupCounts) {
    EXPECT_EQ(lookUp(u"天河").size(), 92u);
    EXPECT_EQ(lookUp(u"天河南").size(), 9u);
    const std::vector<std::u16string> across = lookUp(u"岗顶>师大暨大");
    EXPECT_EQ(across.size(), 5u);
    for (const std::u16string_view name : {u"18", u"33", u"298"}) {
        EXPECT_NE(std::find(across.begin(), across.end(), name), across.end()) << "line missing";
    }
    // An empty text lists every line.
    EXPECT_EQ(lookUp(u"").size(), 321u);
    // A long text: the whole sequence of line 1 and a piece of it past its sixteenth character.
    for (const std::u16string& text : {table->linestops[1], table->linestops[1].substr(20, 30)}) {
        std::vector<std::u16string> expected;
        for (const int line : linesContaining(text)) {
            expected.push_back(table->linename[static_cast<std::size_t>(line)]);
        }
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(lookUp(text), expected);
    }
    // A trailing space is not trimmed for a stop lookup, so the text matches nothing.
    EXPECT_TRUE(lookUp(u"岗顶 ").empty());
}

TEST_F(RealNetworkTest, NeighboursOfTheQuotedStops) {
    const std::vector<int> lines = linesContaining(u"天河北路");
    ASSERT_EQ(lines.size(), 20u);
    // The start lines are set by hand to the 20 lines through 天河北路. findlab then lists that stop's
    // neighbours on them; the partial name 天河北 yields none on the same lines.
    setStartLines(lines);
    engine.findlab(u"天河北路");
    EXPECT_EQ(
        std::vector<std::u16string>(state.lisLab().begin(), state.lisLab().end()),
        (std::vector<std::u16string>{u"天寿路", u"林和中路", u"天河东路", u"体育中心东门",
                                     u"时代广场", u"天润路", u"天河路口", u"龙口西", u"林和西路"}));
    engine.findlab(u"天河北");
    EXPECT_TRUE(state.lisLab().empty());
    setStartLines({268});
    engine.findlab(u"龙归永兴村总站");
    EXPECT_EQ(std::vector<std::u16string>(state.lisLab().begin(), state.lisLab().end()),
              (std::vector<std::u16string>{u"荷塘北", u"龙归路口"}));
}

TEST_F(RealNetworkTest, TransferFromNanfangToTianhecheng) {
    engine.setStopBoxText(StopBox::cmbStart, u"南方大厦");
    engine.setStopBoxText(StopBox::cmbStop, u"天河城");
    engine.cmdPass_Click();
    ASSERT_FALSE(state.lisRecord().empty());
    EXPECT_EQ(state.lisRecord()[0], u"13,1,225,爱群大厦,");
    ASSERT_GE(state.View1().size(), 3u);
    // Each record fills three rows: the 提示 sentence, then the first line and the second line. This
    // makes View1 three times as long as lisRecord.
    EXPECT_EQ(state.View1()[0].text, u"提示");
    EXPECT_EQ(state.View1()[0].subItem, u"搭 1线车到“爱群大厦”站转 277线车----共经过13个站");
    EXPECT_EQ(state.View1()[1].text, u"1");
    EXPECT_EQ(state.View1()[2].text, u"277");
    EXPECT_EQ(state.View1().size(), 3 * state.lisRecord().size());
    EXPECT_EQ(state.messageCount(), 0u);
}

// Seed 7 makes the texts and pairs the same on every run. Direct answers are compared by line
// names. Transfer answers are compared by their records, then by midstops, then by the neighbours
// findlab leaves.
TEST_F(RealNetworkTest, TransferSearchAgreesWithAPlainReadingOfItsRules) {
    std::vector<std::u16string> texts = {u"医院", u"新村",   u"村", u"总",    u"医",
                                         u"路口", u"天河城", u">",  u"大道>", u"花园"};
    std::mt19937 random(7);
    for (int k = 0; k < 60; ++k) {
        const std::u16string& name =
            table->stationlist[static_cast<std::size_t>(random() % data::kStationCount)];
        texts.push_back(name);
        texts.push_back(name.substr(random() % name.size()));
    }
    int directSearches = 0;
    int transferSearches = 0;
    for (int round = 0; round < 300; ++round) {
        const std::u16string& start = texts[random() % texts.size()];
        const std::u16string& destination = texts[random() % texts.size()];
        engine.setStopBoxText(StopBox::cmbStart, start);
        engine.setStopBoxText(StopBox::cmbStop, destination);
        engine.cmdPass_Click();
        const test::ReferenceSearch expected = test::referenceSearch(*table, start, destination);
        const std::vector<std::u16string> records(state.lisRecord().begin(),
                                                  state.lisRecord().end());
        if (!expected.direct.empty()) {
            std::vector<std::u16string> names;
            for (const int line : expected.direct) {
                names.push_back(table->linename[static_cast<std::size_t>(line)]);
            }
            ASSERT_EQ(rowTexts(), names)
                << ::testing::PrintToString(start) << " " << ::testing::PrintToString(destination);
            ASSERT_TRUE(records.empty());
            ++directSearches;
        } else {
            transferSearches += records.empty() ? 0 : 1;
            ASSERT_EQ(records, expected.records)
                << ::testing::PrintToString(start) << " " << ::testing::PrintToString(destination);
            ASSERT_EQ(state.View1().size(), 3 * records.size());
            // midstops: each start line's stops as scanned, up to the first that connects (the
            // stop its records name; a record is "n,A,B,S,").
            for (std::size_t k = 1; k <= state.lisFind1().size(); ++k) {
                const std::u16string& line = state.lisFind1()[k - 1];
                const std::vector<std::u16string_view> stops = test::referenceStops(
                    table->linestops[std::stoul(std::string(line.begin(), line.end()))]);
                std::size_t scanned = stops.size();
                for (const std::u16string_view record : records) {
                    // For "13,1,225,爱群大厦,", a, b and c point just past the first, second and third
                    // commas. substr(a, b-a-1) gives "1" and the stop runs from c to the last
                    // comma. The stop runs to the last comma rather than the next one, because a
                    // stop name may hold commas.
                    const std::size_t a = record.find(u',') + 1;
                    const std::size_t b = record.find(u',', a) + 1;
                    const std::size_t c = record.find(u',', b) + 1;
                    if (record.substr(a, b - a - 1) == line) {
                        const std::u16string_view stop = record.substr(c, record.size() - c - 1);
                        // Everything up to and including the change stop of the first record for
                        // this line counts as scanned. With no record for the line, all of its
                        // stops count.
                        scanned = static_cast<std::size_t>(
                                      std::find(stops.begin(), stops.end(), stop) - stops.begin()) +
                                  1;
                        break;
                    }
                }
                ASSERT_LE(scanned, stops.size());
                ASSERT_GT(state.midstops().size(), k);
                for (std::size_t j = 0; j < scanned; ++j) {
                    ASSERT_EQ(state.midstops()[k][j], stops[j]) << "row " << k << " column " << j;
                }
            }
        }
        // The neighbours the search left to be found on reading are those findlab finds now.
        const std::vector<std::u16string> neighbours(state.lisLab().begin(), state.lisLab().end());
        // findlab(start) must leave the same lisLab that the search itself left.
        engine.findlab(start);
        ASSERT_EQ(neighbours,
                  std::vector<std::u16string>(state.lisLab().begin(), state.lisLab().end()));
    }
    // Both kinds of answer were compared, not only empty ones.
    EXPECT_GT(directSearches, 30);
    EXPECT_GT(transferSearches, 30);
}

// Every line's sequence holds ">", so each line is a direct answer for both texts, and findcount
// equals the 321 rows.
TEST_F(RealNetworkTest, SeparatorAsBothTextsListsEveryLine) {
    engine.setStopBoxText(StopBox::cmbStart, u">");
    engine.setStopBoxText(StopBox::cmbStop, u">");
    engine.cmdPass_Click();
    EXPECT_EQ(state.View1().size(), 321u);
    EXPECT_EQ(state.findcount, 321);
}

// 医院 has 152 start lines, so a search from it must scan all of them.
TEST_F(RealNetworkTest, BusyStartTextsScanEveryStartLine) {
    EXPECT_EQ(linesContaining(u"医院").size(), 152u);
    EXPECT_EQ(linesContaining(u"新村").size(), 120u);
    // The destination that gives 医院 the most connections: more than 100 start lines to scan
    // and more records than the report once held.
    engine.setStopBoxText(StopBox::cmbStart, u"医院");
    std::u16string busiest;
    std::size_t most = 0;
    for (int k = 0; k < data::kStationCount; ++k) {
        const std::u16string& name = table->stationlist[static_cast<std::size_t>(k)];
        // The destination is typed without its change handler running; cmdPass_Click reads the box
        // text directly.
        state.setEditTextByUser(StopBox::cmbStop, name);
        engine.cmdPass_Click();
        if (state.lisRecord().size() > most) {
            most = state.lisRecord().size();
            busiest = name;
        }
    }
    // The busiest destination must give more than 31 records. The search is then run again so its
    // state can be checked: three rows and three findcount per record, and no message.
    ASSERT_GT(most, 31u);
    state.setEditTextByUser(StopBox::cmbStop, busiest);
    engine.cmdPass_Click();
    EXPECT_EQ(state.lisFind1().size(), 152u);
    EXPECT_EQ(state.lisRecord().size(), most);
    EXPECT_EQ(state.View1().size(), 3 * most);
    EXPECT_EQ(state.findcount, static_cast<std::int64_t>(3 * most));
    EXPECT_EQ(state.messageCount(), 0u);
}

// "" and "*" give the 1514 names plus three empty slots. "?" drops those slots. No built-in name
// holds a character that "#" matches, and 六榕路 is not in the list.
TEST_F(RealNetworkTest, CompletionCounts) {
    const auto complete = [this](std::u16string_view text) {
        engine.setStopBoxText(StopBox::cmbStart, text);
        return state.box(StopBox::cmbStart).entries.size();
    };
    EXPECT_EQ(complete(u"天河"), 16u);
    EXPECT_EQ(complete(u""), 1517u);
    EXPECT_EQ(complete(u"*"), 1517u);
    EXPECT_EQ(complete(u"?"), 1514u);
    EXPECT_EQ(complete(u"#"), 0u);
    EXPECT_EQ(complete(u"六榕路"), 0u);
}

} // namespace
} // namespace kavento::query
