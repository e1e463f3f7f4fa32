// SPDX-License-Identifier: GPL-3.0-or-later
// The import of transit feeds: the rules that make lines, names and the stop list, the CSV they
// are written in, and the clear errors of bad feeds.

#include "data/csv_reader.h"
#include "data/feed_source.h"
#include "data/gtfs_import.h"
#include "tests/data/feed_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kavento::data {
namespace {

using test::FeedFiles;

// Entry 0 is left out, so the vector starts at the first line, the one places[1] describes.
std::vector<std::u16string> names(const Network& network) {
    return {network.linename.begin() + 1, network.linename.end()};
}
std::vector<std::u16string> sequences(const Network& network) {
    return {network.linestops.begin() + 1, network.linestops.end()};
}

// An import error is recorded as a non-fatal failure and an empty Network returned, so the test
// goes on and its comparisons fail too.
Network imported(const FeedFiles& files) {
    MemoryFeed feed(files);
    ImportResult result = importGtfs(feed);
    if (result.error) {
        ADD_FAILURE() << result.error->text();
        return {};
    }
    return std::move(*result.network);
}

TEST(GtfsImportTest, FollowsTheRulesOnTheSmallFeed) {
    // R1 gives three lines (directions 0, 1 and empty), R2's direction 7 one, R3 none, R4 one, R5
    // one. Names: " 1 " trimmed, R2's long name, R4's route_id for lack of both names, and R5's
    // quoted short name.
    const Network network = imported(test::smallFeed());
    // Route order, then direction 0, 1, other; a route without trips gives no line.
    EXPECT_EQ(names(network),
              (std::vector<std::u16string>{u"1", u"1", u"1", u"Harbour Loop", u"R4", u"夜 1"}));
    // A ">" inside a stop name becomes the full-width "＞" in these sequences. T1's rows sorted by
    // stop_sequence 1, 20, 30 give N, M, D. In R2, D and P share the name Dock>Pier, so P right
    // after D is dropped.
    EXPECT_EQ(sequences(network),
              (std::vector<std::u16string>{
                  // Direction 0: the trip with the most rows, its stops by stop_sequence.
                  u"North Gate>Market, \"Old\" Square>Dock＞Pier>",
                  // Direction 1: two trips tie on three rows; the first in trips.txt wins.
                  u"Dock＞Pier>Market, \"Old\" Square>North Gate>",
                  // An empty direction_id: the third line of the route.
                  u"North Gate>",
                  // A name repeated right after itself is dropped, not one met again later.
                  u"Dock＞Pier>Lake\nView>Dock＞Pier>",
                  u"Lake\nView>North Gate>",
                  u"North Gate>Dock＞Pier>",
              }));
    // Every distinct name once, in order of first appearance; no empty entries.
    EXPECT_EQ(network.stationlist,
              (std::vector<std::u16string>{u"North Gate", u"Market, \"Old\" Square", u"Dock＞Pier",
                                           u"Lake\nView"}));
    EXPECT_EQ(network.emptyEntries, 0);
    EXPECT_EQ(network.title, u"Harbour Transit");
    // Places and stop ids go with each stop of each line.
    ASSERT_EQ(network.places[1].size(), 3u);
    EXPECT_EQ(network.places[1][0].stopId, "N");
    EXPECT_DOUBLE_EQ(network.places[1][0].latitude, 51.5);
    EXPECT_DOUBLE_EQ(network.places[1][0].longitude, -0.25);
    // D's blank latitude and longitude leave its place unknown, but its stop id is still kept.
    EXPECT_FALSE(network.places[1][2].known()); // Dock>Pier has no coordinates
    EXPECT_EQ(network.places[1][2].stopId, "D");
}

// Even-numbered rows go first, then odd ones, so each trip's rows are split apart; the import must
// not rely on them being grouped.
TEST(GtfsImportTest, ScatteredStopTimesGiveTheSameNetwork) {
    FeedFiles files = test::smallFeed();
    // The same rows, each trip's rows spread over the file.
    std::vector<std::string> rows;
    std::string& text = files["stop_times.txt"];
    // The loop needs the text to end in a newline, as smallFeed's does; each row keeps its '\n'.
    const std::size_t header = text.find('\n') + 1;
    std::size_t at = header;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        rows.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    std::string shuffled = text.substr(0, header);
    for (std::size_t i = 0; i < rows.size(); i += 2) {
        shuffled += rows[i];
    }
    for (std::size_t i = 1; i < rows.size(); i += 2) {
        shuffled += rows[i];
    }
    const Network together = imported(test::smallFeed());
    text = shuffled;
    const Network scattered = imported(files);
    EXPECT_EQ(names(scattered), names(together));
    EXPECT_EQ(sequences(scattered), sequences(together));
    EXPECT_EQ(scattered.stationlist, together.stationlist);
}

// A feed whose files say they are far smaller than they are (a zip's stated sizes are the
// archive's word, nothing more): the reader's buffer, made to the stated size, grows.
class UnderstatedFeed final : public FeedSource {
public:
    // open is passed straight through; any file that exists reports a size of 1 byte, and a
    // missing one reports no size.
    explicit UnderstatedFeed(FeedFiles files)
        : files_(std::move(files)) {}
    std::unique_ptr<ByteSource> open(std::string_view name, std::string& error) override {
        return files_.open(name, error);
    }
    std::optional<std::uint64_t> size(std::string_view name) override {
        return files_.size(name) ? std::optional<std::uint64_t>(1) : std::nullopt;
    }

private:
    MemoryFeed files_;
};

// The result must match an import of the same files from a MemoryFeed, whose sizes are true.
TEST(GtfsImportTest, FilesLargerThanTheirStatedSizeAreReadWhole) {
    FeedFiles files = test::smallFeed();
    // A stop name longer than any first buffer, so that it straddles refills.
    files["stops.txt"] += "Q," + std::string(5000, 'q') + ",51.6,-0.2\n";
    // Q becomes the third stop of T7, so its 5000-character name enters a line and ends the
    // station list.
    files["stop_times.txt"] += "T7,,Q,3\n";
    UnderstatedFeed understated(files);
    const ImportResult result = importGtfs(understated);
    ASSERT_TRUE(result.network) << result.error->text();
    const Network expected = imported(files);
    EXPECT_EQ(sequences(*result.network), sequences(expected));
    EXPECT_EQ(result.network->stationlist, expected.stationlist);
    EXPECT_EQ(result.network->stationlist.back(), std::u16string(5000, u'q'));
}

// `from` is replaced by `to` at its first occurrence in `file`; an empty `from` removes the file
// instead. The rest is the error expected: its file, line (0 for none) and a part of its text.
struct BadFeed {
    const char* what;
    std::string file;
    std::string from;
    std::string to;
    std::string errorFile;
    std::uint64_t errorLine;
    std::string errorText;
};

void PrintTo(const BadFeed& bad, std::ostream* out) {
    *out << bad.what;
}

class BadFeedTest : public ::testing::TestWithParam<BadFeed> {};

TEST_P(BadFeedTest, NamesTheFileTheLineAndWhatIsWrong) {
    const BadFeed& bad = GetParam();
    FeedFiles files = test::smallFeed();
    if (bad.from.empty()) {
        files.erase(bad.file);
    } else {
        // files[] would add an empty file for an unknown name; the find below then fails the
        // ASSERT.
        std::string& text = files[bad.file];
        const std::size_t at = text.find(bad.from);
        ASSERT_NE(at, std::string::npos) << bad.from;
        text.replace(at, bad.from.size(), bad.to);
    }
    MemoryFeed feed(files);
    const ImportResult result = importGtfs(feed);
    ASSERT_FALSE(result.network);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->file, bad.errorFile);
    EXPECT_EQ(result.error->line, bad.errorLine);
    // errorText need only appear somewhere in what, not match it whole.
    EXPECT_NE(result.error->what.find(bad.errorText), std::string::npos) << result.error->text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFeedTest,
    ::testing::Values(
        BadFeed{"missing file", "stop_times.txt", "", "", "stop_times.txt", 0, "no such file"},
        BadFeed{"missing column", "stops.txt", "stop_name", "name", "stops.txt", 1,
                "no column \"stop_name\""},
        BadFeed{"unknown stop_id", "stop_times.txt", "T3,,N,1", "T3,,X9,1", "stop_times.txt", 10,
                "unknown stop_id \"X9\""},
        BadFeed{"control characters in an id are shown escaped", "stop_times.txt", "T3,,N,1",
                "T3,,\"N\x1b[2J\",1", "stop_times.txt", 10, "unknown stop_id \"N\\x1b[2J\""},
        BadFeed{"unknown trip_id", "stop_times.txt", "T6,,L,1", "T66,,L,1", "stop_times.txt", 18,
                "unknown trip_id \"T66\""},
        BadFeed{"unknown route_id", "trips.txt", "R4,T6", "R44,T6", "trips.txt", 8,
                "unknown route_id \"R44\""},
        BadFeed{"quote inside a field", "stops.txt", "D,Dock", "D,Do\"ck", "stops.txt", 4,
                "a quote inside an unquoted field"},
        BadFeed{"text after a closing quote", "stops.txt", "\"Market, ", "\"Mar\"ket, ",
                "stops.txt", 3, "text follows the closing quote"},
        BadFeed{"invalid UTF-8", "routes.txt", "Harbour Loop", "Harbour \xC3\x28Loop", "routes.txt",
                3, "not valid UTF-8"},
        BadFeed{"a field too many", "trips.txt", "R1,T2,1", "R1,T2,1,x", "trips.txt", 4,
                "the line has 4 fields, the header 3"},
        BadFeed{"sequence not a number", "stop_times.txt", "T1,,N,1", "T1,,N,first",
                "stop_times.txt", 2, "stop_sequence \"first\" is not a whole number"},
        BadFeed{"duplicate stop_id", "stops.txt", "\nL,", "\nN,", "stops.txt", 6,
                "stop_id \"N\" is given twice"},
        BadFeed{"empty file", "trips.txt", "route_id,trip_id,direction_id\r\n", "\xEF\xBB\xBF",
                "trips.txt", 1, "no column \"route_id\""}),
    [](const auto& info) {
        // gtest test names may hold only letters, digits and underscores, so every other character
        // becomes '_'.
        std::string name = info.param.what;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(GtfsImportTest, AFeedWhoseTripsHaveNoStopsHasNoUsableLine) {
    FeedFiles files = test::smallFeed();
    // Only a header is left, so no trip has a stop; the error names trips.txt but no line.
    files["stop_times.txt"] = "trip_id,stop_id,stop_sequence\n";
    MemoryFeed feed(files);
    const ImportResult result = importGtfs(feed);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->text(),
              "trips.txt: the feed has no usable line: no route has a trip with stops");
}

TEST(GtfsImportTest, AnUnclosedQuoteIsReportedWhereItOpens) {
    FeedFiles files = test::smallFeed();
    files["stops.txt"] += "Z,\"Never\nclosed,1,1\n";
    MemoryFeed feed(files);
    const ImportResult result = importGtfs(feed);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->text(), "stops.txt, line 8: a quoted field is never closed");
}

TEST(GtfsImportTest, ProgressCanCancelTheImport) {
    MemoryFeed feed(test::smallFeed());
    int calls = 0;
    const ImportResult result = importGtfs(feed, [&calls](const ImportProgress&) {
        ++calls;
        return false;
    });
    // A single call is enough: returning false stops the import, which ends cancelled with neither
    // network nor error.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.network);
    EXPECT_FALSE(result.error);
}

// The CSV reader on its own.
std::vector<std::vector<std::string>> records(std::string_view bytes, std::size_t bufferSize,
                                              std::vector<std::uint64_t>* lines = nullptr,
                                              std::string* error = nullptr) {
    // Every field of every record is collected; when asked, the line where each record starts and
    // the reader's error as "line: what" are returned too.
    MemorySource source(bytes);
    CsvReader reader(source, bufferSize);
    std::vector<std::vector<std::string>> out;
    while (reader.next()) {
        out.emplace_back();
        for (std::size_t i = 0; i < reader.fieldCount(); ++i) {
            out.back().emplace_back(reader.field(i));
        }
        if (lines != nullptr) {
            lines->push_back(reader.line());
        }
    }
    if (error != nullptr && reader.error()) {
        *error = std::to_string(reader.error()->line) + ": " + reader.error()->what;
    }
    return out;
}

TEST(CsvReaderTest, ReadsQuotesLineBreaksBlanksAndEveryLineEnding) {
    const std::string text = "\xEF\xBB\xBF"
                             "a, b ,c\r\n"
                             "\r\n"
                             " \"x,\"\"y\"\"\" ,\"two\nlines\",  \n"
                             "last,\"\",z";
    std::vector<std::uint64_t> lines;
    const auto got = records(text, 1 << 16, &lines);
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{
                       {"a", "b", "c"}, {"x,\"y\"", "two\nlines", ""}, {"last", "", "z"}}));
    EXPECT_EQ(lines, (std::vector<std::uint64_t>{1, 3, 5}));
    // Records cut anywhere by the end of the buffer read the same.
    for (const std::size_t size : {64u, 65u, 70u, 97u}) {
        EXPECT_EQ(records(text + std::string(200, ' ') + "\n" + text, size).size(), 6u) << size;
    }
}

TEST(CsvReaderTest, LongRecordsAreReadAcrossBufferRefillsAndHugeOnesRefused) {
    const std::string field(100000, 'x');
    // The 100000-byte field runs across many refills of a 64-byte buffer and still reads whole.
    EXPECT_EQ(records("a,\"" + field + "\"\nb,c\n", 64),
              (std::vector<std::vector<std::string>>{{"a", field}, {"b", "c"}}));
    std::string error;
    records("a,b\n" + std::string(CsvReader::kMaxRecordBytes + 10, 'y'), 1 << 16, nullptr, &error);
    EXPECT_EQ(error, "2: a record longer than 4 MiB");
}

TEST(CsvReaderTest, InvalidUtf8IsFoundWhereverItIs) {
    std::string error;
    records("a\n\"b\nc\xFF\"\n", 64, nullptr, &error);
    EXPECT_EQ(error, "3: the text is not valid UTF-8");
}

} // namespace
} // namespace kavento::data
