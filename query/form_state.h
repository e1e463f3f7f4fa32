// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "query/texts.h"

namespace kavento::query {

// The three stop boxes of the main window.
enum class StopBox { cmbStart, cmbStop, cmbStation };

// What a row of View1 is; the window shows each kind with its own pictures.
enum class RowKind {
    // A line: its name, its stops as the sub-item.
    line,
    // The transfer report's hint row: the journey sentence as the sub-item.
    transferHint,
};

// One row of View1: the main text, its kind and at most one sub-item, which may carry a tooltip
// of its own.
struct ResultRow {
    std::u16string text;
    RowKind kind = RowKind::line;
    bool hasSubItem = false;
    std::u16string subItem;
    bool hasSubItemToolTip = false;
    std::u16string subItemToolTip;
};

// An ordered list that keeps its items' buffers when emptied. The lists are refilled on every
// keystroke and every search; reusing the strings spares an allocation per item.
template <typename Item>
class ReusingList {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Item& operator[](std::size_t i) const { return items_[i]; }
    const Item* begin() const { return items_.data(); }
    const Item* end() const { return items_.data() + size_; }
    std::span<const Item> items() const { return {items_.data(), size_}; }
    // Changes on every change of the content, so that a reader can keep what it derived from it.
    std::uint64_t generation() const { return generation_; }

    void clear() {
        size_ = 0;
        ++generation_;
    }
    // The next item, emptied but with its buffers kept; it belongs to the list at once.
    Item& appendSlot() {
        ++generation_;
        if (size_ == items_.size()) {
            items_.emplace_back();
        } else {
            resetItem(items_[size_]);
        }
        return items_[size_++];
    }
    void reserve(std::size_t n) { items_.reserve(n); }

private:
    static void resetItem(std::u16string& item) { item.clear(); }
    static void resetItem(ResultRow& row) {
        row.text.clear();
        row.kind = RowKind::line;
        row.hasSubItem = false;
        row.subItem.clear();
        row.hasSubItemToolTip = false;
        row.subItemToolTip.clear();
    }

    std::vector<Item> items_;
    std::size_t size_ = 0;
    std::uint64_t generation_ = 0;
};

using TextList = ReusingList<std::u16string>;
using ResultList = ReusingList<ResultRow>;

// A stop box: its edit text and its drop-down entries.
struct StopBoxState {
    std::u16string text;
    TextList entries;
};

// What the window does with the model's changes. Every callback has an empty default, so a
// listener overrides only what it shows. Row changes of View1 come batched: at most one reset or
// one append per handler, delivered before any other notification and at the handler's end.
class FormStateObserver {
public:
    virtual ~FormStateObserver() = default;
    // The column headers of View1 were removed and added again at their design widths
    // (addDate): whatever width the user dragged them to goes.
    virtual void view1ColumnsReset() {}
    // View1 was emptied and refilled: show the model's rows anew (the selection is gone).
    virtual void view1RowsReset() {}
    // View1 was emptied and refilled with exactly the rows it held: as a reset, with no row to
    // show anew. An observer that does not tell the two apart gets a reset.
    virtual void view1RowsKept() { view1RowsReset(); }
    // Rows [first, first + count) were appended to View1.
    virtual void view1RowsAppended(std::size_t /*first*/, std::size_t /*count*/) {}
    virtual void view1SelectionRequested(int /*row*/) {}
    virtual void view1ScrollToRequested(int /*row*/) {}
    virtual void view1FocusRequested() {}
    virtual void view1ToolTipChanged(std::u16string_view /*text*/) {}
    // The program set a box's edit text (the box's change handler runs right after this).
    virtual void stopBoxTextSet(StopBox /*box*/, std::u16string_view /*text*/) {}
    virtual void stopBoxEntriesReplaced(StopBox /*box*/,
                                        std::span<const std::u16string> /*entries*/) {}
    virtual void stopBoxRepaintRequested(StopBox /*box*/) {}
    // A message box with an OK button only and no icon, under the program's caption.
    virtual void messageShown(std::u16string_view /*text*/) {}
};

// What the query procedures touch on the main window: the result list View1, the hidden working
// lists and counters, the stop boxes, txtLine and the message sink. The window binds to it through
// FormStateObserver and pushes the user's edits in with the set...ByUser calls, which run nothing;
// the window then calls the handler the edit stands for.
class FormState {
public:
    // The start and destination boxes begin with the initial texts of `texts`.
    explicit FormState(const Texts& texts = sourceTexts());

    void setObserver(FormStateObserver* observer) { observer_ = observer; }

    // View1.
    const ResultList& View1() const { return View1_; }
    // The selected row counted from 0, or -1.
    int view1SelectedRow() const { return view1SelectedRow_; }
    const std::u16string& view1ToolTip() const { return view1ToolTip_; }

    // The hidden lists and the search counters.
    const TextList& lisFind1() const { return lisFind1_; }
    const TextList& lisfind2() const { return lisfind2_; }
    const TextList& lisRecord() const { return lisRecord_; }
    const TextList& lisLab() const {
        settleLisLab();
        return lisLab_;
    }
    TextList& lisFind1() { return lisFind1_; }
    TextList& lisfind2() { return lisfind2_; }
    TextList& lisRecord() { return lisRecord_; }
    TextList& lisLab() {
        settleLisLab();
        return lisLab_;
    }
    // lisLab is shown to nobody and read only when a search finds nothing, so a procedure may
    // leave how to fill it: `fill` writes the list when it is first read (replacing whatever a
    // fill left before). Nothing else changes meanwhile that the list's content depends on:
    // `fill` holds what it needs.
    void deferLisLab(std::function<void(TextList&)> fill) { pendingLisLab_ = std::move(fill); }
    // Candidate stops: row k, column j. Rows and columns grow as needed. The cells are the stops
    // where they stand in the network's stop sequences, which outlive the form's procedures.
    const std::vector<std::vector<std::u16string_view>>& midstops() const { return midstops_; }
    std::u16string_view& midstopsCell(std::size_t row, std::size_t column);
    // Row `row`, with at least `columns` columns.
    std::span<std::u16string_view> midstopsRow(std::size_t row, std::size_t columns);
    // The rows the last search wrote: one per direct line, three per connection; 0 when it found
    // nothing. Wide: a search over busy stops counts beyond what 16 bits hold.
    std::int64_t findcount = 0;
    // -1 when the scan of the last start line found a connection, else 0. Nothing steers by it.
    int findflag = 0;

    // The boxes.
    const StopBoxState& box(StopBox which) const;
    const std::u16string& txtLine() const { return txtLine_; }

    // Messages shown so far.
    const std::u16string& lastMessage() const { return lastMessage_; }
    std::uint64_t messageCount() const { return messageCount_; }

    // The window's side: the user's edits, taken as they are; nothing runs.
    void setEditTextByUser(StopBox which, std::u16string_view text);
    void setTxtLineByUser(std::u16string_view text) { txtLine_.assign(text); }
    // The user selected a row (counted from 0) or cleared the selection (-1).
    void setView1SelectionByUser(int row);

    // The procedures' side; each call notifies the observer.
    void clearView1();
    // What clearView1 and appending the very rows View1 holds would do, the rows left alone.
    void keepView1Rows();
    // Removes and adds View1's two column headers at their design widths.
    void resetView1Columns();
    ResultRow& appendView1Row();
    void selectView1Row(int row);
    void scrollView1To(int row);
    void focusView1();
    void setView1ToolTip(std::u16string_view text);
    void setBoxTextFromCode(StopBox which, std::u16string_view text);
    TextList& entriesForRebuild(StopBox which);
    void entriesRebuilt(StopBox which);
    void requestRepaint(StopBox which);
    void showMessage(std::u16string_view text);

    // A handler runs between these two; row changes are delivered when the outermost one ends.
    void beginHandler() { ++handlerDepth_; }
    void endHandler();

private:
    void settleLisLab() const {
        if (pendingLisLab_) {
            const std::function<void(TextList&)> fill = std::move(pendingLisLab_);
            pendingLisLab_ = nullptr;
            fill(lisLab_);
        }
    }
    StopBoxState& boxState(StopBox which);
    // Hands pending row changes of View1 to the observer.
    void flushRows();

    FormStateObserver* observer_ = nullptr;
    ResultList View1_;
    int view1SelectedRow_ = -1;
    std::u16string view1ToolTip_;
    TextList lisFind1_;
    TextList lisfind2_;
    TextList lisRecord_;
    // Filled on reading when a fill is pending.
    mutable TextList lisLab_;
    mutable std::function<void(TextList&)> pendingLisLab_;
    std::vector<std::vector<std::u16string_view>> midstops_;
    StopBoxState cmbStart_;
    StopBoxState cmbStop_;
    StopBoxState cmbStation_;
    std::u16string txtLine_;
    std::u16string lastMessage_;
    std::uint64_t messageCount_ = 0;

    int handlerDepth_ = 0;
    bool rowsResetPending_ = false;
    bool rowsKeptPending_ = false;
    // Rows from here on were appended since the last delivery.
    std::size_t firstUndeliveredRow_ = 0;
};

// Runs a handler's body between beginHandler and endHandler.
class HandlerScope {
public:
    explicit HandlerScope(FormState& state)
        : state_(state) {
        state_.beginHandler();
    }
    ~HandlerScope() { state_.endHandler(); }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    FormState& state_;
};

} // namespace kavento::query
