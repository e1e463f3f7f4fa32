// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>

#include "platform/forms/control.h"

class QTreeView;

namespace kavento::forms {

class ImageList;
class ImageStore;

// A sub-item: the text of one further column of a row and its own tooltip (empty: none).
struct ListSubItem {
    std::u16string text;
    std::u16string toolTip;

    bool operator==(const ListSubItem&) const = default;
};

// A row of a list view: its text (the first column), its large and small icon (numbers in the
// bound image lists, from 1; 0 for none), and its sub-items: subItems[k - 1] is sub-item k,
// shown in column k + 1.
struct ListRow {
    std::u16string text;
    int icon = 0;
    int smallIcon = 0;
    std::vector<ListSubItem> subItems;

    bool operator==(const ListRow&) const = default;
};

// A column header to be: its text and its width in twips.
struct ColumnHeader {
    std::u16string_view text;
    float widthTwips = 0;
};

// Rows a list view shows without holding copies of them: the owner keeps them and tells the view
// when they change (ListView::sourceRowsReset, sourceRowsAppended). The texts returned stay valid
// until then. A list of thousands of rows then costs nothing more than the owner's own list, and
// only the rows in sight are ever asked for.
class ListRowSource {
public:
    virtual ~ListRowSource() = default;
    virtual std::size_t rowCount() const = 0;
    virtual std::u16string_view text(std::size_t row) const = 0;
    virtual int icon(std::size_t row) const = 0;
    virtual int smallIcon(std::size_t row) const = 0;
    virtual std::size_t subItemCount(std::size_t row) const = 0;
    // Sub-item k counted from 0.
    virtual std::u16string_view subItemText(std::size_t row, std::size_t k) const = 0;
    virtual std::u16string_view subItemToolTip(std::size_t row, std::size_t k) const = 0;
};

// Rows held in a vector: those a list view holds itself (set or changed by hand), or an owner's.
class HeldListRows final : public ListRowSource {
public:
    std::vector<ListRow> rows;

    std::size_t rowCount() const override { return rows.size(); }
    std::u16string_view text(std::size_t row) const override { return rows[row].text; }
    int icon(std::size_t row) const override { return rows[row].icon; }
    int smallIcon(std::size_t row) const override { return rows[row].smallIcon; }
    std::size_t subItemCount(std::size_t row) const override { return rows[row].subItems.size(); }
    std::u16string_view subItemText(std::size_t row, std::size_t k) const override {
        return rows[row].subItems[k].text;
    }
    std::u16string_view subItemToolTip(std::size_t row, std::size_t k) const override {
        return rows[row].subItems[k].toolTip;
    }
};

// The rows and column headers of a list view as a table model. The rows are always read from
// one source: the owner's (ListView::setRowSource) or the rows the list holds itself. Rows
// change in bulk: a replacement is one model reset and an append one insertion, whatever the
// number of rows.
class ListViewModel final : public QAbstractTableModel {
public:
    struct Column {
        QString text;
        float width = 1440; // twips
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<Column>& columns() const { return columns_; }
    // A copy of a row, whether held or served by a source.
    ListRow row(int index) const;

    void setSmallIcons(std::shared_ptr<const ImageStore> store);

private:
    friend class ListView;

    // Copies an owner's rows into held_ and lets the owner go (before a change by hand).
    void detachSource();
    bool holdsRows() const { return source_ == &held_; }

    std::vector<Column> columns_;
    HeldListRows held_;
    // The rows are the source's first sourceRows_ (those the view was told of).
    const ListRowSource* source_ = &held_;
    std::size_t sourceRows_ = 0;
    std::shared_ptr<const ImageStore> smallIcons_;
};

// A list view in report mode: column headers with widths in twips, rows with icons and
// sub-items, a list-level tooltip, one selected row. onClick runs for every click into the
// list, on a row or not, after the row under the pointer is selected. Rows and columns are
// counted from 0.
class ListView : public Control {
public:
    ListView(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"ListView"; }

    // Column headers.
    void clearColumns();
    // The columns `columns` (texts and widths in twips) in place of all there are, as
    // clearColumns and addColumn for each would leave them. Columns that are already those
    // stay, and the rows are not laid out again.
    void resetColumns(std::span<const ColumnHeader> columns);
    // Returns the new column's index. A negative width counts as 0.
    int addColumn(std::u16string_view text, float widthTwips);
    int columnCount() const;
    std::u16string columnText(int column) const;
    float columnWidth(int column) const;
    // CTL_E_INVALIDPROPERTYVALUE for a column that does not exist or a negative width.
    com::HRESULT setColumnWidth(int column, float widthTwips);

    // Rows.
    void clearRows();
    int rowCount() const;
    // Appends a row and returns its index.
    int addRow(ListRow row);
    // CTL_E_INVALIDPROPERTYVALUE for a position outside 0 to rowCount().
    com::HRESULT insertRow(int position, ListRow row);
    // Replaces every row at once; the selection goes and the first row is at the top.
    void setRows(std::vector<ListRow> rows);
    void appendRows(std::span<const ListRow> rows);
    // The rows served by `source` from now on (null: rows held by the list again, none at
    // first), as after setRows. Any change by hand afterwards copies the source's rows first and
    // lets it go.
    void setRowSource(const ListRowSource* source);
    const ListRowSource* rowSource() const;
    // The source's rows were replaced: as setRows.
    void sourceRowsReset();
    // The source has rows at its end that the view was not told of yet.
    void sourceRowsAppended();
    // The rows stay exactly as they are, laid out as they are, but as after setRows the
    // selection goes and the first row is at the top.
    void keepRows();
    // CTL_E_INVALIDPROPERTYVALUE for a row that does not exist.
    com::HRESULT row(int index, ListRow& out) const;
    std::u16string rowText(int index) const;
    // Sub-item k (from 1) of a row; empty when it has none.
    std::u16string subItemText(int index, int subItem) const;
    // Sets sub-item k (from 1), adding empty ones before it as needed.
    com::HRESULT setSubItem(int index, int subItem, std::u16string_view text,
                            std::u16string_view toolTip = {});

    // The image lists the rows' icon numbers refer to (null: none). Report mode shows the
    // small icons.
    void setIcons(const ImageList* images);
    void setSmallIcons(const ImageList* images);

    // -1 when no row is selected.
    int selectedRow() const;
    // Selects one row (replacing any other selection); -1 clears the selection.
    com::HRESULT selectRow(int index);
    // Scrolls so that the row is in view.
    com::HRESULT ensureVisible(int index);
    // Whether the row is within the visible part of the list.
    bool isRowVisible(int index) const;

    // The list-level tooltip, shown where no sub-item has one of its own.
    std::u16string toolTipText() const;
    void setToolTipText(std::u16string_view text);

    QTreeView* view() const;
    ListViewModel* model() const { return model_; }

protected:
    void applyBackColor(const QColor& color) override;
    bool raisesMouseClick() const override { return false; }

private:
    void applyColumnWidths();
    // After the rows were replaced: the header's widths back, the first row at the top.
    void rowsReplaced();
    void viewportClicked();

    ListViewModel* model_ = nullptr;
    std::shared_ptr<const ImageStore> largeIcons_;
};

} // namespace kavento::forms
