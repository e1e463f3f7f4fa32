// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include <gtest/gtest.h>
#include <ostream>

#include "tests/support/case_text.h"
#include <string>
#include <vector>

namespace kavento::query::testing {
namespace {

// Each row is "name>stops". 84路A comes before 84, so "84" picks row 3. Two lines are named 31. 夜
// is only a stop, never a name start. 523A covers case folding, and 213 is the last row (10).
const std::vector<std::u16string> kRows = {
    u"1>甲站>乙站>",  u"8>丙站>丁站>",       u"80>戊站>己站>",        u"84路A>庚站>辛站>",
    u"84>壬站>癸站>", u"523A>子站>丑站>",    u"31>寅站>卯站>",        u"31>夜>辰站>",
    u"19>巳站>午站>", u"旅游1线>未站>申站>", u"213>岑村>苗圃>幼儿园>"};

class LineLookupTest : public ::testing::Test {
protected:
    // addDate fills View1 with the line list before each test, so lookups start from it.
    LineLookupTest()
        : network(kRows) {
        network.engine->addDate();
    }
    // Types the text as the user would, then clicks, so the lookup reads the box's text.
    void lookUp(std::u16string_view text) {
        network.state.setTxtLineByUser(text);
        network.engine->cmdLine_Click();
    }
    Fixture network;
};

struct FoundCase {
    std::u16string text;
    int row;
};
void PrintTo(const FoundCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.text) << " selects row " << c.row;
}

class LineFoundTest : public LineLookupTest, public ::testing::WithParamInterface<FoundCase> {};

// The tooltip expected is the row's text after its first ">". For row 0 that is 甲站>乙站>.
TEST_P(LineFoundTest, SelectsTheFirstRowWhoseNameStartsWithTheText) {
    lookUp(GetParam().text);
    const int row = GetParam().row;
    EXPECT_EQ(network.state.view1SelectedRow(), row);
    EXPECT_EQ(network.state.view1ToolTip(),
              kRows[static_cast<std::size_t>(row)].substr(
                  kRows[static_cast<std::size_t>(row)].find(u'>') + 1));
    EXPECT_EQ(network.state.messageCount(), 0u);
}

// "8" selects row 1, not 80 at row 2, because the first name in list order wins. "84" gets 84路A at
// row 3 before 84 at row 4. "523a" is folded to match 523A, and " 19 " has its spaces trimmed.
INSTANTIATE_TEST_SUITE_P(Cases, LineFoundTest,
                         ::testing::Values(FoundCase{u"1", 0}, FoundCase{u"8", 1},
                                           FoundCase{u"80", 2}, FoundCase{u"84", 3},
                                           FoundCase{u"84路", 3}, FoundCase{u"523", 5},
                                           FoundCase{u"523a", 5}, FoundCase{u"31", 6},
                                           FoundCase{u" 19 ", 8}, FoundCase{u"旅游", 9},
                                           FoundCase{u"  213", 10}));

struct MessageCase {
    std::u16string text;
    std::u16string_view message;
};
void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.text) << " says " << kavento::test::caseText(c.message);
}

class LineMessageTest : public LineLookupTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(LineMessageTest, ShowsTheMessageAndKeepsTheToolTip) {
    lookUp(u"1");
    lookUp(GetParam().text);
    EXPECT_EQ(network.observer.messages,
              (std::vector<std::u16string>{std::u16string(GetParam().message)}));
    EXPECT_EQ(network.state.view1ToolTip(), u"甲站>乙站>");
    EXPECT_EQ(network.state.view1SelectedRow(), -1);
    EXPECT_EQ(network.state.View1().size(), static_cast<std::size_t>(network.table->lineCount()));
}

// An empty text and one of spaces only both trim to nothing. 999, 夜 (a stop, not a name), the
// full-width ８ and a 13-digit text match no name's start.
INSTANTIATE_TEST_SUITE_P(Cases, LineMessageTest,
                         ::testing::Values(MessageCase{u"", kNoLineNumberMessage},
                                           MessageCase{u"   ", kNoLineNumberMessage},
                                           // Only U+0020 is trimmed; case folding is for A-Z only.
                                           MessageCase{u"\u300019", kLineNotFoundMessage},
                                           MessageCase{u"\t19", kLineNotFoundMessage},
                                           MessageCase{u"999", kLineNotFoundMessage},
                                           MessageCase{u"夜", kLineNotFoundMessage},
                                           MessageCase{u"８", kLineNotFoundMessage},
                                           MessageCase{u"1234567890123", kLineNotFoundMessage}));

// The station lookup narrows View1 to the one line through 岑村. The lookup then refills the whole
// list before selecting row 10.
TEST_F(LineLookupTest, RestoresTheLineListFirstAndAsksForScrollSelectFocus) {
    network.state.setEditTextByUser(StopBox::cmbStation, u"岑村");
    network.engine->cmdStation_Click();
    ASSERT_EQ(network.state.View1().size(), 1u);
    network.observer.events.clear();
    lookUp(u"213");
    EXPECT_EQ(network.state.View1().size(), static_cast<std::size_t>(network.table->lineCount()));
    // The column headers made anew, one reset for the whole refill, then the requests in the
    // lookup's order.
    EXPECT_EQ(network.observer.events, (std::vector<std::string>{"columns", "reset", "scroll 10",
                                                                 "select 10", "focus", "tooltip"}));
    // The text box is left as typed.
    EXPECT_EQ(network.state.txtLine(), u"213");
}

// An observer that tells kept rows from a reset, as the window does.
class KeepingObserver final : public RecordingObserver {
public:
    // Logs "kept" where RecordingObserver logs nothing for this call.
    void view1RowsKept() override { events.push_back("kept"); }
};

TEST_F(LineLookupTest, ALookupAfterTheLineListKeepsItsRowsAndOneAfterAnotherListRebuildsThem) {
    KeepingObserver observer;
    // This local observer replaces the fixture's; the last line of the test puts the fixture's
    // back before this one is destroyed, so the state does not keep a pointer to it.
    network.state.setObserver(&observer);
    lookUp(u"213");
    EXPECT_EQ(observer.events, (std::vector<std::string>{"columns", "kept", "scroll 10",
                                                         "select 10", "focus", "tooltip"}));
    lookUp(u"1");
    EXPECT_EQ(network.state.view1SelectedRow(), 0);
    EXPECT_EQ(network.state.view1ToolTip(), u"甲站>乙站>");
    // A failed lookup leaves no row selected, as a refill would.
    network.state.setView1SelectionByUser(3);
    lookUp(u"999");
    EXPECT_EQ(network.state.view1SelectedRow(), -1);

    // Another list in between: the line list is made again, all of it.
    network.state.setEditTextByUser(StopBox::cmbStation, u"岑村");
    network.engine->cmdStation_Click();
    observer.events.clear();
    lookUp(u"31");
    EXPECT_EQ(observer.events, (std::vector<std::string>{"columns", "reset", "scroll 6", "select 6",
                                                         "focus", "tooltip"}));
    const ResultList& rows = network.state.View1();
    ASSERT_EQ(rows.size(), kRows.size());
    // Each rebuilt row, rejoined as text ">" subItem, gives back its source row, so the rebuild
    // keeps the rows' order and content.
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(rows[r].text + u">" + rows[r].subItem, kRows[r]) << r;
    network.state.setObserver(&network.observer);
}

// Calling addDate twice still leaves one row per line, so each call refills the list instead of
// appending. Row 7 is the second 31, the one starting at 夜.
TEST_F(LineLookupTest, AddDateListsEveryLineWithItsToolTipTwice) {
    network.engine->addDate();
    network.engine->addDate();
    const ResultList& rows = network.state.View1();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(network.table->lineCount()));
    EXPECT_EQ(rows[7].text, u"31");
    EXPECT_EQ(rows[7].subItem, u"夜>辰站>");
    EXPECT_TRUE(rows[7].hasSubItemToolTip);
    EXPECT_EQ(rows[7].subItemToolTip, u"夜>辰站>");
    EXPECT_EQ(rows[0].kind, RowKind::line);
    // One row per line of the network, however few.
    EXPECT_EQ(rows.size(), 11u);
}

// Clicking sets the tooltip from the selected row's stops.
TEST_F(LineLookupTest, ClickSetsTheToolTipFromTheSelectedRow) {
    network.state.setView1SelectionByUser(10);
    network.engine->View1_Click();
    EXPECT_EQ(network.state.view1ToolTip(), u"岑村>苗圃>幼儿园>");
    // No selection: the tooltip stays.
    network.state.setView1SelectionByUser(-1);
    network.engine->View1_Click();
    EXPECT_EQ(network.state.view1ToolTip(), u"岑村>苗圃>幼儿园>");
    // Clicking into an empty list leaves it too.
    network.state.setEditTextByUser(StopBox::cmbStation, u"无");
    network.engine->cmdStation_Click();
    // Selecting row 0 of an empty list leaves no selection, so the click that follows has nothing
    // to read.
    network.state.setView1SelectionByUser(0);
    EXPECT_EQ(network.state.view1SelectedRow(), -1);
    network.engine->View1_Click();
    EXPECT_EQ(network.state.view1ToolTip(), u"岑村>苗圃>幼儿园>");
}

} // namespace
} // namespace kavento::query::testing
