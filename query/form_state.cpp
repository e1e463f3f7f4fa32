// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/form_state.h"

namespace kavento::query {

// Only the start and destination boxes get initial texts; cmbStation starts empty.
FormState::FormState(const Texts& texts) {
    cmbStart_.text = texts.startBoxInitialText();
    cmbStop_.text = texts.stopBoxInitialText();
}

// Grows midstops_ to reach the cell, new rows and cells being empty views, and returns a reference
// to write through; it stays valid only until midstops_ or that row grows again.
std::u16string_view& FormState::midstopsCell(std::size_t row, std::size_t column) {
    if (row >= midstops_.size()) {
        midstops_.resize(row + 1);
    }
    std::vector<std::u16string_view>& cells = midstops_[row];
    if (column >= cells.size()) {
        cells.resize(column + 1);
    }
    return cells[column];
}

// Never shrinks a row: after the call it has at least columns cells, possibly more.
std::span<std::u16string_view> FormState::midstopsRow(std::size_t row, std::size_t columns) {
    if (row >= midstops_.size()) {
        midstops_.resize(row + 1);
    }
    std::vector<std::u16string_view>& cells = midstops_[row];
    if (columns > cells.size()) {
        cells.resize(columns);
    }
    return cells;
}

// cmbStation breaks out to the return after the switch, which also serves any value outside the
// enum.
const StopBoxState& FormState::box(StopBox which) const {
    switch (which) {
    case StopBox::cmbStart:
        return cmbStart_;
    case StopBox::cmbStop:
        return cmbStop_;
    case StopBox::cmbStation:
        break;
    }
    return cmbStation_;
}

// The const_cast only undoes the const added on the same line, since *this is not const here.
StopBoxState& FormState::boxState(StopBox which) {
    return const_cast<StopBoxState&>(static_cast<const FormState&>(*this).box(which));
}

void FormState::setEditTextByUser(StopBox which, std::u16string_view text) {
    boxState(which).text.assign(text);
}

// Any negative or out-of-range row clears the selection to -1.
void FormState::setView1SelectionByUser(int row) {
    view1SelectedRow_ = row >= 0 && static_cast<std::size_t>(row) < View1_.size() ? row : -1;
}

// The reset is only flagged and reaches the observer at the next flushRows; rows appended before
// then belong to it, so delivery restarts from row 0.
void FormState::clearView1() {
    View1_.clear();
    view1SelectedRow_ = -1;
    rowsResetPending_ = true;
    rowsKeptPending_ = false;
    firstUndeliveredRow_ = 0;
}

void FormState::keepView1Rows() {
    view1SelectedRow_ = -1;
    // Rows the observer was not told of yet cannot be kept: they go with a reset.
    if (rowsResetPending_ || firstUndeliveredRow_ != View1_.size()) {
        rowsResetPending_ = true;
        rowsKeptPending_ = false;
        firstUndeliveredRow_ = 0;
    } else {
        // Every row was delivered and no reset waits, so the next flush sends view1RowsKept.
        rowsKeptPending_ = true;
    }
}

// Each notifying call flushes first, so the observer has View1's rows current before it hears
// anything else.
void FormState::resetView1Columns() {
    flushRows();
    if (observer_ != nullptr) {
        observer_->view1ColumnsReset();
    }
}

ResultRow& FormState::appendView1Row() {
    // The caller fills the row after this returns, so the delivery waits for the next
    // notification or the end of the handler.
    return View1_.appendSlot();
}

void FormState::selectView1Row(int row) {
    flushRows();
    view1SelectedRow_ = row;
    if (observer_ != nullptr) {
        observer_->view1SelectionRequested(row);
    }
}

void FormState::scrollView1To(int row) {
    flushRows();
    if (observer_ != nullptr) {
        observer_->view1ScrollToRequested(row);
    }
}

void FormState::focusView1() {
    flushRows();
    if (observer_ != nullptr) {
        observer_->view1FocusRequested();
    }
}

void FormState::setView1ToolTip(std::u16string_view text) {
    flushRows();
    view1ToolTip_.assign(text);
    if (observer_ != nullptr) {
        observer_->view1ToolTipChanged(view1ToolTip_);
    }
}

void FormState::setBoxTextFromCode(StopBox which, std::u16string_view text) {
    flushRows();
    StopBoxState& state = boxState(which);
    state.text.assign(text);
    if (observer_ != nullptr) {
        observer_->stopBoxTextSet(which, state.text);
    }
}

TextList& FormState::entriesForRebuild(StopBox which) {
    return boxState(which).entries;
}

void FormState::entriesRebuilt(StopBox which) {
    flushRows();
    if (observer_ != nullptr) {
        observer_->stopBoxEntriesReplaced(which, boxState(which).entries.items());
    }
}

void FormState::requestRepaint(StopBox which) {
    flushRows();
    if (observer_ != nullptr) {
        observer_->stopBoxRepaintRequested(which);
    }
}

void FormState::showMessage(std::u16string_view text) {
    flushRows();
    lastMessage_.assign(text);
    ++messageCount_;
    if (observer_ != nullptr) {
        observer_->messageShown(lastMessage_);
    }
}

// Rows are flushed only when the outermost handler ends; nested scopes deliver nothing on their
// own.
void FormState::endHandler() {
    if (--handlerDepth_ == 0) {
        flushRows();
    }
}

// Flags are cleared even without an observer, so pending notices are dropped rather than held. A
// reset covers every row, so no append follows it. Example: without a reset, rows 2 to 4 new give
// view1RowsAppended(2, 3).
void FormState::flushRows() {
    const std::size_t size = View1_.size();
    if (rowsKeptPending_) {
        rowsKeptPending_ = false;
        if (observer_ != nullptr) {
            observer_->view1RowsKept();
        }
    }
    if (rowsResetPending_) {
        rowsResetPending_ = false;
        firstUndeliveredRow_ = size;
        if (observer_ != nullptr) {
            observer_->view1RowsReset();
        }
        return;
    }
    if (size > firstUndeliveredRow_) {
        const std::size_t first = firstUndeliveredRow_;
        firstUndeliveredRow_ = size;
        if (observer_ != nullptr) {
            observer_->view1RowsAppended(first, size - first);
        }
    }
}

} // namespace kavento::query
