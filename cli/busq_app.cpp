// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/busq_app.h"

#include "cli/display_width.h"

#include "data/feed_loader.h"
#include "data/network_cache.h"
#include "text/utf8.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <signal.h>
#include <unistd.h>

namespace kavento::cli {

using query::FormState;
using query::ResultList;
using query::ResultRow;
using query::StopBox;
using query::TextList;
using text::appendUtf8;
using text::utf16FromUtf8;

namespace {

// The usage text of busq, around the lists of commands that the command table below makes.
constexpr const char* kUsageHead = QT_TRANSLATE_NOOP(
    "busq", R"(usage: busq [--tsv] [--network PATH] [--walk METRES] [COMMAND ARGUMENT...]
       busq --help | --version

Answers questions about a bus network with the procedures of the Kavento window: the built-in
network, or with --network the network of a city's GTFS feed.

Commands:
)");
// Printed between the one-shot commands and the session commands. Like the other usage texts, it
// is only marked for translation here and translated when usageText runs.
constexpr const char* kUsageSession = QT_TRANSLATE_NOOP("busq", R"(
Without a command busq reads a session from standard input: one command per line, the command
word and its arguments separated by TAB, each escaped as in the --tsv output. State is kept
between commands as in the window (the boxes' texts and lists, the result list, the working
lists of the last transfer search). Every answer ends with a line "end". A session also knows:
)");
constexpr const char* kUsageTail = QT_TRANSLATE_NOOP(
    "busq",
    R"(A refused session command is reported on standard error and answered with "end" alone; the
session then exits with status 1 at the end of its input. A blank line gets an empty answer.

Options:
  --tsv    one record per line, fields separated by TAB, each escaped as \\, \t, \n, \r and
           \xHH for any other control character:
             row TEXT ICON SMALLICON SUBITEM   a row of the result list (icons 1 or 2)
             selected ROW NAME                 line lookup: the selected row (from 1), its name
             tooltip TEXT                      the result list's tooltip
             message TEXT                      a message box
             entry TEXT                        an entry of a stop box's list, empty ones too
             station INDEX NAME                the stop list
           Without --tsv the answer is laid out for reading, escaped the same way; so are the
           texts quoted in messages. The answers for reading speak the language of the
           locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); the tsv answers are the same in
           every locale.
  --network PATH
           the GTFS feed at PATH (a .zip file or a folder) instead of the built-in network.
           The first load of a feed shows its progress on a terminal and can be cancelled with
           Ctrl-C; the network is then kept in $XDG_CACHE_HOME/kavento (~/.cache/kavento), so
           later starts with the same feed are quick. A feed that cannot be read is reported
           with the file, the line and what is wrong.
  --walk METRES
           the transfer search also changes lines between stops at most METRES apart (0 to
           1000; a transfer of the feed's transfers.txt counts too), and says where to walk.
           The default is 200 with --network and 0 without; 0 changes only where a stop of
           the second line has the stop's name.
  --help   this text

Arguments and input are UTF-8; bytes that are not valid UTF-8 are read as U+FFFD.
Exit status: 0 answered, 1 a session command was refused or output failed, 2 wrong usage or a
feed that cannot be read, 130 the load of a feed was cancelled.
)");

// QString::toStdString yields UTF-8.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// `text` with each "%1", "%2", ... replaced by that one of `arguments`, byte for byte: a path
// or a feed's message need not be UTF-8.
std::string withRawArguments(const QString& text,
                             std::initializer_list<std::string_view> arguments) {
    const std::string bytes = utf8(text);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // For a byte below '1' the unsigned difference wraps to a huge value, and at the last byte
        // n is set to the argument count, so neither can select an argument.
        const std::size_t n =
            i + 1 < bytes.size() ? static_cast<std::size_t>(bytes[i + 1] - '1') : arguments.size();
        if (bytes[i] == '%' && n < arguments.size() && n < 9) {
            out.append(arguments.begin()[n]);
            ++i;
        } else {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

// Every control character is escaped, in both formats and in messages, so that no text can
// reach the terminal as a command or cut a line short.
void appendEscaped(std::string& out, std::u16string_view text) {
    // plain marks the start of the run not yet copied. Unescaped stretches go out in one
    // appendUtf8 call, and only escaped characters break them up.
    std::size_t plain = 0;
    const auto flush = [&](std::size_t upTo) { appendUtf8(out, text.substr(plain, upTo - plain)); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const char* escape = nullptr;
        switch (c) {
        case u'\\':
            escape = "\\\\";
            break;
        case u'\t':
            escape = "\\t";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        default:
            break;
        }
        // Control covers C0 (below 0x20), DEL and C1 (0x80 to 0x9F). Tab, newline and CR are
        // controls too but already have their short escapes.
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (escape == nullptr && !control) {
            continue;
        }
        flush(i);
        plain = i + 1;
        if (escape != nullptr) {
            out.append(escape);
        } else {
            // Two hex digits suffice because every character escaped this way is at most 0x9F.
            // Example: U+001B is written "\x1b".
            static constexpr char kHex[] = "0123456789abcdef";
            out.append("\\x");
            out.push_back(kHex[(c >> 4) & 0xF]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    // Copies what is left after the last escape, or the whole text when nothing was escaped.
    flush(text.size());
}

// The text as it is printed, to measure it.
std::u16string shownText(std::u16string_view text) {
    // Widths are measured on the escaped form because an escape such as \t takes more columns than
    // the character it stands for.
    std::string bytes;
    appendEscaped(bytes, text);
    return utf16FromUtf8(bytes);
}

// A text of the user's as an error message quotes it, its control characters escaped.
QString shownInQuotes(std::u16string_view text) {
    // The same escaping as the answers, so a quoted argument cannot break the error line.
    std::string out;
    appendEscaped(out, text);
    return QString::fromStdString(out);
}

// Only the three stop boxes are known here; "line" is handled by intoBox before this is asked.
std::optional<StopBox> boxNamed(std::u16string_view word) {
    if (word == u"start") {
        return StopBox::cmbStart;
    }
    if (word == u"stop") {
        return StopBox::cmbStop;
    }
    if (word == u"station") {
        return StopBox::cmbStation;
    }
    return std::nullopt;
}

// Writes records in one of the two formats.
class Writer {
public:
    // Writes straight into the caller's string through a reference, so that string must outlive
    // the Writer.
    Writer(OutputFormat format, const language::Language& language, std::string& out)
        : format_(format)
        , language_(language)
        , out_(out) {}

    bool tsv() const { return format_ == OutputFormat::tsv; }

    // tsv gives one "row" record per row with the icons as fields. For reading, each text is
    // padded to the widest text plus two spaces. Example: escaped widths 4 and 7 give a column of
    // 7, so the rows get 5 and 2 spaces before their sub-item.
    void rows(const ResultList& rows) {
        if (tsv()) {
            for (const ResultRow& row : rows) {
                out_.append("row\t");
                appendEscaped(out_, row.text);
                // A row's kind as the window's pictures number it: the hint row's small one is 2.
                out_.append(row.kind == query::RowKind::transferHint ? "\t1\t2\t" : "\t1\t1\t");
                appendEscaped(out_, row.subItem);
                out_.push_back('\n');
            }
            return;
        }
        // An empty list prints a line only for reading; tsv answers nothing.
        if (rows.empty()) {
            out_.append(utf8(language_.translate("busq", "(no rows)")) + "\n");
            return;
        }
        std::size_t width = 0;
        for (const ResultRow& row : rows) {
            width = std::max(width, displayWidth(shownText(row.text)));
        }
        for (const ResultRow& row : rows) {
            appendEscaped(out_, row.text);
            out_.append(width - displayWidth(shownText(row.text)) + 2, ' ');
            appendEscaped(out_, row.subItem);
            out_.push_back('\n');
        }
    }

    // The row arrives already counted from 1.
    void selected(int row, std::u16string_view name) {
        if (tsv()) {
            out_.append("selected\t" + std::to_string(row) + "\t");
            appendEscaped(out_, name);
        } else {
            //: The line lookup's answer: the row it selected, then the line's name.
            out_.append(utf8(language_.translate("busq", "selected")) + "  " + std::to_string(row) +
                        "  ");
            appendEscaped(out_, name);
        }
        out_.push_back('\n');
    }

    // A record of `kind` (a word of the tsv format); for people, `label` is shown instead,
    // padded to a column.
    void labelled(std::string_view kind, const QString& label, std::u16string_view text) {
        if (tsv()) {
            out_.append(kind);
            out_.push_back('\t');
            appendEscaped(out_, text);
        } else {
            const std::u16string shown = language::u16(label);
            appendUtf8(out_, shown);
            // Pads the label to a column of 10, with at least two spaces after it. A label 7 wide
            // gets 3 spaces; one 9 wide gets 2.
            out_.append(std::max<std::size_t>(displayWidth(shown) + 2, 10) - displayWidth(shown),
                        ' ');
            appendEscaped(out_, text);
        }
        out_.push_back('\n');
    }
    void tooltip(std::u16string_view text) {
        //: The result list's tooltip.
        labelled("tooltip", language_.translate("busq", "tooltip"), text);
    }
    void message(std::u16string_view text) {
        //: A message box of the window.
        labelled("message", language_.translate("busq", "message"), text);
    }

    // In tsv an empty entry is still a record, "entry" with an empty field, so scripts see every
    // entry. For reading it shows as "(empty)".
    void entries(const TextList& entries) {
        if (!tsv() && entries.empty()) {
            out_.append(utf8(language_.translate("busq", "(no entries)")) + "\n");
        }
        for (const std::u16string& entry : entries) {
            if (tsv()) {
                out_.append("entry\t");
                appendEscaped(out_, entry);
            } else if (entry.empty()) {
                //: An empty entry of a stop box's list.
                out_.append(utf8(language_.translate("busq", "(empty)")));
            } else {
                appendEscaped(out_, entry);
            }
            out_.push_back('\n');
        }
    }

    void stations(const data::Network& table) {
        // Indices are right-aligned to the width of the largest one. Example: 120 stops give a
        // largest index of 119, so 3 digits and index 7 is printed as "  7". With no stops the max
        // keeps the width at 1 and no row is written.
        const std::size_t digits = std::to_string(std::max(table.stationCount() - 1, 0)).size();
        for (int k = 0; k < table.stationCount(); ++k) {
            const std::string index = std::to_string(k);
            if (tsv()) {
                out_.append("station\t" + index + "\t");
                appendEscaped(out_, table.station(k));
            } else {
                out_.append(digits - index.size(), ' ');
                out_.append(index + "  ");
                appendEscaped(out_, table.station(k));
            }
            out_.push_back('\n');
        }
    }

    // A remark for people; scripts get none.
    void note(const QString& text) {
        // Only answers for reading get the remark.
        if (!tsv()) {
            out_.append(utf8(text));
            out_.push_back('\n');
        }
    }

private:
    OutputFormat format_;
    const language::Language& language_;
    std::string& out_;
};

// Set by Ctrl-C while a feed loads.
volatile std::sig_atomic_t interrupted = 0;

// Only sets the flag; the progress callback reads it between steps of the load.
void onInterrupt(int) {
    interrupted = 1;
}

// Loads a feed; on a terminal its progress is shown on `err`, and Ctrl-C cancels it.
data::FeedLoad loadFeedWithProgress(const std::string& path, const language::Language& language,
                                    std::FILE* err, double walkMetres) {
    // Progress is drawn only when err is a terminal, but the SIGINT handler is installed either
    // way, so Ctrl-C cancels in both cases.
    const bool terminal = ::isatty(::fileno(err)) != 0;
    //: %1 is a file of the feed, %2 how much of it is read, in per cent.
    const QString share = language.translate("busq", "reading %1 %2%  (Ctrl-C cancels)");
    //: %1 is a file of the feed, %2 how many megabytes of it are read.
    const QString amount = language.translate("busq", "reading %1 %2 MB  (Ctrl-C cancels)");
    // The previous SIGINT action is saved so that it can be put back after the load.
    struct sigaction cancel {};
    struct sigaction previous {};
    cancel.sa_handler = onInterrupt;
    sigemptyset(&cancel.sa_mask);
    // Cleared before the handler goes in, so an earlier Ctrl-C does not cancel this load.
    interrupted = 0;
    ::sigaction(SIGINT, &cancel, &previous);
    bool shown = false;
    // The callback's answer turns false once Ctrl-C has set the flag; that is how the cancel
    // reaches the loader.
    const auto progress = [&](const data::ImportProgress& at) {
        if (terminal) {
            // Known total: the per cent is capped at 100 and right-aligned in 3 characters, so 512
            // of 2048 shows " 25". Unknown total: whole megabytes so far, so 3,145,728 bytes shows
            // 3.
            const std::string told =
                at.total > 0
                    ? withRawArguments(
                          share,
                          {at.file,
                           QStringLiteral("%1")
                               .arg(static_cast<int>(100 * std::min(at.done, at.total) / at.total),
                                    3)
                               .toStdString()})
                    : withRawArguments(amount, {at.file, std::to_string(at.done >> 20)});
            // "\r" returns to the line start and "\033[K" erases the rest, so a shorter message
            // leaves nothing behind.
            std::fprintf(err, "\rbusq: %s\033[K", told.c_str());
            std::fflush(err);
            shown = true;
        }
        return interrupted == 0;
    };
    data::FeedLoad load = data::loadFeed(path, data::cacheFolder(), progress, walkMetres);
    ::sigaction(SIGINT, &previous, nullptr);
    // Erases the progress line only if one was drawn, leaving err untouched otherwise.
    if (shown) {
        std::fprintf(err, "\r\033[K");
        std::fflush(err);
    }
    return load;
}

// The value of --walk: plain decimal metres, from 0 to the longest walk.
std::optional<double> walkDistance(std::string_view text) {
    // The fixed format reads no exponent, and the whole text must be consumed, so "1e2" and "150m"
    // are refused while "150.5" is taken. The negated comparison also refuses NaN, which fails
    // both tests, and infinity, which exceeds the longest walk.
    double metres = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), metres, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !(metres >= 0 && metres <= data::kMaxWalkMetres)) {
        return std::nullopt;
    }
    return metres;
}

} // namespace

// Notes what a command did to the window: whether the result list was rewritten, which messages
// were shown.
class Busq::Tracker : public query::FormStateObserver {
public:
    // Called at the start of each run, so the flags describe one command only.
    void start() {
        rowsRewritten = false;
        messages.clear();
    }
    // Any reset or append of the result list counts as a rewrite.
    void view1RowsReset() override { rowsRewritten = true; }
    void view1RowsAppended(std::size_t, std::size_t) override { rowsRewritten = true; }
    void messageShown(std::u16string_view text) override { messages.emplace_back(text); }

    bool rowsRewritten = false;
    std::vector<std::u16string> messages;
};

// A tsv run drops the given language for the default one, so its answers do not depend on the
// locale.
Busq::Busq(OutputFormat format, std::unique_ptr<data::Network> network,
           std::optional<double> walkMetres, language::Language language)
    : language_(format == OutputFormat::tsv ? language::Language() : std::move(language))
    , texts_(language_)
    , table_(std::move(network))
    , state_(texts_)
    , tracker_(std::make_unique<Tracker>())
    , format_(format) {
    // Without --walk, a table loaded from a feed walks kImportedWalkMetres and the built-in table
    // walks 0.
    const double walk = walkMetres.value_or(table_ ? data::kImportedWalkMetres : 0);
    // What the window's load does: the route table, then the line list.
    if (!table_) {
        // The built-in table needs stop places only when walking transfers are on.
        table_ = std::make_unique<data::Network>();
        data::loadroutes(*table_);
        if (walk > 0) {
            data::placeBuiltinStops(*table_);
        }
    }
    if (walk > 0) {
        // Runs for a feed's table as well as the built-in one whenever walking is on.
        data::ensureWalkReach(*table_, walk);
    }
    engine_ = std::make_unique<query::QueryEngine>(*table_, state_, walk, texts_);
    // Connected before addDate, so changes made by every later handler reach the tracker.
    state_.setObserver(tracker_.get());
    engine_->addDate();
}

Busq::~Busq() {
    // Detaches the tracker first, so the form state keeps no pointer to it while the members go
    // away.
    state_.setObserver(nullptr);
}

// One command being run: what its handler works on and the answer it writes.
class Busq::Call {
public:
    // Bundles references to the Busq's members for one command; out receives the answer through
    // the Writer.
    Call(Busq& busq, std::span<const std::u16string> words, std::string& out)
        : words(words)
        , language(busq.language_)
        , table(*busq.table_)
        , state(busq.state_)
        , engine(*busq.engine_)
        , tracker(*busq.tracker_)
        , writer(busq.format_, busq.language_, out) {}

    std::span<const std::u16string> words; // words[0] is the command word
    const language::Language& language;
    const data::Network& table;
    FormState& state;
    query::QueryEngine& engine;
    Tracker& tracker;
    Writer writer;

    // The user types `text` into `box`: the box's change handler runs.
    void typeInto(StopBox box, std::u16string_view text) {
        // Sets the text as the user would, then runs the box's change handler, the same order as
        // in the window.
        state.setEditTextByUser(box, text);
        engine.stopBoxChanged(box);
    }

    // Any message from the button means there is no selection to report, so only the messages are
    // written. Otherwise the selected row is printed counted from 1, with its name and the list's
    // tooltip.
    void lineLookup() {
        engine.cmdLine_Click();
        if (!tracker.messages.empty()) {
            for (const std::u16string& message : tracker.messages) {
                writer.message(message);
            }
            return;
        }
        const int row = state.view1SelectedRow();
        writer.selected(row + 1, state.View1()[static_cast<std::size_t>(row)].text);
        writer.tooltip(state.view1ToolTip());
    }

    void stopLookup() {
        engine.cmdStation_Click();
        writer.rows(state.View1());
    }

    // If rows were rewritten and are not empty, they come before the messages. An empty rewrite
    // with a message shows only the message. An empty rewrite without one prints the empty list.
    // No rewrite and no message means the search never ran.
    void transferSearch() {
        engine.cmdPass_Click();
        // A search that found nothing says so in its message; an empty list adds nothing.
        if (tracker.rowsRewritten && (!state.View1().empty() || tracker.messages.empty())) {
            writer.rows(state.View1());
        }
        for (const std::u16string& message : tracker.messages) {
            writer.message(message);
        }
        if (!tracker.rowsRewritten && tracker.messages.empty()) {
            writer.note(language.translate("busq", "(no search: the start or the destination is "
                                                   "empty or shows its initial text)"));
        }
    }
};

namespace {

using Call = Busq::Call;
// Runs a command whose arguments are counted already; returns an error text for a wrong one.
using Handler = std::optional<std::string> (*)(Call&);

// addDate refills the result list with every line, as the window's load does, so this also
// replaces any earlier result.
std::optional<std::string> lines(Call& call) {
    call.engine.addDate();
    call.writer.rows(call.state.View1());
    return std::nullopt;
}

// Sets the line box's text as if typed, then presses its button.
std::optional<std::string> lineLookup(Call& call) {
    call.state.setTxtLineByUser(call.words[1]);
    call.lineLookup();
    return std::nullopt;
}

std::optional<std::string> stopLookup(Call& call) {
    call.typeInto(StopBox::cmbStation, call.words[1]);
    call.stopLookup();
    return std::nullopt;
}

// Fills the start box, then the stop box, each with its change handler, before the search runs.
std::optional<std::string> transferSearch(Call& call) {
    call.typeInto(StopBox::cmbStart, call.words[1]);
    call.typeInto(StopBox::cmbStop, call.words[2]);
    call.transferSearch();
    return std::nullopt;
}

// Uses the start box only; "type" covers the other boxes in a session.
std::optional<std::string> complete(Call& call) {
    call.typeInto(StopBox::cmbStart, call.words[1]);
    call.writer.entries(call.state.box(StopBox::cmbStart).entries);
    return std::nullopt;
}

std::optional<std::string> stations(Call& call) {
    call.writer.stations(call.table);
    return std::nullopt;
}

// type and pick: the line box has no list, so only its text is set.
std::optional<std::string> intoBox(Call& call, bool picked) {
    // For the line box the text is set without running a handler or printing anything, whether
    // typed or picked.
    if (call.words[1] == u"line") {
        call.state.setTxtLineByUser(call.words[2]);
        return std::nullopt;
    }
    const std::optional<StopBox> box = boxNamed(call.words[1]);
    if (!box) {
        return utf8(call.language.translate("busq", "unknown box '%1' (start, stop, station, line)")
                        .arg(shownInQuotes(call.words[1])));
    }
    // A pick sets the text and runs nothing, so it prints nothing. A typed text runs the handler
    // and prints the list it leaves.
    if (picked) {
        call.state.setEditTextByUser(*box, call.words[2]);
    } else {
        call.typeInto(*box, call.words[2]);
        call.writer.entries(call.state.box(*box).entries);
    }
    return std::nullopt;
}

std::optional<std::string> type(Call& call) {
    return intoBox(call, false);
}

std::optional<std::string> pick(Call& call) {
    return intoBox(call, true);
}

std::optional<std::string> press(Call& call) {
    // Presses with whatever the boxes hold now; nothing is typed first.
    const std::u16string_view button = call.words[1];
    if (button == u"line") {
        call.lineLookup();
    } else if (button == u"station") {
        call.stopLookup();
    } else if (button == u"pass") {
        call.transferSearch();
    } else {
        return utf8(call.language.translate("busq", "unknown button '%1' (line, station, pass)")
                        .arg(shownInQuotes(button)));
    }
    return std::nullopt;
}

std::optional<std::string> click(Call& call) {
    const std::u16string_view number = call.words[1];
    std::int64_t row = 0;
    // At most 12 digits keeps the value below 10^12, so the sum below cannot overflow
    // std::int64_t. Signs, spaces and other digits are refused.
    const bool digits = !number.empty() && number.size() <= 12 &&
                        std::all_of(number.begin(), number.end(),
                                    [](char16_t c) { return c >= u'0' && c <= u'9'; });
    if (!digits) {
        return utf8(call.language.translate(
            "busq", "'click' takes a row number, counted from 1 (0 for none)"));
    }
    for (const char16_t c : number) {
        row = row * 10 + (c - u'0');
    }
    // A row past the end selects nothing, as a click below the last row does.
    const std::size_t rows = call.state.View1().size();
    // Row 0, or a row past the end, selects -1, meaning nothing. Example: "3" with 2 rows selects
    // nothing. The cast to int happens only for rows within the list.
    call.state.setView1SelectionByUser(
        row >= 1 && static_cast<std::size_t>(row) <= rows ? static_cast<int>(row - 1) : -1);
    call.engine.View1_Click();
    call.writer.tooltip(call.state.view1ToolTip());
    return std::nullopt;
}

std::optional<std::string> rows(Call& call) {
    call.writer.rows(call.state.View1());
    return std::nullopt;
}

std::optional<std::string> entries(Call& call) {
    // Only the three stop boxes are accepted; the line box has no list.
    const std::optional<StopBox> box = boxNamed(call.words[1]);
    if (!box) {
        return utf8(call.language.translate("busq", "unknown box '%1' (start, stop, station)")
                        .arg(shownInQuotes(call.words[1])));
    }
    call.writer.entries(call.state.box(*box).entries);
    return std::nullopt;
}

// A command of busq: the word that names it, how many arguments it takes, whether only a session
// knows it, its arguments and what it does as the usage text shows them, and its handler.
struct Command {
    // The command word as typed, compared exactly.
    std::u16string_view word;
    // The exact count run demands, not counting the word itself.
    std::size_t arguments;
    // Session-only commands are refused on the command line by busqMain.
    bool sessionOnly;
    // Empty for commands without arguments, and then nothing follows the word in the usage text.
    const char* synopsis;
    // May hold '\n'; appendCommandList indents each further line to the help column.
    const char* help;
    Handler run;
};

// Every command, in the order the usage text lists them. A help text that goes on for another
// line says so with a line break; the usage text indents it.
constexpr Command kCommands[] = {
    {u"lines", 0, false, "", QT_TRANSLATE_NOOP("busq", "the full line list"), lines},
    {u"line", 1, false, QT_TRANSLATE_NOOP("busq", "TEXT"),
     QT_TRANSLATE_NOOP("busq", "line lookup: the first line whose name begins with TEXT"),
     lineLookup},
    {u"stop", 1, false, QT_TRANSLATE_NOOP("busq", "TEXT"),
     QT_TRANSLATE_NOOP("busq", "stop lookup: every line whose stop sequence contains TEXT"),
     stopLookup},
    {u"transfer", 2, false, QT_TRANSLATE_NOOP("busq", "START DEST"),
     QT_TRANSLATE_NOOP("busq", "transfer search (sets both stop boxes, then presses the button)"),
     transferSearch},
    {u"complete", 1, false, QT_TRANSLATE_NOOP("busq", "TEXT"),
     QT_TRANSLATE_NOOP("busq", "the completion list of the start box after its text becomes TEXT"),
     complete},
    {u"stations", 0, false, "", QT_TRANSLATE_NOOP("busq", "the stop list"), stations},
    {u"type", 2, true, QT_TRANSLATE_NOOP("busq", "BOX TEXT"),
     QT_TRANSLATE_NOOP("busq", "the user types TEXT into BOX (start, stop, station or line); the "
                               "box's\nchange handler runs and its list is printed"),
     type},
    {u"pick", 2, true, QT_TRANSLATE_NOOP("busq", "BOX TEXT"),
     QT_TRANSLATE_NOOP("busq",
                       "the user picks TEXT from BOX's list: the text is set, nothing runs"),
     pick},
    {u"press", 1, true, QT_TRANSLATE_NOOP("busq", "BUTTON"),
     QT_TRANSLATE_NOOP("busq", "presses line, station or pass (the transfer search) with the "
                               "texts\nthe boxes hold"),
     press},
    {u"click", 1, true, QT_TRANSLATE_NOOP("busq", "ROW"),
     QT_TRANSLATE_NOOP("busq", "selects row ROW of the result list (counted from 1; 0 for none) "
                               "and\nclicks it; prints the list's tooltip"),
     click},
    {u"rows", 0, true, "", QT_TRANSLATE_NOOP("busq", "the result list as it stands"), rows},
    {u"entries", 1, true, QT_TRANSLATE_NOOP("busq", "BOX"),
     QT_TRANSLATE_NOOP("busq", "BOX's list as it stands"), entries},
};

// Linear search over the table; returns nullptr for an unknown word.
const Command* commandNamed(std::u16string_view word) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& command) { return command.word == word; });
    return found == std::end(kCommands) ? nullptr : found;
}

// The usage text's lines for the one-shot commands or for the session's: the command and its
// arguments in a column, then the help, its further lines indented to the help's column.
void appendCommandList(std::string& out, const language::Language& language, bool sessionOnly) {
    constexpr std::size_t kIndent = 2;
    constexpr std::size_t kHelpColumn = 25;
    for (const Command& command : kCommands) {
        if (command.sessionOnly != sessionOnly) {
            continue;
        }
        std::u16string shown = std::u16string(command.word);
        if (*command.synopsis != '\0') {
            shown += u' ';
            shown += language::u16(language.translate("busq", command.synopsis));
        }
        out.append(kIndent, ' ');
        appendUtf8(out, shown);
        // Pads to column 25, or one space past a longer synopsis. Example: a word and synopsis 10
        // wide get 13 spaces; one 30 wide gets 1.
        out.append(std::max<std::size_t>(kHelpColumn, kIndent + displayWidth(shown) + 1) -
                       (kIndent + displayWidth(shown)),
                   ' ');
        const std::string help = utf8(language.translate("busq", command.help));
        // Splits the translated help at '\n' and gives each line after the first the help column's
        // indent. When no '\n' is left, find returns npos and min turns it into the end of the
        // text.
        for (std::size_t begin = 0; begin < help.size();) {
            const std::size_t end = std::min(help.find('\n', begin), help.size());
            if (begin > 0) {
                out.append(kHelpColumn, ' ');
            }
            out.append(help, begin, end - begin);
            out.push_back('\n');
            begin = end + 1;
        }
    }
}

} // namespace

std::string usageText(const language::Language& language) {
    // Head, one-shot commands, session text, session commands, tail, in that order. Each piece is
    // translated here.
    std::string text = utf8(language.translate("busq", kUsageHead));
    appendCommandList(text, language, false);
    text += utf8(language.translate("busq", kUsageSession));
    appendCommandList(text, language, true);
    text += utf8(language.translate("busq", kUsageTail));
    return text;
}

bool Busq::isSessionOnly(std::u16string_view word) {
    // An unknown word is not session-only, so busqMain lets it through and run rejects it as an
    // unknown command.
    const Command* command = commandNamed(word);
    return command != nullptr && command->sessionOnly;
}

// On success the answer is appended to out. On refusal the error text is returned instead, and
// every refusal path returns before writing anything to out.
std::optional<std::string> Busq::run(std::span<const std::u16string> words, std::string& out) {
    if (words.empty()) {
        return utf8(language_.translate("busq", "no command"));
    }
    const std::u16string_view word = words[0];
    const Command* command = commandNamed(word);
    if (command == nullptr) {
        return utf8(language_.translate("busq", "unknown command '%1'").arg(shownInQuotes(word)));
    }
    const std::size_t arguments = words.size() - 1;
    // Too many and too few arguments are refused alike, before the handler runs, so a handler may
    // index words up to its own count.
    if (arguments != command->arguments) {
        // Every command takes none, one or two: a message for each.
        const QString given = QString::number(arguments);
        const QString name = shownInQuotes(word);
        if (command->arguments == 0) {
            return utf8(
                language_.translate("busq", "'%1' takes 0 arguments, not %2").arg(name, given));
        }
        if (command->arguments == 1) {
            return utf8(
                language_.translate("busq", "'%1' takes 1 argument, not %2").arg(name, given));
        }
        return utf8(language_.translate("busq", "'%1' takes 2 arguments, not %2").arg(name, given));
    }
    // Reset here, so a handler sees only what its own command does to the list and the messages.
    tracker_->start();
    Call call(*this, words, out);
    return command->run(call);
}

// Reverses appendEscaped: \\, \t, \n, \r and \xHH with hex digits in either case. A lone trailing
// backslash or any other escape refuses the whole field. Bytes other than a backslash are copied
// as they are.
std::optional<std::string> unescapeField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out.push_back(field[i]);
            continue;
        }
        if (++i == field.size()) {
            return std::nullopt;
        }
        switch (field[i]) {
        case '\\':
            out.push_back('\\');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 'x': {
            // \xHH is the character U+00HH, as the output writes control characters.
            const auto digit = [](char c) {
                return c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
            };
            // Needs two characters after the 'x'. For "\x4" at the end of a field, i + 2 equals
            // the size, so high is -1 and the field is refused.
            const int high = i + 2 < field.size() ? digit(field[i + 1]) : -1;
            const int low = high >= 0 ? digit(field[i + 2]) : -1;
            if (low < 0) {
                return std::nullopt;
            }
            // The two digits give one UTF-16 unit, U+0000 to U+00FF, stored as UTF-8. "\x41" gives
            // "A" and "\xff" gives two bytes.
            appendUtf8(out, std::u16string(1, static_cast<char16_t>(high * 16 + low)));
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Answers each input line in turn. A refused line is reported on err with its number and sets the
// exit status to 1, but the session goes on. Output that cannot be written ends it at once with 1.
int Busq::session(std::istream& in, std::FILE* out, std::FILE* err) {
    int status = 0;
    std::string line;
    std::string answer;
    std::vector<std::u16string> words;
    std::uint64_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Tolerate CRLF input; a CR that belongs to a text is written \r.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Both buffers are reused for each line and cleared before it.
        answer.clear();
        words.clear();
        std::optional<std::string> error;
        // A blank line skips run entirely and is answered with "end" alone, without counting as an
        // error.
        if (!line.empty()) {
            std::size_t begin = 0;
            while (true) {
                // Every tab starts a new field, so "a\t" gives an empty second field, and it
                // counts as an argument.
                const std::size_t tab = line.find('\t', begin);
                const std::string_view field = std::string_view(line).substr(
                    begin, tab == std::string::npos ? std::string::npos : tab - begin);
                const std::optional<std::string> bytes = unescapeField(field);
                if (!bytes) {
                    // Fields are counted from 1 in the message; the bad field is the one after the
                    // words read so far.
                    error =
                        utf8(language_
                                 .translate(
                                     "busq",
                                     "bad escape in field %1 (only \\\\, \\t, \\n, \\r and \\xHH)")
                                 .arg(words.size() + 1));
                    break;
                }
                words.push_back(utf16FromUtf8(*bytes));
                if (tab == std::string::npos) {
                    break;
                }
                begin = tab + 1;
            }
            if (!error) {
                error = run(words, answer);
            }
        }
        if (error) {
            // Discards any answer text, so a refused line is answered with "end" alone.
            answer.clear();
            // Built with withRawArguments, so the error's bytes go into the message unchanged.
            const std::string told = withRawArguments(language_.translate("busq", "line %1: %2"),
                                                      {std::to_string(number), *error});
            std::fprintf(err, "busq: %s\n", told.c_str());
            std::fflush(err);
            status = 1;
        }
        // Every answer ends with "end" and is flushed at once, so a program driving the session
        // can read each answer before sending the next line.
        answer.append("end\n");
        if (std::fwrite(answer.data(), 1, answer.size(), out) != answer.size() ||
            std::fflush(out) != 0) {
            return 1;
        }
    }
    return status;
}

namespace {

// Whether the options ask for the tsv format: it never depends on the locale, so a run with it
// speaks the source texts throughout.
bool asksForTsv(int argc, char** argv) {
    // Scans ahead of the real parse and skips the value after --network and --walk. Example: in
    // "busq --network --tsv lines", "--tsv" is a path and the answer is false. The scan stops at
    // "--" or at the command word.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--tsv") {
            return true;
        }
        if (arg == "--network" || arg == "--walk") {
            ++i;
        } else if (arg == "--" || !arg.starts_with("-")) {
            break;
        }
    }
    return false;
}

} // namespace

int busqMain(int argc, char** argv, std::istream& in, std::FILE* out, std::FILE* err) {
    // The language is fixed before parsing, so the usage text and errors of a tsv run use the
    // source texts too.
    const language::Language language = asksForTsv(argc, argv)
                                            ? language::Language()
                                            : language::Language::forLocale(QLocale::system());
    const std::string usage = usageText(language);
    // Every usage error prints the reason, then the whole usage text, and exits with 2.
    const auto usageError = [&](const std::string& why) {
        std::fprintf(err, "busq: %s\n\n%s", why.c_str(), usage.c_str());
        return 2;
    };
    const auto needsPath = [&] {
        return usageError(utf8(language.translate("busq", "'--network' needs the path of a feed")));
    };
    OutputFormat format = OutputFormat::human;
    std::optional<std::string> networkPath;
    std::optional<double> walkMetres;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Answered at once, though options after it may be wrong. Options before it were parsed
        // already and can have failed first.
        if (arg == "--help" || arg == "-h") {
            std::fwrite(usage.data(), 1, usage.size(), out);
            return std::fflush(out) == 0 ? 0 : 1;
        }
        if (arg == "--version") {
            std::fputs("busq " KAVENTO_VERSION "\n", out);
            return std::fflush(out) == 0 ? 0 : 1;
        }
        if (arg == "--tsv") {
            format = OutputFormat::tsv;
        } else if (arg == "--network" || arg.starts_with("--network=")) {
            if (arg == "--network") {
                if (i + 1 == argc) {
                    return needsPath();
                }
                networkPath = argv[++i];
            } else {
                networkPath = std::string(arg.substr(std::string_view("--network=").size()));
            }
            if (networkPath->empty()) {
                return needsPath();
            }
        } else if (arg == "--walk" || arg.starts_with("--walk=")) {
            std::string_view value;
            if (arg == "--walk") {
                if (i + 1 == argc) {
                    return usageError(
                        utf8(language.translate("busq", "'--walk' needs a distance in metres")));
                }
                value = argv[++i];
            } else {
                value = arg.substr(std::string_view("--walk=").size());
            }
            walkMetres = walkDistance(value);
            if (!walkMetres) {
                const QString longest = QString::number(static_cast<int>(data::kMaxWalkMetres));
                return usageError(utf8(
                    language
                        .translate("busq",
                                   "'--walk' takes a distance in metres from 0 to %1, not '%2'")
                        .arg(longest, shownInQuotes(utf16FromUtf8(value)))));
            }
        } else if (arg == "--") {
            // Everything after "--" is a command word or argument, even if it begins with '-'.
            ++i;
            break;
        } else if (arg.starts_with("-")) {
            return usageError(utf8(language.translate("busq", "unknown option '%1'")
                                       .arg(shownInQuotes(utf16FromUtf8(arg)))));
        } else {
            // The first word that is not an option ends the options; it and the rest form the
            // command.
            break;
        }
    }
    std::vector<std::u16string> words;
    for (; i < argc; ++i) {
        words.push_back(utf16FromUtf8(argv[i]));
    }
    // Session commands need state that a single command line cannot build up, so they are a usage
    // error here.
    if (!words.empty() && Busq::isSessionOnly(words[0])) {
        return usageError(utf8(
            language.translate("busq", "'%1' is a session command").arg(shownInQuotes(words[0]))));
    }

    // Stays null without --network; Busq then loads the built-in table.
    std::unique_ptr<data::Network> network;
    if (networkPath) {
        data::FeedLoad load = loadFeedWithProgress(*networkPath, language, err,
                                                   walkMetres.value_or(data::kImportedWalkMetres));
        std::string shownPath;
        // The path is escaped, so no byte of it reaches the terminal as a control character.
        appendEscaped(shownPath, utf16FromUtf8(*networkPath));
        if (load.cancelled) {
            const std::string told = withRawArguments(
                language.translate("busq", "the load of %1 was cancelled"), {shownPath});
            std::fprintf(err, "busq: %s\n", told.c_str());
            // 130 is the shell's usual status for an end by SIGINT, 128 + 2.
            return 130;
        }
        if (!load.network) {
            // The loader's own error, naming file and line, when there is one; otherwise a general
            // message.
            const std::string why = load.error ? load.error->text()
                                               : utf8(language.translate("busq", "cannot be read"));
            std::fprintf(err, "busq: %s: %s\n", shownPath.c_str(), why.c_str());
            return 2;
        }
        network = std::make_unique<data::Network>(std::move(*load.network));
    }
    Busq busq(format, std::move(network), walkMetres, language);
    // Without a command word, standard input is read as a session.
    if (words.empty()) {
        return busq.session(in, out, err);
    }
    std::string answer;
    // A refused one-shot command is a usage error with status 2, unlike the status 1 a refused
    // session line gives.
    if (const std::optional<std::string> error = busq.run(words, answer)) {
        return usageError(*error);
    }
    // A failed write or flush of the answer exits with 1.
    if (std::fwrite(answer.data(), 1, answer.size(), out) != answer.size() ||
        std::fflush(out) != 0) {
        const std::string told = utf8(language.translate("busq", "cannot write the answer"));
        std::fprintf(err, "busq: %s\n", told.c_str());
        return 1;
    }
    return 0;
}

} // namespace kavento::cli
