// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/network.h"
#include "query/form_state.h"
#include "query/network_queries.h"
#include "query/stop_index.h"
#include "query/stop_list_text.h"
#include "query/stop_name_pattern.h"
#include "query/texts.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kavento::query {

// The completion entries of an empty text on the built-in network: every name of the stop list
// and its three empty entries.
inline constexpr int kBuiltinCompletionEntries = data::kStationCount + data::kBuiltinEmptyEntries;

// The query procedures of the main window, working on the route table and the form state. Each
// public procedure is one of the window's (its given name kept) and may be called by the window
// as its handler; calls nest as the procedures call each other.
class QueryEngine {
public:
    // The network must be loaded and stay unchanged while the engine lives. Every loop over lines
    // runs over the lines the network holds. With `walkMetres` above 0 (kept to at most
    // data::kMaxWalkMetres) the transfer search also changes lines between stops within that
    // walk of each other: the network's reach, or one the engine finds itself when the network's
    // was found for a shorter walk. At 0 it never looks at the reach. The messages, the hint rows
    // and the boxes' initial texts are those of `texts`, which must outlive the engine.
    QueryEngine(const data::Network& table, FormState& state, double walkMetres = 0,
                const Texts& texts = sourceTexts());
    ~QueryEngine();
    QueryEngine(const QueryEngine&) = delete;
    QueryEngine& operator=(const QueryEngine&) = delete;

    // Makes the stop index on a thread of its own (the window calls it once it is up); without
    // it the first transfer search makes it.
    void startIndexing();

    double walkMetres() const { return walkMetres_; }

    // The line list.
    void addDate();
    void View1_Click();

    // Line lookup: the text of txtLine.
    void cmdLine_Click();

    // Stop lookup: the text of cmbStation.
    void cmdStation_Click();
    // The stops next to `stationname` on the lines of lisFind1, into lisLab.
    void findlab(std::u16string_view stationname);

    // Transfer search: the texts of cmbStart and cmbStop.
    void cmdPass_Click();
    void findlinecoss(std::u16string_view findstart, std::u16string_view findstop);
    // Examines the stop at column `column` of row `firstbusindex` of midstops: a record for each
    // destination line it connects to.
    void findtwobus(int firstbusindex, int column);
    // Stops ridden from the start over `midstop` to the destination; the start and destination
    // texts are those of cmbStart and cmbStop.
    int findstab(std::u16string_view midstop, int line1, int line2);
    // The same count for a change on foot: `changeStop` stands in for `midstop` on line2.
    int findstab(std::u16string_view midstop, int line1, int line2, std::u16string_view changeStop);
    // Transfer report: three rows of View1 per record of lisRecord.
    void addbut2();

    // Completion: the change handlers of the stop boxes.
    void cmbStart_Change();
    void cmbStop_Change();
    void cmbStation_Change();

    // Sets a box's edit text from code; its change handler runs at once, before this returns.
    void setStopBoxText(StopBox box, std::u16string_view text);
    // Runs the change handler of `box`.
    void stopBoxChanged(StopBox box);

private:
    // What a search between two texts found.
    struct LinesFound {
        std::size_t direct = 0;
        std::size_t connections = 0;
        bool any() const { return direct != 0 || connections != 0; }
        // findcount's measure: a row per direct line, the report's three rows per connection.
        std::int64_t rows() const {
            return static_cast<std::int64_t>(direct) + 3 * static_cast<std::int64_t>(connections);
        }
    };
    // findlinecoss's work: the direct lines into View1, or else the connections into lisRecord.
    LinesFound searchLines(std::u16string_view findstart, std::u16string_view findstop);

    std::u16string_view stopsOf(int line) const;
    std::u16string_view nameOf(int line) const;
    void appendLineRow(int line, bool withToolTip);
    void deferFindlab(std::u16string_view stationname);
    void rebuildEntries(StopBox box);
    // The stop list as one text, made at the first keystroke.
    const StopListText& stopListText();
    const std::vector<int>& destinationLines();
    // findtwobus's rule for stop `column` of row `firstbusindex`, by plain scans: the number of
    // records it wrote.
    std::size_t examineStop(int firstbusindex, int column);
    void writeRecord(const OneChange& change);

    // The transfer passes: each start line of lisFind1 scanned up to its first stop that
    // connects; the number of records written.
    std::size_t plainTransferPass();
    // The same from the stop index.
    std::size_t indexedTransferPass(std::u16string_view findstart);
    void beginIndexedPass();
    // findtwobus's rule for the stop of start line `startLine` whose name the index knows as
    // `name`: the number of records it wrote.
    std::size_t examineIndexedStop(int column, int startLine, std::int32_t name);
    // findstab's positions of the start and destination texts on a line, each found once per
    // search, and its count from them.
    int startPosition(int line);
    int destinationPosition(int line);
    int riddenVia(std::int32_t name, int line1, int line2, std::int32_t changeName);

    // A change on foot to `line`: to its stop at `position` (from 0), `metres` away.
    struct WalkChange {
        int line;
        int position;
        double metres;
    };
    bool walking() const { return walkMetres_ > 0; }
    const data::WalkReach& walkReach();
    // Into walks_, by line: for each line (only destination lines when `destinationsOnly`), its
    // stop within reach nearest to stop `column` of `startLine`, the first along it on a tie.
    void gatherWalks(int startLine, int column, bool destinationsOnly);
    // Marks the points within reach of a stop of a destination line, so that the scan of the
    // start lines gathers walks only where there are some. Spots (of many points, perhaps) are
    // marked whole, each asked of the grid once, so that a crowd of stops at one spot costs its
    // size and not its pairs.
    void markPointsNearDestinations();
    bool nearDestination(int startLine, int column);

    const data::Network& table_;
    FormState& state_;
    const Texts& texts_;
    // The texts that every search compares with or writes, asked for once.
    const std::u16string startBoxInitialText_;
    const std::u16string stopBoxInitialText_;
    const std::u16string hintRowText_;
    // The stop index (and the reach for a longer walk than the network's), made on a thread of
    // its own from startIndexing, or by the first transfer search that needs it, which waits
    // for a thread that is still at it.
    const StopIndex& index();
    void buildIndex();
    bool indexingStarted_ = false;
    const double walkMetres_;
    // The reach for this walk when the network's own was found for a shorter one; made on the
    // index's thread (so declared before it).
    std::unique_ptr<data::WalkReach> ownReach_;
    std::unique_ptr<StopIndex> index_;
    std::thread indexBuilder_;
    std::vector<WalkChange> walks_;
    // Per point: linked to a destination stop. Per spot: within the walk of a destination stop at
    // another spot; holding destination stops (the first of them, and whether there are more);
    // asked of the grid. Each holds the generation of the search that set it.
    struct SpotMark {
        std::uint32_t near = 0;
        std::uint32_t holds = 0;
        std::uint32_t asked = 0;
        std::int32_t firstHeld = -1;
        bool holdsMore = false;
    };
    std::vector<std::uint32_t> linkMark_;
    std::vector<SpotMark> spotMark_;
    std::uint32_t nearGeneration_ = 0;

    // Scratch kept between calls so that a search allocates next to nothing.
    StopNamePattern pattern_;
    StopListText stopListText_;
    bool stopListTextMade_ = false;
    // View1's generation right after addDate filled it; while it is unchanged, View1 holds the
    // line list (it depends on the network alone).
    std::uint64_t lineListGeneration_ = 0;
    bool lineListMade_ = false;
    // Where the last search's two texts occur, line by line.
    TextsOnLines onLines_;
    // Per indexed transfer pass (stamped with its generation): the names that occur in some
    // destination line, and the start and destination texts' positions on the lines.
    std::uint32_t passGeneration_ = 0;
    std::vector<std::uint32_t> nameMark_;
    std::vector<int> destinationList_;
    static constexpr std::size_t kDestinationMaskBits = 64;
    std::vector<std::uint64_t> nameDestinations_;
    bool startFromDirectPass_ = false;
    std::vector<int> startAt_;
    std::vector<std::uint32_t> startAtStamp_;
    std::vector<int> destinationAt_;
    std::vector<std::uint32_t> destinationAtStamp_;
    // lisfind2 as line numbers, rebuilt when the list changes.
    std::vector<int> destLines_;
    std::uint64_t destGeneration_ = ~std::uint64_t{0};
};

} // namespace kavento::query
