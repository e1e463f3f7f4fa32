// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/view1_rows.h"

namespace kavento::ui {

// The kind is ignored: every row gets the line picture as its large picture.
int largePictureOf(query::RowKind /*kind*/) {
    return kLineRowPicture;
}

int smallPictureOf(query::RowKind kind) {
    // Lines break out to the line picture at the end; that return also covers any value outside
    // the listed kinds.
    switch (kind) {
    case query::RowKind::line:
        break;
    case query::RowKind::transferHint:
        return kHintRowPicture;
    }
    return kLineRowPicture;
}

// The view points into the row's own string, so it stays valid only while that row of the result
// list is unchanged. A row without a tooltip gives an empty view.
std::u16string_view View1Rows::subItemToolTip(std::size_t row, std::size_t /*k*/) const {
    const query::ResultRow& r = rows_[row];
    return r.hasSubItemToolTip ? std::u16string_view(r.subItemToolTip) : std::u16string_view();
}

} // namespace kavento::ui
