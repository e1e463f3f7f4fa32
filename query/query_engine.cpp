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

// The line numbers the items of lisFind1 or lisfind2 stand for.
std::vector<int> linesOf(const TextList& items) {
    std::vector<int> lines;
    lines.reserve(items.size());
    for (const std::u16string& item : items) {
        lines.push_back(lineNumberOf(item));
    }
    return lines;
}

void assignTexts(TextList& list, std::span<const std::u16string_view> texts) {
    list.clear();
    for (const std::u16string_view text : texts) {
        list.appendSlot().assign(text);
    }
}

} // namespace

QueryEngine::QueryEngine(const data::Network& table, FormState& state, double walkMetres,
                         const Texts& texts)
    : table_(table)
    , state_(state)
    , texts_(texts)
    , startBoxInitialText_(texts.startBoxInitialText())
    , stopBoxInitialText_(texts.stopBoxInitialText())
    , hintRowText_(texts.hintRowText())
    , walkMetres_(walkMetres > 0 ? std::min(walkMetres, data::kMaxWalkMetres) : 0) {
    // No line holds either text before the first search.
    const auto slots = static_cast<std::size_t>(table.lineCount()) + 1;
    onLines_.startLast.assign(slots, npos);
    onLines_.destination.assign(slots, 0);
}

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
    reach.forEachNear(reach.pointOf(startLine, column), walkMetres_,
                      [&](std::int32_t point, double metres, bool) {
                          for (const data::WalkReach::Served& at : reach.servedAt(point)) {
                              if (destinationsOnly && !onLines_.holdsDestination(at.line)) {
                                  continue;
                              }
                              walks_.push_back({at.line, at.position, metres});
                          }
                      });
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
    if (linkMark_.size() != reach.pointCount() || spotMark_.size() != reach.grid.siteCount()) {
        linkMark_.assign(reach.pointCount(), 0);
        spotMark_.assign(reach.grid.siteCount(), SpotMark());
        nearGeneration_ = 0;
    }
    if (++nearGeneration_ == 0) {
        std::fill(linkMark_.begin(), linkMark_.end(), 0);
        std::fill(spotMark_.begin(), spotMark_.end(), SpotMark());
        nearGeneration_ = 1;
    }
    // Reach goes both ways, so the points near a destination stop are its own neighbours.
    const int lines = std::min(table_.lineCount(), static_cast<int>(reach.lineStart.size()) - 2);
    for (int line = 1; line <= lines; ++line) {
        if (!onLines_.holdsDestination(line)) {
            continue;
        }
        for (std::uint32_t at = reach.lineStart[line]; at < reach.lineStart[line + 1]; ++at) {
            const std::int32_t point = reach.stopPoint[at];
            const std::int32_t site = reach.siteOf(point);
            if (site < 0) {
                continue;
            }
            for (const data::WalkReach::Link& link : reach.linksOf(point)) {
                linkMark_[static_cast<std::size_t>(link.point)] = nearGeneration_;
            }
            SpotMark& spot = spotMark_[static_cast<std::size_t>(site)];
            if (spot.holds != nearGeneration_) {
                spot.holds = nearGeneration_;
                spot.firstHeld = point;
                spot.holdsMore = false;
            } else if (spot.firstHeld != point) {
                spot.holdsMore = true;
            }
            if (spot.asked == nearGeneration_) {
                continue;
            }
            spot.asked = nearGeneration_;
            reach.grid.forEachSiteNear(site, walkMetres_, [&](std::int32_t other, double) {
                if (other != site) {
                    spotMark_[static_cast<std::size_t>(other)].near = nearGeneration_;
                }
            });
        }
    }
}

bool QueryEngine::nearDestination(int startLine, int column) {
    const data::WalkReach& reach = walkReach();
    const std::int32_t point = reach.pointOf(startLine, column);
    const std::int32_t site = reach.siteOf(point);
    if (site < 0 || static_cast<std::size_t>(site) >= spotMark_.size()) {
        return false;
    }
    // Near a destination stop other than itself: linked to one, or within the walk of one at
    // another spot, or at the same spot as one.
    const SpotMark& spot = spotMark_[static_cast<std::size_t>(site)];
    return linkMark_[static_cast<std::size_t>(point)] == nearGeneration_ ||
           spot.near == nearGeneration_ ||
           (spot.holds == nearGeneration_ && (spot.holdsMore || spot.firstHeld != point));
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
    row.kind = RowKind::line;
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
    const int line = firstLineNamed(table_, wanted);
    if (line == 0) {
        state_.showMessage(texts_.lineNotFoundMessage());
        return;
    }
    // addDate lists line i at row i - 1.
    const int found = line - 1;
    state_.scrollView1To(found);
    state_.selectView1Row(found);
    state_.focusView1();
    const ResultRow& row = state_.View1()[static_cast<std::size_t>(found)];
    state_.setView1ToolTip(row.hasSubItem ? std::u16string_view(row.subItem)
                                          : std::u16string_view{});
}

void QueryEngine::cmdStation_Click() {
    HandlerScope scope(state_);
    state_.clearView1();
    for (const int line : linesThrough(table_, state_.box(StopBox::cmbStation).text)) {
        appendLineRow(line, false);
    }
}

void QueryEngine::findlab(std::u16string_view stationname) {
    HandlerScope scope(state_);
    // Filled afresh: whatever an earlier search left to fill goes.
    state_.deferLisLab(nullptr);
    assignTexts(state_.lisLab(),
                neighbouringStops(table_, stationname, linesOf(state_.lisFind1())));
}

void QueryEngine::deferFindlab(std::u16string_view stationname) {
    // findlab as the search runs it, its list filled when someone reads it: the start lines and
    // the name are taken now, as findlab would read them now.
    state_.deferLisLab([&table = table_, name = std::u16string(stationname),
                        lines = linesOf(state_.lisFind1())](TextList& lisLab) {
        assignTexts(lisLab, neighbouringStops(table, name, lines));
    });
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
    const LinesFound found = searchLines(start, destination);
    state_.findcount = found.rows();
    // findlab's list is read only by the message of a search that found nothing; otherwise it is
    // filled only if someone looks at it.
    if (!found.any()) {
        findlab(start);
    } else {
        deferFindlab(start);
    }
    if (!state_.lisRecord().empty()) {
        addbut2();
    }
    if (!found.any()) {
        state_.showMessage(texts_.noTransferMessage(start, state_.lisLab().items()));
    }
}

void QueryEngine::findlinecoss(std::u16string_view findstart, std::u16string_view findstop) {
    HandlerScope scope(state_);
    state_.findcount += searchLines(findstart, findstop).rows();
}

QueryEngine::LinesFound QueryEngine::searchLines(std::u16string_view findstart,
                                                 std::u16string_view findstop) {
    HandlerScope scope(state_);
    LinesFound found;
    // Direct lines. Where each line holds each text is kept for the transfer pass, which asks
    // the same questions of the same lines; the start text's last occurrence tells findstab's
    // start position later.
    findTextsOnLines(table_, findstart, findstop, onLines_);
    for (int line = 1; line <= table_.lineCount(); ++line) {
        if (onLines_.direct(line)) {
            appendLineRow(line, false);
            ++found.direct;
        }
    }
    if (found.direct != 0) {
        return found;
    }

    // Connections with one change.
    TextList& lisFind1 = state_.lisFind1();
    TextList& lisfind2 = state_.lisfind2();
    lisFind1.clear();
    lisfind2.clear();
    for (int line = 1; line <= table_.lineCount(); ++line) {
        if (onLines_.holdsStart(line)) {
            appendDecimal(lisFind1.appendSlot(), line);
        }
        if (onLines_.holdsDestination(line)) {
            appendDecimal(lisfind2.appendSlot(), line);
        }
    }
    if (lisFind1.empty() || lisfind2.empty()) {
        return found;
    }
    if (walking()) {
        markPointsNearDestinations();
    }
    found.connections = index().usable() ? indexedTransferPass(findstart) : plainTransferPass();
    return found;
}

std::size_t QueryEngine::plainTransferPass() {
    // Every start line is scanned, however many there are: midstops has a row for each.
    const TextList& lisFind1 = state_.lisFind1();
    std::size_t records = 0;
    for (std::size_t k = 1; k <= lisFind1.size(); ++k) {
        const std::u16string_view stops = stopsOf(lineNumberOf(lisFind1[k - 1]));
        std::size_t found = 0;
        int column = 0;
        std::size_t previous = 0;
        for (std::size_t p = 0; p < stops.size() && found == 0; ++p) {
            if (stops[p] == data::kStopSeparator) {
                state_.midstopsCell(k, static_cast<std::size_t>(column)) =
                    stops.substr(previous, p - previous);
                found = examineStop(static_cast<int>(k), column);
                previous = p + 1;
                ++column;
            }
        }
        state_.findflag = found != 0 ? -1 : 0;
        records += found;
    }
    return records;
}

std::size_t QueryEngine::indexedTransferPass(std::u16string_view findstart) {
    beginIndexedPass();
    // findstab reads the start box; when that holds the searched text, whose last occurrence the
    // direct pass found, the start position is counted from there.
    startFromDirectPass_ = findstart == state_.box(StopBox::cmbStart).text && !findstart.empty() &&
                           findstart.find(data::kStopSeparator) == npos;
    const StopIndex& stopIndex = index();
    const TextList& lisFind1 = state_.lisFind1();
    std::size_t records = 0;
    for (std::size_t k = 1; k <= lisFind1.size(); ++k) {
        const int line = lineNumberOf(lisFind1[k - 1]);
        // The index split the same sequence: its names are the line's stops, in order.
        const std::span<const std::int32_t> names = stopIndex.stopsOf(line);
        const std::span<std::u16string_view> cells = state_.midstopsRow(k, names.size());
        std::size_t found = 0;
        for (std::size_t column = 0; column < names.size() && found == 0; ++column) {
            cells[column] = stopIndex.nameText(names[column]);
            found = examineIndexedStop(static_cast<int>(column), line, names[column]);
        }
        state_.findflag = found != 0 ? -1 : 0;
        records += found;
    }
    return records;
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
    startAt_.resize(onLines_.destination.size(), 0);
    startAtStamp_.resize(onLines_.destination.size(), 0);
    destinationAt_.resize(onLines_.destination.size(), 0);
    destinationAtStamp_.resize(onLines_.destination.size(), 0);
    // The names that occur in some destination line: a stop with any other name connects to no
    // destination line by name.
    // With few destination lines, each name also notes which of them (by their place in
    // destinationList_) it occurs in.
    destinationList_.clear();
    for (int line = 1; line <= table_.lineCount(); ++line) {
        if (onLines_.holdsDestination(line)) {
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
            startAt_[at] = onLines_.startLast[at] == npos
                               ? 0
                               : static_cast<int>(countUnit(stops.substr(0, onLines_.startLast[at]),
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
    HandlerScope scope(state_);
    const std::size_t records = examineStop(firstbusindex, column);
    if (records != 0) {
        state_.findflag = -1;
        state_.findcount += 3 * static_cast<std::int64_t>(records);
    }
}

void QueryEngine::writeRecord(const OneChange& change) {
    appendTransferRecord(state_.lisRecord().appendSlot(), change);
}

std::size_t QueryEngine::examineIndexedStop(int column, int startLine, std::int32_t name) {
    // Called by findlinecoss, which wrote lisFind1 and lisfind2 itself: the start line is
    // `startLine`, and the destination lines, ascending, are those marked in
    // onLines_. Most stops lie on no destination line, and on foot near none.
    const bool byName = nameMark_[static_cast<std::size_t>(name)] == passGeneration_;
    const bool onFoot = walking() && nearDestination(startLine, column);
    if (!byName && !onFoot) {
        return 0;
    }
    HandlerScope scope(state_);
    const StopIndex& stopIndex = index();
    const std::u16string_view stop = stopIndex.nameText(name);
    // A change on foot names both stops and the walk's metres, as in examineStop.
    std::size_t records = 0;
    const auto record = [&](int line, const WalkChange* walk) {
        std::int32_t changeName = name;
        OneChange change;
        change.firstLine = startLine;
        change.secondLine = line;
        change.changeStop = stop;
        if (walk != nullptr) {
            const std::span<const std::int32_t> names = stopIndex.stopsOf(walk->line);
            const auto at = static_cast<std::size_t>(walk->position);
            changeName = at < names.size() ? names[at] : -1;
            change.onFoot = true;
            change.walkedTo = stopAt(stopsOf(walk->line), walk->position);
            change.walkMetres = roundedWalkMetres(walk->metres);
        }
        change.ridden = riddenVia(name, startLine, line, changeName);
        writeRecord(change);
        ++records;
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
                if (onLines_.holdsDestination(line)) {
                    throughStop(line);
                }
            }
        }
    }
    walksBefore(table_.lineCount() + 1);
    walks_.clear();
    return records;
}

std::size_t QueryEngine::examineStop(int firstbusindex, int column) {
    HandlerScope scope(state_);
    if (firstbusindex < 1 || column < 0 ||
        static_cast<std::size_t>(firstbusindex) > state_.lisFind1().size()) {
        return 0;
    }
    const auto row = static_cast<std::size_t>(firstbusindex);
    const std::u16string_view stop = state_.midstopsCell(row, static_cast<std::size_t>(column));
    const std::vector<int>& destinations = destinationLines();
    const int startLine = lineNumberOf(state_.lisFind1()[row - 1]);
    if (walking()) {
        gatherWalks(startLine, column, false);
    }
    std::size_t records = 0;
    for (const int line : destinations) {
        OneChange change;
        change.firstLine = startLine;
        change.secondLine = line;
        change.changeStop = stop;
        if (occursIn(stopsOf(line), stop)) {
            change.ridden = findstab(stop, startLine, line);
        } else if (walking()) {
            // A change on foot: the record names both stops and the walk's metres.
            const auto walk = std::lower_bound(
                walks_.cbegin(), walks_.cend(), line,
                [](const WalkChange& near, int wanted) { return near.line < wanted; });
            if (walk == walks_.cend() || walk->line != line) {
                continue;
            }
            change.onFoot = true;
            change.walkedTo = stopAt(stopsOf(line), walk->position);
            change.walkMetres = roundedWalkMetres(walk->metres);
            change.ridden = findstab(stop, startLine, line, change.walkedTo);
        } else {
            continue;
        }
        writeRecord(change);
        ++records;
    }
    return records;
}

int QueryEngine::findstab(std::u16string_view midstop, int line1, int line2) {
    return findstab(midstop, line1, line2, midstop);
}

int QueryEngine::findstab(std::u16string_view midstop, int line1, int line2,
                          std::u16string_view changeStop) {
    return stopsRidden(table_, line1, line2, state_.box(StopBox::cmbStart).text,
                       state_.box(StopBox::cmbStop).text, midstop, changeStop);
}

void QueryEngine::addbut2() {
    HandlerScope scope(state_);
    // Every record is reported.
    for (const std::u16string& record : state_.lisRecord()) {
        const TransferRecordFields fields = readTransferRecord(record);
        ResultRow& hint = state_.appendView1Row();
        hint.text.assign(hintRowText_);
        hint.kind = RowKind::transferHint;
        hint.hasSubItem = true;
        if (fields.onFoot) {
            texts_.walkTransferHint(hint.subItem, nameOf(fields.firstLine), fields.changeStop,
                                    fields.walkMetres, fields.walkedTo, nameOf(fields.secondLine),
                                    fields.ridden);
        } else {
            texts_.transferHint(hint.subItem, nameOf(fields.firstLine), fields.changeStop,
                                nameOf(fields.secondLine), fields.ridden);
        }
        appendLineRow(fields.firstLine, false);
        appendLineRow(fields.secondLine, false);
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
