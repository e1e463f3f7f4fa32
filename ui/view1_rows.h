// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/forms/list_view.h"
#include "query/form_state.h"

namespace kavento::ui {

// The two columns of View1, widths in twips; addDate sets them again every time.
inline constexpr float kView1LineColumnWidth = 1000;
inline constexpr float kView1StopsColumnWidth = 25000;

// The pictures of ImageList1 the rows of View1 show.
inline constexpr int kLineRowPicture = 1;
inline constexpr int kHintRowPicture = 2;

// View1's large and small picture for a row of `kind`: every row shows the line picture large,
// the hint row its own picture small.
constexpr int largePictureOf(query::RowKind /*kind*/) {
    return kLineRowPicture;
}
constexpr int smallPictureOf(query::RowKind kind) {
    return kind == query::RowKind::transferHint ? kHintRowPicture : kLineRowPicture;
}

// View1's rows as the engine's result list holds them: the list view reads them from there, so
// a row exists once, in the engine's list, and nothing is copied when the list is refilled.
class View1Rows final : public forms::ListRowSource {
public:
    explicit View1Rows(const query::ResultList& rows)
        : rows_(rows) {}

    std::size_t rowCount() const override { return rows_.size(); }
    std::u16string_view text(std::size_t row) const override { return rows_[row].text; }
    int icon(std::size_t row) const override { return largePictureOf(rows_[row].kind); }
    int smallIcon(std::size_t row) const override { return smallPictureOf(rows_[row].kind); }
    std::size_t subItemCount(std::size_t row) const override {
        return rows_[row].hasSubItem ? 1 : 0;
    }
    std::u16string_view subItemText(std::size_t row, std::size_t /*k*/) const override {
        return rows_[row].subItem;
    }
    std::u16string_view subItemToolTip(std::size_t row, std::size_t /*k*/) const override {
        const query::ResultRow& r = rows_[row];
        return r.hasSubItemToolTip ? std::u16string_view(r.subItemToolTip) : std::u16string_view();
    }

private:
    const query::ResultList& rows_;
};

} // namespace kavento::ui
