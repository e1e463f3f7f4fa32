// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include <gtest/gtest.h>
#include <ostream>

#include "tests/support/case_text.h"
#include <string>
#include <vector>

namespace kavento::query::testing {
namespace {

// A stop list of exactly the built-in size: a few telling names, then fillers made of
// ideographs only (no digits, no wildcard characters).
std::vector<std::u16string> fullStopList() {
    // The first six names are the ones the cases look for. The names holding 天河, 岗, 北 or 天 serve
    // the substring and character-set cases, 站[A] serves the bracket cases, and 1号站 is the only
    // name with a digit, so "#" picks it alone.
    std::vector<std::u16string> names = {u"天河北路", u"天河城广场", u"岗顶",
                                         u"北天河",   u"站[A]",      u"1号站"};
    // The pool has 27 characters, so 填 plus any three of them gives up to 19683 fillers. None of
    // them holds 天, 河, 北, 岗, a digit or a bracket, so no pattern case below matches a filler.
    const std::u16string pool = u"甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥金木水火土";
    for (const char16_t a : pool) {
        for (const char16_t b : pool) {
            for (const char16_t c : pool) {
                // The check sits in the innermost loop, so the loops run on after the list is full
                // but add nothing more. This leaves the list at exactly data::kStationCount names.
                if (names.size() < static_cast<std::size_t>(data::kStationCount)) {
                    names.push_back(std::u16string(u"填") + a + b + c);
                }
            }
        }
    }
    return names;
}

// A one-line network whose stop list has exactly the built-in size. Loading it through the fixture
// makes the completion lists end in the three empty entries that WholeListTest counts.
class CompletionTest : public ::testing::Test {
protected:
    CompletionTest()
        : network({u"1>天河北路>岗顶>"}, fullStopList()) {}

    // Copies a box's current completion entries into plain strings, in the order the box holds
    // them, so they can be compared with EXPECT_EQ.
    std::vector<std::u16string> entries(StopBox box) const {
        return Fixture::texts(network.state.box(box).entries);
    }
    Fixture network;
};

// setEditTextByUser only changes the text; the entries come from the explicit cmbStart_Change
// call. The match is by containment, not by prefix: 北天河 holds 天河 in its middle and is listed, and
// the result keeps stop-list order.
TEST_F(CompletionTest, TypedTextListsEveryNameContainingIt) {
    network.state.setEditTextByUser(StopBox::cmbStart, u"天河");
    network.engine->cmbStart_Change();
    EXPECT_EQ(entries(StopBox::cmbStart),
              (std::vector<std::u16string>{u"天河北路", u"天河城广场", u"北天河"}));
    // The box keeps what the user typed.
    EXPECT_EQ(network.state.box(StopBox::cmbStart).text, u"天河");
}

// Each call is matched against the whole stop list, not against the previous result. After 天河北
// narrows the list to one name, 天 brings all three back.
TEST_F(CompletionTest, EachChangeIsAFreshScan) {
    network.engine->setStopBoxText(StopBox::cmbStop, u"天河");
    network.engine->setStopBoxText(StopBox::cmbStop, u"天河北");
    EXPECT_EQ(entries(StopBox::cmbStop), (std::vector<std::u16string>{u"天河北路"}));
    network.engine->setStopBoxText(StopBox::cmbStop, u"天");
    EXPECT_EQ(entries(StopBox::cmbStop),
              (std::vector<std::u16string>{u"天河北路", u"天河城广场", u"北天河"}));
    // A text with no match leaves an empty list, but the box still shows the text.
    network.engine->setStopBoxText(StopBox::cmbStop, u"无此站");
    EXPECT_TRUE(entries(StopBox::cmbStop).empty());
    EXPECT_EQ(network.state.box(StopBox::cmbStop).text, u"无此站");
}

// emptyEntries is how many empty strings are expected after the full stop list.
struct WholeListCase {
    std::u16string text;
    std::size_t emptyEntries;
};
void PrintTo(const WholeListCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.text) << " lists " << c.emptyEntries << " empty slots";
}

class WholeListTest : public CompletionTest, public ::testing::WithParamInterface<WholeListCase> {};

// resize pads the expected list with default-constructed, empty strings, matching the empty slots
// at the end of the box's entries.
TEST_P(WholeListTest, ListsAllNamesAndTheEmptySlotsThePatternAllows) {
    network.engine->setStopBoxText(StopBox::cmbStart, GetParam().text);
    const std::vector<std::u16string> got = entries(StopBox::cmbStart);
    std::vector<std::u16string> expected = fullStopList();
    expected.resize(expected.size() + GetParam().emptyEntries);
    EXPECT_EQ(got, expected);
}

// An empty text, any run of "*", and "[]" list every name plus the three empty slots. "?" needs
// exactly one character, so the empty slots drop out and the count of extra entries is 0.
INSTANTIATE_TEST_SUITE_P(Cases, WholeListTest,
                         ::testing::Values(WholeListCase{u"", 3}, WholeListCase{u"*", 3},
                                           WholeListCase{u"***", 3}, WholeListCase{u"?", 0},
                                           WholeListCase{u"[]", 3}));

struct PatternCase {
    std::u16string text;
    std::vector<std::u16string> names;
};
void PrintTo(const PatternCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.text) << " lists " << kavento::test::caseList(c.names);
}

class PatternCompletionTest : public CompletionTest,
                              public ::testing::WithParamInterface<PatternCase> {};

// These cases use the station box. The same completion serves all three boxes.
TEST_P(PatternCompletionTest, ListsTheMatchingNamesInStopListOrder) {
    network.engine->setStopBoxText(StopBox::cmbStation, GetParam().text);
    EXPECT_EQ(entries(StopBox::cmbStation), GetParam().names);
}

// For 河[!北], 河 must be followed by something other than 北. 天河北路 fails because 北 follows its 河, and
// 北天河 fails because nothing follows its 河, which leaves 天河城广场. In [[]A], the set [[] stands for a
// literal "[", so the pattern reads "[A]" and finds 站[A].
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternCompletionTest,
    ::testing::Values(PatternCase{u"#", {u"1号站"}}, PatternCase{u"?天", {u"北天河"}},
                      PatternCase{u"天*场", {u"天河城广场"}},
                      PatternCase{u"[岗北]", {u"天河北路", u"岗顶", u"北天河"}},
                      PatternCase{u"河[!北]", {u"天河城广场"}},
                      // Brackets taken literally when the text is no valid pattern.
                      PatternCase{u"[A", {u"站[A]"}}, PatternCase{u"[A]", {u"站[A]"}},
                      PatternCase{u"[B]", {}}, PatternCase{u"[[]A]", {u"站[A]"}},
                      PatternCase{u"A]", {u"站[A]"}}));

// Box numbers in the events are the StopBox values: 0 for cmbStart and, as the station test shows,
// 2 for cmbStation. Setting text from code reports the text first, then the new entries; 岗 matches
// only 岗顶, so the count is 1.
TEST_F(CompletionTest, TextSetByCodeRunsTheHandlerAtOnce) {
    network.engine->setStopBoxText(StopBox::cmbStart, u"岗");
    EXPECT_EQ(network.observer.events, (std::vector<std::string>{"text 0", "entries 0 1"}));
}

// A user edit raises no observer event and leaves the old entries (岗顶) in place. The change
// handler then replaces them with the three 天河 names, and it reports no "text" event, because the
// text came from the user.
TEST_F(CompletionTest, UserEditRunsNothingUntilTheHandler) {
    network.engine->setStopBoxText(StopBox::cmbStart, u"岗");
    network.observer.events.clear();
    network.state.setEditTextByUser(StopBox::cmbStart, u"天河");
    EXPECT_TRUE(network.observer.events.empty());
    EXPECT_EQ(entries(StopBox::cmbStart), (std::vector<std::u16string>{u"岗顶"}));
    network.engine->cmbStart_Change();
    EXPECT_EQ(network.observer.events, (std::vector<std::string>{"entries 0 3"}));
}

// Only the station box asks for a repaint, and it does so between its text and its entries.
TEST_F(CompletionTest, StationBoxRepaintsFirst) {
    network.engine->setStopBoxText(StopBox::cmbStation, u"岗");
    EXPECT_EQ(network.observer.events,
              (std::vector<std::string>{"text 2", "repaint 2", "entries 2 1"}));
    EXPECT_EQ(entries(StopBox::cmbStation), (std::vector<std::u16string>{u"岗顶"}));
    // The other boxes' lists are left alone.
    EXPECT_TRUE(entries(StopBox::cmbStart).empty());
}

// Even a two-name list loaded through the fixture's start-up load gets the three empty entries. So
// the empty slots come from the load path, not from the list's size.
TEST(CompletionSmallListTest, AStopListLoadedAsTheBuiltinOneEndsInThreeEmptyEntries) {
    Fixture network({u"1>甲>"}, {u"甲", u"乙"});
    network.engine->setStopBoxText(StopBox::cmbStart, u"");
    EXPECT_EQ(Fixture::texts(network.state.box(StopBox::cmbStart).entries),
              (std::vector<std::u16string>{u"甲", u"乙", u"", u"", u""}));
    // Only a pattern that matches the empty name lists them.
    network.engine->setStopBoxText(StopBox::cmbStart, u"?");
    EXPECT_EQ(Fixture::texts(network.state.box(StopBox::cmbStart).entries),
              (std::vector<std::u16string>{u"甲", u"乙"}));
}

// A network built with addLine and a directly assigned stationlist has no empty slots, even for
// "*".
TEST(CompletionSmallListTest, AnImportedStopListHasNoEmptyEntries) {
    data::Network imported;
    imported.addLine(u"1", u"甲>乙>");
    imported.stationlist = {u"甲", u"乙"};
    FormState state;
    QueryEngine engine(imported, state);
    engine.setStopBoxText(StopBox::cmbStart, u"*");
    EXPECT_EQ(Fixture::texts(state.box(StopBox::cmbStart).entries),
              (std::vector<std::u16string>{u"甲", u"乙"}));
}

// The names holding a text are found in one pass over the whole list: a text found across the
// end of one name and the start of the next, or only in the first of two occurrences' names,
// must be told apart; a list with a name that holds ">" is searched name by name.
TEST(CompletionSmallListTest, NamesAreFoundWholeInTheJoinedList) {
    data::Network imported;
    imported.addLine(u"1", u"甲>");
    // 北路天 followed by 河 lets 路天河 run across two neighbouring names, and 天河 followed by 河北 does the
    // same for 河>河 if the names are read with ">" between them. Both must find nothing.
    imported.stationlist = {u"天河", u"河北", u"北路天", u"河", u"天河北"};
    FormState state;
    QueryEngine engine(imported, state);
    const auto complete = [&](std::u16string_view text) {
        engine.setStopBoxText(StopBox::cmbStart, text);
        return Fixture::texts(state.box(StopBox::cmbStart).entries);
    };
    EXPECT_EQ(complete(u"河北"), (std::vector<std::u16string>{u"河北", u"天河北"}));
    EXPECT_EQ(complete(u"天河"), (std::vector<std::u16string>{u"天河", u"天河北"}));
    EXPECT_EQ(complete(u"河"), (std::vector<std::u16string>{u"天河", u"河北", u"河", u"天河北"}));
    EXPECT_TRUE(complete(u"路天河").empty());
    EXPECT_TRUE(complete(u">").empty());
    EXPECT_TRUE(complete(u"河>河").empty());
    // A fixed run of tokens is tried where its plain characters stand.
    EXPECT_EQ(complete(u"?河北"), (std::vector<std::u16string>{u"天河北"}));
    EXPECT_EQ(complete(u"天?"), (std::vector<std::u16string>{u"天河", u"天河北"}));

    // The network changed after the first engine was built, so a new engine and state are made for
    // the list that now holds a name with ">". Only that name matches ">", and it comes last for
    // 河, in stop-list order.
    imported.stationlist.push_back(u"天>河");
    FormState otherState;
    QueryEngine other(imported, otherState);
    other.setStopBoxText(StopBox::cmbStart, u">");
    EXPECT_EQ(Fixture::texts(otherState.box(StopBox::cmbStart).entries),
              (std::vector<std::u16string>{u"天>河"}));
    other.setStopBoxText(StopBox::cmbStart, u"河");
    EXPECT_EQ(Fixture::texts(otherState.box(StopBox::cmbStart).entries),
              (std::vector<std::u16string>{u"天河", u"河北", u"河", u"天河北", u"天>河"}));
}

} // namespace
} // namespace kavento::query::testing
