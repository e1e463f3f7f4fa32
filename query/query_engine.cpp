// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/query_engine.h"

#include "query/text_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <span>

namespace kavento::query {

namespace {

constexpr auto npos = std::u16string_view::npos;

bool occursIn(std::u16string_view stops, std::u16string_view text) {
    return containsText(stops, text);
}

std::u16string_view trimBlanks(std::u16string_view text) {
    // Only U+0020: other white space belongs to the text.
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}

char16_t foldAsciiCase(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

// Line names hold capitals; only A-Z and a-z are taken as the same letter.
bool startsWithIgnoringAsciiCase(std::u16string_view name, std::u16string_view prefix) {
    if (prefix.size() > name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (foldAsciiCase(name[i]) != foldAsciiCase(prefix[i])) {
            return false;
        }
    }
    return true;
}

void appendDecimal(std::u16string& out, std::int64_t value) {
    char16_t digits[24];
    char16_t* first = std::end(digits);
    const bool negative = value < 0;
    auto magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    do {
        *--first = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        *--first = u'-';
    }
    out.append(first, static_cast<std::size_t>(std::end(digits) - first));
}

// Splits a stop sequence at its separators; the text after the last one is no stop.
void splitStops(std::u16string_view stops, std::vector<std::u16string_view>& out) {
    out.clear();
    std::size_t begin = 0;
    for (std::size_t p = 0; p < stops.size(); ++p) {
        if (stops[p] == data::kStopSeparator) {
            out.push_back(stops.substr(begin, p - begin));
            begin = p + 1;
        }
    }
}

// Stop `position` (from 0) of a stop sequence; empty past its last stop.
std::u16string_view stopAt(std::u16string_view stops, int position) {
    std::size_t begin = 0;
    for (std::size_t p = 0; p < stops.size(); ++p) {
        if (stops[p] == data::kStopSeparator) {
            if (position-- == 0) {
                return stops.substr(begin, p - begin);
            }
            begin = p + 1;
        }
    }
    return {};
}

} // namespace

int lineNumberOf(std::u16string_view item) {
    const std::u16string_view digits = trimBlanks(item);
    if (digits.empty()) {
        return 0;
    }
    int value = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9') {
            return 0;
        }
        if (value >= 100000000) {
            return 0;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

int lastStopContaining(std::u16string_view stops, std::u16string_view text) {
    if (text.find(data::kStopSeparator) != npos) {
        return 0;
    }
    const std::size_t lastSeparator = stops.rfind(data::kStopSeparator);
    if (lastSeparator == npos || text.size() > lastSeparator) {
        return 0;
    }
    // The text holds no separator, so its last occurrence before the last separator lies inside
    // the last stop that contains it; the separators before it number that stop.
    const std::size_t at =
        text.empty() ? lastSeparator : findLastText(stops.substr(0, lastSeparator), text);
    if (at == npos) {
        return 0;
    }
    return static_cast<int>(countUnit(stops.substr(0, at), data::kStopSeparator)) + 1;
}

QueryEngine::QueryEngine(const data::Network& table, FormState& state, double walkMetres,
                         const Texts& texts)
    : table_(table)
    , state_(state)
    , texts_(texts)
    , startBoxInitialText_(texts.startBoxInitialText())
    , stopBoxInitialText_(texts.stopBoxInitialText())
    , hintRowText_(texts.hintRowText())
    , walkMetres_(walkMetres > 0 ? std::min(walkMetres, data::kMaxWalkMetres) : 0)
    , startHits_(static_cast<std::size_t>(table.lineCount()) + 1)
    , destHits_(static_cast<std::size_t>(table.lineCount()) + 1) {}

QueryEngine::~QueryEngine() {
    // A list left to be filled is filled while the network surely still exists.
    (void)state_.lisLab();
    if (indexBuilder_.joinable()) {
        indexBuilder_.join();
    }
}

void QueryEngine::buildIndex() {
    index_ = std::make_unique<StopIndex>(table_);
    if (walkMetres_ > 0 && !table_.reach.foundFor(walkMetres_)) {
        ownReach_ = std::make_unique<data::WalkReach>(data::findWalkReach(table_, walkMetres_));
    }
}

void QueryEngine::startIndexing() {
    if (indexingStarted_) {
        return;
    }
    indexingStarted_ = true;
    indexBuilder_ = std::thread([this] { buildIndex(); });
}

const StopIndex& QueryEngine::index() {
    if (indexBuilder_.joinable()) {
        indexBuilder_.join();
    }
    if (!indexingStarted_) {
        indexingStarted_ = true;
        buildIndex();
    }
    return *index_;
}

const data::WalkReach& QueryEngine::walkReach() {
    index();
    return ownReach_ ? *ownReach_ : table_.reach;
}

void QueryEngine::gatherWalks(int startLine, int column, bool destinationsOnly) {
    walks_.clear();
    const data::WalkReach& reach = walkReach();
    for (const data::WalkReach::Neighbour& neighbour :
         reach.reachOf(reach.pointOf(startLine, column))) {
        if (!neighbour.linked && !(neighbour.metres <= walkMetres_)) {
            continue;
        }
        for (const data::WalkReach::Served& at : reach.servedAt(neighbour.point)) {
            if (destinationsOnly && destHits_[static_cast<std::size_t>(at.line)] == 0) {
                continue;
            }
            walks_.push_back({at.line, at.position, neighbour.metres});
        }
    }
    // Per line the nearest stop, and of equally near ones the first along the line.
    std::sort(walks_.begin(), walks_.end(), [](const WalkChange& a, const WalkChange& b) {
        if (a.line != b.line) {
            return a.line < b.line;
        }
        return a.metres != b.metres ? a.metres < b.metres : a.position < b.position;
    });
    walks_.erase(
        std::unique(walks_.begin(), walks_.end(),
                    [](const WalkChange& a, const WalkChange& b) { return a.line == b.line; }),
        walks_.end());
}

void QueryEngine::markPointsNearDestinations() {
    const data::WalkReach& reach = walkReach();
    if (nearMark_.size() != reach.pointCount()) {
        nearMark_.assign(reach.pointCount(), 0);
        nearGeneration_ = 0;
    }
    if (++nearGeneration_ == 0) {
        std::fill(nearMark_.begin(), nearMark_.end(), 0);
        nearGeneration_ = 1;
    }
    // Reach goes both ways, so the points near a destination stop are its own neighbours.
    const int lines = std::min(table_.lineCount(), static_cast<int>(reach.lineStart.size()) - 2);
    for (int line = 1; line <= lines; ++line) {
        if (destHits_[static_cast<std::size_t>(line)] == 0) {
            continue;
        }
        for (std::uint32_t at = reach.lineStart[line]; at < reach.lineStart[line + 1]; ++at) {
            for (const data::WalkReach::Neighbour& neighbour : reach.reachOf(reach.stopPoint[at])) {
                if (neighbour.linked || neighbour.metres <= walkMetres_) {
                    nearMark_[static_cast<std::size_t>(neighbour.point)] = nearGeneration_;
                }
            }
        }
    }
}

bool QueryEngine::nearDestination(int startLine, int column) {
    const std::int32_t point = walkReach().pointOf(startLine, column);
    return point >= 0 && static_cast<std::size_t>(point) < nearMark_.size() &&
           nearMark_[static_cast<std::size_t>(point)] == nearGeneration_;
}

std::u16string_view QueryEngine::stopsOf(int line) const {
    return table_.lineStops(line);
}

std::u16string_view QueryEngine::nameOf(int line) const {
    return table_.lineName(line);
}

void QueryEngine::appendLineRow(int line, bool withToolTip) {
    ResultRow& row = state_.appendView1Row();
    row.text.assign(nameOf(line));
    row.icon = kLineIcon;
    row.smallIcon = kLineIcon;
    row.hasSubItem = true;
    row.subItem.assign(stopsOf(line));
    if (withToolTip) {
        row.hasSubItemToolTip = true;
        row.subItemToolTip.assign(row.subItem);
    }
}

void QueryEngine::addDate() {
    HandlerScope scope(state_);
    state_.resetView1Columns();
    if (lineListMade_ && state_.View1().generation() == lineListGeneration_) {
        // The list would be refilled with the rows it holds: a line lookup after another.
        state_.keepView1Rows();
        return;
    }
    state_.clearView1();
    // Only the line list's rows carry their stop sequence as the sub-item's tooltip too.
    for (int i = 1; i <= table_.lineCount(); ++i) {
        appendLineRow(i, true);
    }
    lineListMade_ = true;
    lineListGeneration_ = state_.View1().generation();
}

void QueryEngine::View1_Click() {
    HandlerScope scope(state_);
    const int selected = state_.view1SelectedRow();
    if (selected < 0 || static_cast<std::size_t>(selected) >= state_.View1().size()) {
        return;
    }
    const ResultRow& row = state_.View1()[static_cast<std::size_t>(selected)];
    state_.setView1ToolTip(row.hasSubItem ? std::u16string_view(row.subItem)
                                          : std::u16string_view{});
}

void QueryEngine::cmdLine_Click() {
    HandlerScope scope(state_);
    addDate();
    const std::u16string_view wanted = trimBlanks(state_.txtLine());
    if (wanted.empty()) {
        state_.showMessage(texts_.noLineNumberMessage());
        return;
    }
    const ResultList& rows = state_.View1();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (startsWithIgnoringAsciiCase(rows[r].text, wanted)) {
            const int found = static_cast<int>(r);
            state_.scrollView1To(found);
            state_.selectView1Row(found);
            state_.focusView1();
            const ResultRow& row = rows[r];
            state_.setView1ToolTip(row.hasSubItem ? std::u16string_view(row.subItem)
                                                  : std::u16string_view{});
            return;
        }
    }
    state_.showMessage(texts_.lineNotFoundMessage());
}

void QueryEngine::cmdStation_Click() {
    HandlerScope scope(state_);
    state_.clearView1();
    const std::u16string_view text = state_.box(StopBox::cmbStation).text;
    for (int i = 1; i <= table_.lineCount(); ++i) {
        if (occursIn(stopsOf(i), text)) {
            appendLineRow(i, false);
        }
    }
}

void QueryEngine::findlab(std::u16string_view stationname) {
    HandlerScope scope(state_);
    // Filled afresh: whatever an earlier search left to fill goes.
    state_.deferLisLab(nullptr);
    startLines_.clear();
    for (const std::u16string& item : state_.lisFind1()) {
        startLines_.push_back(lineNumberOf(item));
    }
    neighboursOf(table_, stationname, startLines_, state_.lisLab());
}

void QueryEngine::neighboursOf(const data::Network& table, std::u16string_view stationname,
                               std::span<const int> lines, TextList& lisLab) {
    lisLab.clear();
    const auto offer = [&lisLab](std::u16string_view stop) {
        if (std::find(lisLab.begin(), lisLab.end(), stop) == lisLab.end()) {
            lisLab.appendSlot().assign(stop);
        }
    };
    // Every start line is covered, however many there are, and every stop of each: the stops are
    // compared where they stand, in no table of fixed size.
    std::vector<std::u16string_view> stops;
    for (const int line : lines) {
        splitStops(table.lineStops(line), stops);
        const std::size_t n = stops.size();
        const auto stop = [&stops](std::size_t k) { return stops[k - 1]; };
        // A line of one stop has no neighbour to offer: its stop 2 and stop 0 do not exist, and
        // offering them would offer whatever an earlier line left in the working storage.
        if (n >= 2 && stationname == stop(1)) {
            offer(stop(2));
        }
        if (n >= 2 && stationname == stop(n)) {
            offer(stop(n - 1));
        }
        for (std::size_t j = 2; j + 1 <= n; ++j) {
            if (stationname == stop(j)) {
                offer(stop(j - 1));
                offer(stop(j + 1));
            }
        }
    }
}

void QueryEngine::deferFindlab(std::u16string_view stationname) {
    // findlab as the search runs it, its list filled when someone reads it: the start lines and
    // the name are taken now, as findlab would read them now.
    std::vector<int> lines;
    lines.reserve(state_.lisFind1().size());
    for (const std::u16string& item : state_.lisFind1()) {
        lines.push_back(lineNumberOf(item));
    }
    state_.deferLisLab(
        [&table = table_, name = std::u16string(stationname),
         lines = std::move(lines)](TextList& lisLab) { neighboursOf(table, name, lines, lisLab); });
}

void QueryEngine::cmdPass_Click() {
    HandlerScope scope(state_);
    if (state_.box(StopBox::cmbStart).text == startBoxInitialText_) {
        setStopBoxText(StopBox::cmbStart, {});
    }
    if (state_.box(StopBox::cmbStop).text == stopBoxInitialText_) {
        setStopBoxText(StopBox::cmbStop, {});
    }
    const std::u16string& start = state_.box(StopBox::cmbStart).text;
    const std::u16string& destination = state_.box(StopBox::cmbStop).text;
    if (start.empty() || destination.empty()) {
        return;
    }
    state_.clearView1();
    state_.lisRecord().clear();
    state_.findcount = 0;
    findlinecoss(start, destination);
    // findlab's list is read only by the message of a search that found nothing; otherwise it is
    // filled only if someone looks at it.
    if (state_.findcount == 0) {
        findlab(start);
    } else {
        deferFindlab(start);
    }
    if (!state_.lisRecord().empty()) {
        addbut2();
    }
    if (state_.findcount == 0) {
        state_.showMessage(texts_.noTransferMessage(start, state_.lisLab().items()));
    }
}

void QueryEngine::findlinecoss(std::u16string_view findstart, std::u16string_view findstop) {
    HandlerScope scope(state_);
    // Direct lines. Whether each line contains each text is kept for the transfer pass, which
    // asks the same questions of the same lines.
    // The start text's last occurrence is kept too: it tells findstab's start position later.
    startLast_.resize(startHits_.size());
    for (int i = 1; i <= table_.lineCount(); ++i) {
        const std::u16string_view stops = stopsOf(i);
        const auto line = static_cast<std::size_t>(i);
        startLast_[line] = findLastText(stops, findstart);
        startHits_[line] = startLast_[line] != npos;
        destHits_[line] = occursIn(stops, findstop);
        if (startHits_[i] && destHits_[i]) {
            ++state_.findcount;
            // View1 was emptied by the search, so row position findcount is the next row.
            appendLineRow(i, false);
        }
    }
    if (state_.findcount != 0) {
        return;
    }

    // Connections with one change.
    TextList& lisFind1 = state_.lisFind1();
    TextList& lisfind2 = state_.lisfind2();
    lisFind1.clear();
    lisfind2.clear();
    for (int i = 1; i <= table_.lineCount(); ++i) {
        if (startHits_[i]) {
            appendDecimal(lisFind1.appendSlot(), i);
        }
        if (destHits_[i]) {
            appendDecimal(lisfind2.appendSlot(), i);
        }
    }
    if (lisFind1.empty() || lisfind2.empty()) {
        return;
    }
    if (walking()) {
        markPointsNearDestinations();
    }
    if (index().usable()) {
        indexedTransferPass(findstart);
        return;
    }
    // Every start line is scanned, however many there are: midstops has a row for each.
    for (std::size_t k = 1; k <= lisFind1.size(); ++k) {
        const int line = lineNumberOf(lisFind1[k - 1]);
        const std::u16string_view stops = stopsOf(line);
        state_.findflag = 0;
        int column = 0;
        std::size_t previous = 0;
        for (std::size_t p = 0; p < stops.size(); ++p) {
            if (state_.findflag == -1) {
                break;
            }
            if (stops[p] == data::kStopSeparator) {
                state_.midstopsCell(k, static_cast<std::size_t>(column)) =
                    stops.substr(previous, p - previous);
                examineStop(static_cast<int>(k), column);
                previous = p + 1;
                ++column;
            }
        }
    }
}

void QueryEngine::indexedTransferPass(std::u16string_view findstart) {
    beginIndexedPass();
    // findstab reads the start box; when that holds the searched text, whose last occurrence the
    // direct pass found, the start position is counted from there.
    startFromDirectPass_ = findstart == state_.box(StopBox::cmbStart).text && !findstart.empty() &&
                           findstart.find(data::kStopSeparator) == npos;
    const StopIndex& stopIndex = index();
    const TextList& lisFind1 = state_.lisFind1();
    for (std::size_t k = 1; k <= lisFind1.size(); ++k) {
        const int line = lineNumberOf(lisFind1[k - 1]);
        // The index split the same sequence: its names are the line's stops, in order.
        const std::span<const std::int32_t> names = stopIndex.stopsOf(line);
        const std::span<std::u16string_view> cells = state_.midstopsRow(k, names.size());
        state_.findflag = 0;
        for (std::size_t column = 0; column < names.size() && state_.findflag != -1; ++column) {
            cells[column] = stopIndex.nameText(names[column]);
            examineIndexedStop(static_cast<int>(column), line, names[column]);
        }
    }
}

void QueryEngine::beginIndexedPass() {
    const StopIndex& stopIndex = index();
    if (++passGeneration_ == 0) {
        // Once in four billion searches the stamps start afresh.
        std::fill(nameMark_.begin(), nameMark_.end(), 0);
        std::fill(startAtStamp_.begin(), startAtStamp_.end(), 0);
        std::fill(destinationAtStamp_.begin(), destinationAtStamp_.end(), 0);
        passGeneration_ = 1;
    }
    nameMark_.resize(stopIndex.nameCount(), 0);
    startAt_.resize(destHits_.size(), 0);
    startAtStamp_.resize(destHits_.size(), 0);
    destinationAt_.resize(destHits_.size(), 0);
    destinationAtStamp_.resize(destHits_.size(), 0);
    // The names that occur in some destination line: a stop with any other name connects to no
    // destination line by name.
    // With few destination lines, each name also notes which of them (by their place in
    // destinationList_) it occurs in.
    destinationList_.clear();
    for (int line = 1; line <= table_.lineCount(); ++line) {
        if (destHits_[static_cast<std::size_t>(line)] != 0) {
            destinationList_.push_back(line);
        }
    }
    const bool fewDestinations = destinationList_.size() <= kDestinationMaskBits;
    if (fewDestinations) {
        nameDestinations_.resize(stopIndex.nameCount());
    }
    for (std::size_t d = 0; d < destinationList_.size(); ++d) {
        for (const StopIndex::NameOnLine& entry : stopIndex.namesIn(destinationList_[d])) {
            const auto name = static_cast<std::size_t>(entry.name);
            if (nameMark_[name] != passGeneration_) {
                nameMark_[name] = passGeneration_;
                if (fewDestinations) {
                    nameDestinations_[name] = 0;
                }
            }
            if (fewDestinations) {
                nameDestinations_[name] |= std::uint64_t{1} << d;
            }
        }
    }
}

int QueryEngine::startPosition(int line) {
    const auto at = static_cast<std::size_t>(line);
    if (startAtStamp_[at] != passGeneration_) {
        startAtStamp_[at] = passGeneration_;
        const std::u16string_view stops = stopsOf(line);
        if (startFromDirectPass_ && !stops.empty() && stops.back() == data::kStopSeparator) {
            // A text without separators that occurs ends before the closing separator, in the
            // last stop that holds it.
            startAt_[at] = startLast_[at] == npos
                               ? 0
                               : static_cast<int>(countUnit(stops.substr(0, startLast_[at]),
                                                            data::kStopSeparator)) +
                                     1;
        } else {
            startAt_[at] = lastStopContaining(stops, state_.box(StopBox::cmbStart).text);
        }
    }
    return startAt_[at];
}

int QueryEngine::destinationPosition(int line) {
    const auto at = static_cast<std::size_t>(line);
    if (destinationAtStamp_[at] != passGeneration_) {
        destinationAtStamp_[at] = passGeneration_;
        destinationAt_[at] = lastStopContaining(stopsOf(line), state_.box(StopBox::cmbStop).text);
    }
    return destinationAt_[at];
}

int QueryEngine::riddenVia(std::int32_t name, int line1, int line2, std::int32_t changeName) {
    // findstab from the positions the index keeps: the same last stops, found without a scan.
    const StopIndex& stopIndex = index();
    return std::abs(startPosition(line1) - stopIndex.lastStopContaining(line1, name)) +
           std::abs(destinationPosition(line2) - stopIndex.lastStopContaining(line2, changeName));
}

const std::vector<int>& QueryEngine::destinationLines() {
    // lisfind2 read as line numbers, once per change of the list rather than once per stop.
    const TextList& lisfind2 = state_.lisfind2();
    if (destGeneration_ != lisfind2.generation()) {
        destGeneration_ = lisfind2.generation();
        destLines_.clear();
        for (const std::u16string& item : lisfind2) {
            destLines_.push_back(lineNumberOf(item));
        }
    }
    return destLines_;
}

void QueryEngine::findtwobus(int firstbusindex, int column) {
    examineStop(firstbusindex, column);
}

void QueryEngine::examineIndexedStop(int column, int startLine, std::int32_t name) {
    // Called by findlinecoss, which wrote lisFind1 and lisfind2 itself: the start line is
    // `startLine`, and the destination lines, ascending, are those marked in
    // destHits_. Most stops lie on no destination line, and on foot near none.
    const bool byName = nameMark_[static_cast<std::size_t>(name)] == passGeneration_;
    const bool onFoot = walking() && nearDestination(startLine, column);
    if (!byName && !onFoot) {
        return;
    }
    HandlerScope scope(state_);
    const StopIndex& stopIndex = index();
    const std::u16string_view stop = stopIndex.nameText(name);
    // A change on foot names both stops and the walk's metres, as in examineStop.
    const auto record = [&](int line, const WalkChange* walk) {
        std::int32_t changeName = name;
        if (walk != nullptr) {
            const std::span<const std::int32_t> names = stopIndex.stopsOf(walk->line);
            const auto at = static_cast<std::size_t>(walk->position);
            changeName = at < names.size() ? names[at] : -1;
        }
        std::u16string& out = state_.lisRecord().appendSlot();
        appendDecimal(out, riddenVia(name, startLine, line, changeName));
        out.push_back(u',');
        appendDecimal(out, startLine);
        out.push_back(u',');
        appendDecimal(out, line);
        out.push_back(u',');
        out.append(stop);
        if (walk != nullptr) {
            out.push_back(data::kStopSeparator);
            out.append(stopAt(stopsOf(walk->line), walk->position));
            out.push_back(u',');
            appendDecimal(out, std::llround(walk->metres / 10) * 10);
        }
        out.push_back(u',');
        state_.findflag = -1;
        state_.findcount += 3;
    };
    // The lines through the stop are ascending, so the records come in the order of the plain
    // scan; the lines reached on foot are merged in, a line through the stop itself taking no
    // walk.
    walks_.clear();
    if (onFoot) {
        gatherWalks(startLine, column, true);
    }
    auto walk = walks_.cbegin();
    const auto walksBefore = [&](int line) {
        for (; walk != walks_.cend() && walk->line < line; ++walk) {
            record(walk->line, &*walk);
        }
    };
    const auto throughStop = [&](int line) {
        walksBefore(line);
        if (walk != walks_.cend() && walk->line == line) {
            ++walk;
        }
        record(line, nullptr);
    };
    if (byName) {
        if (destinationList_.size() <= kDestinationMaskBits) {
            // The destination lines the name occurs in, ascending.
            for (std::uint64_t lines = nameDestinations_[static_cast<std::size_t>(name)];
                 lines != 0; lines &= lines - 1) {
                throughStop(destinationList_[static_cast<std::size_t>(std::countr_zero(lines))]);
            }
        } else {
            for (const std::int32_t line : stopIndex.linesContaining(name)) {
                if (destHits_[static_cast<std::size_t>(line)] != 0) {
                    throughStop(line);
                }
            }
        }
    }
    walksBefore(table_.lineCount() + 1);
    walks_.clear();
}

void QueryEngine::examineStop(int firstbusindex, int column) {
    HandlerScope scope(state_);
    if (firstbusindex < 1 || column < 0 ||
        static_cast<std::size_t>(firstbusindex) > state_.lisFind1().size()) {
        return;
    }
    const auto row = static_cast<std::size_t>(firstbusindex);
    const std::u16string_view stop = state_.midstopsCell(row, static_cast<std::size_t>(column));
    const std::u16string& startItem = state_.lisFind1()[row - 1];
    const std::vector<int>& destinations = destinationLines();
    const int startLine = lineNumberOf(startItem);
    const TextList& lisfind2 = state_.lisfind2();
    // Every record begins with the stops ridden, the start line, the destination line and the
    // change stop.
    const auto beginRecord = [&](int ridden, std::u16string_view lineItem) -> std::u16string& {
        std::u16string& out = state_.lisRecord().appendSlot();
        appendDecimal(out, ridden);
        out.push_back(u',');
        out.append(trimBlanks(startItem));
        out.push_back(u',');
        out.append(lineItem);
        out.push_back(u',');
        out.append(stop);
        return out;
    };
    const auto record = [&](int line, std::u16string_view lineItem) {
        std::u16string& out = beginRecord(findstab(stop, startLine, line), lineItem);
        out.push_back(u',');
        state_.findflag = -1;
        state_.findcount += 3;
    };
    // A change on foot: the record names both stops, the walk's between them after the stop's
    // separator (no stop name holds one), and the walk's metres, rounded to ten, as a fifth
    // field.
    const auto recordWalk = [&](std::u16string_view lineItem, const WalkChange& walk) {
        const std::u16string_view changeStop = stopAt(stopsOf(walk.line), walk.position);
        std::u16string& out =
            beginRecord(findstab(stop, startLine, walk.line, changeStop), lineItem);
        out.push_back(data::kStopSeparator);
        out.append(changeStop);
        out.push_back(u',');
        appendDecimal(out, std::llround(walk.metres / 10) * 10);
        out.push_back(u',');
        state_.findflag = -1;
        state_.findcount += 3;
    };
    if (walking()) {
        gatherWalks(startLine, column, false);
    }
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        const int line = destinations[i];
        if (occursIn(stopsOf(line), stop)) {
            record(line, trimBlanks(lisfind2[i]));
        } else if (walking()) {
            const auto walk = std::lower_bound(
                walks_.cbegin(), walks_.cend(), line,
                [](const WalkChange& change, int wanted) { return change.line < wanted; });
            if (walk != walks_.cend() && walk->line == line) {
                recordWalk(trimBlanks(lisfind2[i]), *walk);
            }
        }
    }
}

int QueryEngine::findstab(std::u16string_view midstop, int line1, int line2) {
    return findstab(midstop, line1, line2, midstop);
}

int QueryEngine::findstab(std::u16string_view midstop, int line1, int line2,
                          std::u16string_view changeStop) {
    // The last stop wins everywhere: each position is that of the last stop containing the text.
    const int startAt = lastStopContaining(stopsOf(line1), state_.box(StopBox::cmbStart).text);
    const int destinationAt = lastStopContaining(stopsOf(line2), state_.box(StopBox::cmbStop).text);
    const int changeOnFirst = lastStopContaining(stopsOf(line1), midstop);
    const int changeOnSecond = lastStopContaining(stopsOf(line2), changeStop);
    return std::abs(startAt - changeOnFirst) + std::abs(destinationAt - changeOnSecond);
}

void QueryEngine::addbut2() {
    HandlerScope scope(state_);
    // Every record is reported; the fields live only for this call.
    const TextList& records = state_.lisRecord();
    for (std::size_t r = 0; r < records.size(); ++r) {
        const std::u16string_view record = records[r];
        // The first three fields are numbers. The rest, up to the last comma, names the stop:
        // read whole, since a feed's stop name may hold a comma; a change on foot adds the
        // separator, the stop it walks to and a comma with the metres.
        fields_.clear();
        std::size_t previous = 0;
        for (std::size_t p = 0; p < record.size() && fields_.size() < 3; ++p) {
            if (record[p] == u',') {
                fields_.push_back(record.substr(previous, p - previous));
                previous = p + 1;
            }
        }
        const auto field = [this](std::size_t f) {
            return f < fields_.size() ? fields_[f] : std::u16string_view{};
        };
        std::u16string_view stop;
        const std::size_t lastComma = record.rfind(u',');
        if (fields_.size() == 3 && lastComma != npos && lastComma >= previous) {
            stop = record.substr(previous, lastComma - previous);
        }
        std::u16string_view walkStop;
        std::u16string_view metres;
        const std::size_t walkAt = stop.find(data::kStopSeparator);
        if (walkAt != npos) {
            walkStop = stop.substr(walkAt + 1);
            stop = stop.substr(0, walkAt);
            const std::size_t comma = walkStop.rfind(u',');
            if (comma != npos) {
                metres = walkStop.substr(comma + 1);
                walkStop = walkStop.substr(0, comma);
            }
        }
        const int startLine = lineNumberOf(field(1));
        const int destinationLine = lineNumberOf(field(2));

        ResultRow& hint = state_.appendView1Row();
        hint.text.assign(hintRowText_);
        hint.icon = kLineIcon;
        hint.smallIcon = kHintIcon;
        hint.hasSubItem = true;
        if (walkAt != npos) {
            texts_.walkTransferHint(hint.subItem, nameOf(startLine), stop, metres, walkStop,
                                    nameOf(destinationLine), field(0));
        } else {
            texts_.transferHint(hint.subItem, nameOf(startLine), stop, nameOf(destinationLine),
                                field(0));
        }
        appendLineRow(startLine, false);
        appendLineRow(destinationLine, false);
    }
}

const StopListText& QueryEngine::stopListText() {
    if (!stopListTextMade_) {
        stopListTextMade_ = true;
        (void)stopListText_.assign(table_.stationlist);
    }
    return stopListText_;
}

void QueryEngine::rebuildEntries(StopBox box) {
    TextList& entries = state_.entriesForRebuild(box);
    entries.clear();
    pattern_.assign(state_.box(box).text);
    const std::u16string_view required = pattern_.requiredText();
    if (!required.empty() && stopListText().usable()) {
        // Only the names that hold the pattern's plain characters can match: they are found in
        // one pass over the whole list, and only they are matched.
        const bool plain = pattern_.isPlainText();
        stopListText_.forEachContaining(required, [&](std::size_t k) {
            const std::u16string& name = table_.stationlist[k];
            if (plain || pattern_.matches(name)) {
                entries.appendSlot().assign(name);
            }
        });
    } else {
        for (const std::u16string& name : table_.stationlist) {
            if (pattern_.matches(name)) {
                entries.appendSlot().assign(name);
            }
        }
    }
    if (table_.emptyEntries > 0 && pattern_.matches(std::u16string_view())) {
        for (int i = 0; i < table_.emptyEntries; ++i) {
            entries.appendSlot().clear();
        }
    }
    state_.entriesRebuilt(box);
}

void QueryEngine::cmbStart_Change() {
    HandlerScope scope(state_);
    rebuildEntries(StopBox::cmbStart);
}

void QueryEngine::cmbStop_Change() {
    HandlerScope scope(state_);
    rebuildEntries(StopBox::cmbStop);
}

void QueryEngine::cmbStation_Change() {
    HandlerScope scope(state_);
    state_.requestRepaint(StopBox::cmbStation);
    rebuildEntries(StopBox::cmbStation);
}

void QueryEngine::stopBoxChanged(StopBox box) {
    switch (box) {
    case StopBox::cmbStart:
        cmbStart_Change();
        break;
    case StopBox::cmbStop:
        cmbStop_Change();
        break;
    case StopBox::cmbStation:
        cmbStation_Change();
        break;
    }
}

void QueryEngine::setStopBoxText(StopBox box, std::u16string_view text) {
    HandlerScope scope(state_);
    state_.setBoxTextFromCode(box, text);
    stopBoxChanged(box);
}

} // namespace kavento::query
