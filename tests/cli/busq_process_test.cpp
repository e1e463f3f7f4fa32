// SPDX-License-Identifier: GPL-3.0-or-later
#include "busq_runner.h"

#include "data/network.h"
#include "query/query_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kavento::cli::testing {
namespace {

// Counts the output lines with the given prefix. Used to pick rows out among a session's other
// lines.
std::size_t countPrefixed(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

// Help is a success: exit 0, text on stdout, nothing on stderr. The same holds for -h after
// another option.
TEST(BusqTest, HelpGoesToStandardOutput) {
    const BusqResult result = runBusq({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("usage: busq"), std::string::npos);
    EXPECT_NE(result.out.find("transfer START DEST"), std::string::npos);
    EXPECT_NE(result.out.find("click ROW"), std::string::npos);
    EXPECT_TRUE(result.err.empty());
    EXPECT_EQ(runBusq({"--tsv", "-h"}).status, 0);
}

// Each parameter is one complete argument list that busq must refuse.
class BadUsageTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadUsageTest, ExitsTwoWithTheUsageOnStandardError) {
    const BusqResult result = runBusq(GetParam());
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("usage: busq"), std::string::npos);
}

// The cases cover an unknown command, wrong argument counts, an unknown option, and click outside
// a session. They also cover --walk missing, negative, over 1000, not a number, in exponent form
// or empty, and an invalid UTF-8 command word.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadUsageTest,
    ::testing::Values(
        std::vector<std::string>{"bogus"}, std::vector<std::string>{"line"},
        std::vector<std::string>{"line", "1", "2"}, std::vector<std::string>{"transfer", "甲"},
        std::vector<std::string>{"lines", "x"}, std::vector<std::string>{"--json"},
        std::vector<std::string>{"--tsv", "stations", "x"}, std::vector<std::string>{"click", "1"},
        std::vector<std::string>{"--walk"}, std::vector<std::string>{"--walk", "-5", "lines"},
        std::vector<std::string>{"--walk=1001", "lines"},
        std::vector<std::string>{"--walk", "far", "lines"},
        std::vector<std::string>{"--walk=1e2", "lines"},
        std::vector<std::string>{"--walk=", "lines"}, std::vector<std::string>{"\xFF\xFE"}));

TEST(BusqTest, LinesListsEveryLineAsRows) {
    const std::vector<std::string> lines = runBusq({"--tsv", "lines"}).lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(data::kLineCount));
    EXPECT_TRUE(lines[0].starts_with("row\t1\t1\t1\t"));
    const std::vector<std::string> human = runBusq({"lines"}).lines();
    EXPECT_EQ(human.size(), static_cast<std::size_t>(data::kLineCount));
}

// Station rows are numbered from 0, and the last carries 1513.
TEST(BusqTest, StationsListsTheStopList) {
    const std::vector<std::string> lines = runBusq({"--tsv", "stations"}).lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(data::kStationCount));
    EXPECT_TRUE(lines[0].starts_with("station\t0\t"));
    EXPECT_TRUE(lines.back().starts_with("station\t1513\t"));
}

// The number is found despite the surrounding spaces. A hit gives a selected row with its row and
// name, then the tooltip; a miss gives the message alone.
TEST(BusqTest, LineLookupPrintsSelectionAndToolTipOrTheMessage) {
    const std::vector<std::string> found = runBusq({"--tsv", "line", " 1 "}).lines();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "selected\t1\t1");
    EXPECT_TRUE(found[1].starts_with("tooltip\t"));
    EXPECT_EQ(runBusq({"--tsv", "line", "999"}).out,
              "message\t查不到该线的站点，请输入另一个试试！\n");
    // An empty number gets its own message rather than the not-found one.
    EXPECT_EQ(runBusq({"--tsv", "line", ""}).out, "message\t请输入班线编号！\n");
    const BusqResult human = runBusq({"line", "999"});
    EXPECT_EQ(human.status, 0);
    EXPECT_EQ(human.out, "message   查不到该线的站点，请输入另一个试试！\n");
}

// An empty text completes to every entry, the empty entry last. "#" matches nothing: tsv then
// prints nothing, while the human format says "(no entries)" and shows an empty entry as
// "(empty)".
TEST(BusqTest, CompletionPrintsEveryEntryEmptyOnesIncluded) {
    const std::vector<std::string> all = runBusq({"--tsv", "complete", ""}).lines();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(query::kBuiltinCompletionEntries));
    EXPECT_EQ(all.back(), "entry\t");
    EXPECT_EQ(runBusq({"--tsv", "complete", "#"}).out, "");
    EXPECT_EQ(runBusq({"complete", "#"}).out, "(no entries)\n");
    const std::vector<std::string> human = runBusq({"complete", "*"}).lines();
    EXPECT_EQ(human.back(), "(empty)");
}

// An empty stop text matches every line, one row each; an unknown stop gives no rows.
TEST(BusqTest, StopLookupPrintsRowsInBothFormats) {
    const std::vector<std::string> all = runBusq({"--tsv", "stop", ""}).lines();
    EXPECT_EQ(all.size(), static_cast<std::size_t>(data::kLineCount));
    EXPECT_EQ(runBusq({"--tsv", "stop", "无此站名"}).out, "");
    EXPECT_EQ(runBusq({"stop", "无此站名"}).out, "(no rows)\n");
}

// The boxes' initial texts count as empty, so no search runs: tsv prints nothing and the human
// format prints a note.
TEST(BusqTest, TransferWithAnInitialTextSearchesNothing) {
    EXPECT_EQ(runBusq({"--tsv", "transfer", "起点", "终点"}).out, "");
    const BusqResult human = runBusq({"transfer", "起点", "天河"});
    EXPECT_EQ(human.status, 0);
    EXPECT_NE(human.out.find("(no search"), std::string::npos);
}

// With no nearby stops, the message ends with the start's name and no list follows it; no rows are
// printed.
TEST(BusqTest, NothingFoundIsTheMessageAlone) {
    const BusqResult result = runBusq({"--tsv", "transfer", "无此站名", "天河"});
    EXPECT_EQ(result.out, "message\t查不到换乘的站点，请输入无此站名附近的另一个站点试试\n");
}

// Tab, backslash, newline, \x01 and U+009B (bytes C2 9B) are escaped, the last as \x9b. DEL stays
// escaped in the human format too.
TEST(BusqTest, AwkwardTextsGetAnAnswer) {
    // Control characters are escaped in both formats; invalid UTF-8 is read as U+FFFD.
    EXPECT_EQ(runBusq({"--tsv", "transfer", "a\tb\\\n\x01\xc2\x9b", "天河"}).out,
              "message\t查不到换乘的站点，请输入a\\tb\\\\\\n\\x01\\x9b附近的另一个站点试试\n");
    EXPECT_EQ(runBusq({"transfer", "a\tb\x01\x7f", "天河"}).out,
              "message   查不到换乘的站点，请输入a\\tb\\x01\\x7f附近的另一个站点试试\n");
    // The surrogate's three bytes ED A0 80 each become one U+FFFD, as does the lone FF, giving
    // four replacement characters around the x.
    EXPECT_EQ(runBusq({"--tsv", "transfer", "\xED\xA0\x80x\xFF", "天河"}).out,
              "message\t查不到换乘的站点，请输入\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD"
              "附近的另一个站点试试\n");
    // A very long argument, with and without wildcards.
    // Linux takes up to 128 KiB in one argument.
    const std::string longText(120000, 'x');
    const BusqResult stop = runBusq({"--tsv", "stop", longText});
    EXPECT_EQ(stop.status, 0);
    EXPECT_EQ(stop.out, "");
    std::string stars;
    // 17000 copies of the 7-byte pattern make a 119000-byte wildcard text. The completion must
    // still finish with no match.
    for (int i = 0; i < 17000; ++i) {
        stars += "*[a-z]?";
    }
    const BusqResult complete = runBusq({"--tsv", "complete", stars});
    EXPECT_EQ(complete.status, 0);
    EXPECT_EQ(complete.out, "");
    const BusqResult line = runBusq({"--tsv", "line", longText});
    EXPECT_EQ(line.out, "message\t查不到该线的站点，请输入另一个试试！\n");
    const BusqResult transfer = runBusq({"--tsv", "transfer", longText, longText});
    EXPECT_EQ(transfer.status, 0);
    // The output is the message with an empty start plus all 120000 bytes of the start, so the
    // name is quoted in full.
    EXPECT_EQ(transfer.out.size(),
              std::string("message\t查不到换乘的站点，请输入附近的另一个站点试试\n").size() +
                  longText.size());
}

// Every connection gives three rows: the hint, then each of its two lines. That is why the row
// count must be a multiple of 3.
TEST(BusqTest, TransferFromNanfangToTianhecheng) {
    const std::vector<std::string> tsv =
        runBusq({"--tsv", "transfer", "南方大厦", "天河城"}).lines();
    ASSERT_GE(tsv.size(), 3u);
    EXPECT_EQ(tsv[0], "row\t提示\t1\t2\t搭 1线车到“爱群大厦”站转 277线车----共经过13个站");
    EXPECT_TRUE(tsv[1].starts_with("row\t1\t1\t1\t芳村花园小区总站>"));
    EXPECT_TRUE(tsv[2].starts_with("row\t277\t1\t1\t"));
    EXPECT_EQ(tsv.size() % 3, 0u);
    // For people: the first column padded by display width, two columns apart.
    const std::vector<std::string> human = runBusq({"transfer", "南方大厦", "天河城"}).lines();
    ASSERT_EQ(human.size(), tsv.size());
    EXPECT_EQ(human[0], "提示  搭 1线车到“爱群大厦”站转 277线车----共经过13个站");
    EXPECT_TRUE(human[1].starts_with("1     芳村花园小区总站>"));
    EXPECT_TRUE(human[2].starts_with("277   "));
}

// "523a" finds row 266, named 523A, and "84" finds row 86, named 84路A. The human format separates
// the fields by two spaces.
TEST(BusqTest, LineLookupOnTheBuiltInNetwork) {
    EXPECT_EQ(runBusq({"--tsv", "line", "523a"}).lines().at(0), "selected\t266\t523A");
    EXPECT_EQ(runBusq({"line", "84"}).lines().at(0), "selected  86  84路A");
    const std::vector<std::string> completed = runBusq({"--tsv", "complete", "天河"}).lines();
    EXPECT_EQ(completed.size(), 16u);
    EXPECT_EQ(countPrefixed(runBusq({"--tsv", "stop", "天河"}).lines(), "row\t"), 92u);
}

// Option parsing stops at the command word, so --help becomes the line text. "--" also ends the
// options, which lets "-1" through as a line number.
TEST(BusqTest, OptionsEndAtTheCommandWord) {
    const BusqResult result = runBusq({"--tsv", "line", "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "message\t查不到该线的站点，请输入另一个试试！\n");
    EXPECT_EQ(runBusq({"--tsv", "--", "line", "-1"}).out,
              "message\t查不到该线的站点，请输入另一个试试！\n");
}

TEST(BusqSessionTest, KeepsStateBetweenCommands) {
    // The initial start text empties the box; the box then completes to every name.
    const BusqResult result = runBusq({"--tsv"}, "press\tpass\n"
                                                 "entries\tstart\n"
                                                 "pick\tstart\t无此站名\n"
                                                 "type\tstop\t无此站名二\n"
                                                 "press\tpass\n"
                                                 "line\t1\n"
                                                 "click\t3\n"
                                                 "click\t0\n"
                                                 "click\t99999\n"
                                                 "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.err.empty());
    const std::vector<std::string> lines = result.lines();
    // press pass: nothing; entries: the whole list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "end");
    EXPECT_EQ(countPrefixed(lines, "entry\t"),
              static_cast<std::size_t>(query::kBuiltinCompletionEntries));
    const std::vector<std::string> rest(lines.begin() + query::kBuiltinCompletionEntries + 2,
                                        lines.end());
    ASSERT_EQ(rest.size(), 14u);
    EXPECT_EQ(rest[0], "end"); // pick prints nothing
    EXPECT_EQ(rest[1], "end"); // type prints the (empty) list
    EXPECT_EQ(rest[2], "message\t查不到换乘的站点，请输入无此站名附近的另一个站点试试");
    EXPECT_EQ(rest[3], "end");
    EXPECT_EQ(rest[4], "selected\t1\t1");
    EXPECT_EQ(rest[6], "end");
    // Row 3 of the line list, then no selection and a row past the end: the tooltip stays.
    EXPECT_TRUE(rest[7].starts_with("tooltip\t"));
    EXPECT_NE(rest[7], rest[5]);
    EXPECT_EQ(rest[9], rest[7]);
    EXPECT_EQ(rest[11], rest[7]);
    EXPECT_EQ(rest[13], "end"); // the blank line
}

TEST(BusqSessionTest, RefusedCommandsAreAnsweredAndReported) {
    const BusqResult result = runBusq({}, "bogus\n"
                                          "line\n"
                                          "type\tnowhere\tx\n"
                                          "press\tnothing\n"
                                          "click\tone\n"
                                          "line\t\\q\n"
                                          "line\t1\r\n");
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> lines = result.lines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              std::vector<std::string>(6, "end"));
    EXPECT_EQ(lines[6], "selected  1  1");
    EXPECT_EQ(lines[8], "end");
    EXPECT_NE(result.err.find("line 1: unknown command 'bogus'"), std::string::npos);
    EXPECT_NE(result.err.find("line 6: bad escape"), std::string::npos);
}

// Session arguments are unescaped before the query and escaped again in the message, with hex
// written in lower case.
TEST(BusqSessionTest, EscapedArgumentsReachTheEngine) {
    const BusqResult result = runBusq({"--tsv"}, "transfer\ta\\tb\\\\c\\nd\\x1B\t天河\n");
    EXPECT_EQ(result.out,
              "message\t查不到换乘的站点，请输入a\\tb\\\\c\\nd\\x1b附近的另一个站点试试\nend\n");
    // A \x escape needs exactly two hex digits, and a one-digit escape is refused.
    EXPECT_EQ(runBusq({}, "line\t\\x1\n").status, 1); // two hex digits or nothing
}

TEST(BusqTest, MessagesQuoteTextsWithTheirControlCharactersEscaped) {
    // A terminal escape in a word, or a NUL inside a session line, reaches no terminal raw and
    // cuts no message short.
    const BusqResult command = runBusq({"\x1b]0;title\x07"});
    EXPECT_EQ(command.status, 2);
    EXPECT_NE(command.err.find("unknown command '\\x1b]0;title\\x07'"), std::string::npos)
        << command.err;
    const BusqResult option = runBusq({"--\x1b[2J"});
    EXPECT_NE(option.err.find("unknown option '--\\x1b[2J'"), std::string::npos) << option.err;
    const BusqResult walk = runBusq({"--walk", "9\x1b[2J", "lines"});
    EXPECT_NE(walk.err.find(", not '9\\x1b[2J'"), std::string::npos) << walk.err;
    // The length is given because the text holds a NUL, where constructing from the bare literal
    // would stop. The lone 9B byte is invalid UTF-8 and is quoted as U+FFFD.
    const BusqResult session = runBusq({}, std::string("bo\0gus\x9b\n"
                                                       "type\t\x1b[31m\tx\n"
                                                       "press\t\r\x7f\n"
                                                       "entries\t\\x07\n"
                                                       "line\t1\t\x1b\n",
                                                       52));
    EXPECT_EQ(session.status, 1);
    for (const char* expected : {
             "line 1: unknown command 'bo\\x00gus\xef\xbf\xbd'",
             "line 2: unknown box '\\x1b[31m' (start, stop, station, line)",
             "line 3: unknown button '\\r\\x7f'",
             "line 4: unknown box '\\x07'",
             "line 5: 'line' takes 1 argument, not 2",
         }) {
        EXPECT_NE(session.err.find(expected), std::string::npos) << expected << "\n" << session.err;
    }
    // No message may carry a raw ESC, BEL, DEL or NUL; each must appear only in escaped form.
    for (const std::string& text : {command.err, option.err, walk.err, session.err}) {
        EXPECT_EQ(text.find_first_of(std::string("\x1b\x07\x7f\0", 4)), std::string::npos) << text;
    }
}

} // namespace
} // namespace kavento::cli::testing
