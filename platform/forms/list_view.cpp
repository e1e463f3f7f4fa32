// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/list_view.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>

#include "platform/forms/image_list.h"
#include "platform/forms/qt_text.h"
#include "platform/forms/twips.h"

namespace kavento::forms {

using namespace com;

namespace {

// A left press and release inside the list's viewport is a click of the list.
class ClickFilter final : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> clicked)
        : QObject(parent)
        , clicked_(std::move(clicked)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            pressed_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const bool inside = static_cast<QWidget*>(watched)->rect().contains(
                static_cast<QMouseEvent*>(event)->position().toPoint());
            if (pressed_ && inside)
                clicked_();
            pressed_ = false;
        }
        return false;
    }

private:
    std::function<void()> clicked_;
    bool pressed_ = false;
};

// The report: a row is brought into view by scrolling up or down only. A click in a wide
// column makes that cell current, and the view would scroll sideways to the cell's start,
// taking the first column out of sight; the columns stay where the user scrolled them.
class ReportView final : public QTreeView {
public:
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        QScrollBar* sideways = horizontalScrollBar();
        const int kept = sideways->value();
        QTreeView::scrollTo(index, hint);
        sideways->setValue(kept);
    }
};

} // namespace

// ListViewModel.

int ListViewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ListRow& r = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (column == 0) {
        if (role == Qt::DisplayRole)
            return toQString(r.text);
        if (role == Qt::DecorationRole && smallIcons_ && r.smallIcon > 0) {
            const QIcon icon = smallIcons_->icon(r.smallIcon);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        return {};
    }
    const std::size_t sub = static_cast<std::size_t>(column - 1);
    if (sub >= r.subItems.size())
        return {};
    if (role == Qt::DisplayRole)
        return toQString(r.subItems[sub].text);
    if (role == Qt::ToolTipRole && !r.subItems[sub].toolTip.empty())
        return toQString(r.subItems[sub].toolTip);
    return {};
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    return columns_[static_cast<std::size_t>(section)].text;
}

void ListViewModel::setSmallIcons(std::shared_ptr<const ImageStore> store) {
    smallIcons_ = std::move(store);
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

// ListView.

ListView::ListView(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new ReportView) {
    model_ = new ListViewModel(widget());
    QTreeView* v = view();
    v->setModel(model_);
    v->setRootIsDecorated(false);
    v->setItemsExpandable(false);
    v->setUniformRowHeights(true);
    v->setAllColumnsShowFocus(true);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setIconSize(QSize(16, 16));
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->header()->setStretchLastSection(false);
    v->header()->setSectionsMovable(false);
    v->header()->setSectionResizeMode(QHeaderView::Interactive);
    // The user may drag a column wider or narrower; the list keeps the width in twips.
    QObject::connect(v->header(), &QHeaderView::sectionResized, v,
                     [this](int section, int, int newSize) {
                         if (section >= 0 && section < columnCount())
                             model_->columns_[static_cast<std::size_t>(section)].width =
                                 static_cast<float>(pixelsToTwipsX(newSize));
                     });
    v->viewport()->installEventFilter(new ClickFilter(v, [this] { viewportClicked(); }));

    addStandardMembers();
    addTextProperty(u"ToolTipText", member::ToolTipText, &ListView::toolTipText,
                    &ListView::setToolTipText);
    addReadOnlyProperty(u"ListCount", member::ListCount,
                        [this] { return Variant(static_cast<std::int32_t>(rowCount())); });
    setBackColor(0x80000005u);
    setForeColor(0x80000008u);
}

QTreeView* ListView::view() const {
    return static_cast<QTreeView*>(widget());
}

void ListView::viewportClicked() {
    if (onClick)
        onClick();
}

void ListView::applyColumnWidths() {
    QHeaderView* header = view()->header();
    const QSignalBlocker block(header);
    for (int i = 0; i < columnCount(); ++i)
        header->resizeSection(i, std::max(0, twipsToPixelsX(columnWidth(i))));
}

void ListView::clearColumns() {
    if (model_->columns_.empty())
        return;
    model_->beginRemoveColumns({}, 0, columnCount() - 1);
    model_->columns_.clear();
    model_->endRemoveColumns();
}

int ListView::addColumn(std::u16string_view text, float widthTwips) {
    const int column = columnCount();
    model_->beginInsertColumns({}, column, column);
    model_->columns_.push_back({toQString(text), widthTwips > 0 ? widthTwips : 0});
    model_->endInsertColumns();
    applyColumnWidths();
    return column;
}

int ListView::columnCount() const {
    return model_->columnCount();
}

std::u16string ListView::columnText(int column) const {
    if (column < 0 || column >= columnCount())
        return {};
    return model_->columns_[static_cast<std::size_t>(column)].text.toStdU16String();
}

float ListView::columnWidth(int column) const {
    if (column < 0 || column >= columnCount())
        return 0;
    return model_->columns_[static_cast<std::size_t>(column)].width;
}

HRESULT ListView::setColumnWidth(int column, float widthTwips) {
    if (column < 0 || column >= columnCount() || !(widthTwips >= 0))
        return CTL_E_INVALIDPROPERTYVALUE;
    model_->columns_[static_cast<std::size_t>(column)].width = widthTwips;
    applyColumnWidths();
    return S_OK;
}

void ListView::clearRows() {
    setRows({});
}

int ListView::rowCount() const {
    return model_->rowCount();
}

int ListView::addRow(ListRow row) {
    const int index = rowCount();
    insertRow(index, std::move(row));
    return index;
}

HRESULT ListView::insertRow(int position, ListRow row) {
    if (position < 0 || position > rowCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    model_->beginInsertRows({}, position, position);
    model_->rows_.insert(model_->rows_.begin() + position, std::move(row));
    model_->endInsertRows();
    return S_OK;
}

void ListView::setRows(std::vector<ListRow> rows) {
    model_->beginResetModel();
    model_->rows_ = std::move(rows);
    model_->endResetModel();
    // A reset gives the header its default section sizes back.
    applyColumnWidths();
    view()->scrollToTop();
}

void ListView::appendRows(std::span<const ListRow> rows) {
    if (rows.empty())
        return;
    const int first = rowCount();
    model_->beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    model_->rows_.insert(model_->rows_.end(), rows.begin(), rows.end());
    model_->endInsertRows();
}

HRESULT ListView::row(int index, ListRow& out) const {
    if (index < 0 || index >= rowCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    out = model_->row(index);
    return S_OK;
}

std::u16string ListView::rowText(int index) const {
    if (index < 0 || index >= rowCount())
        return {};
    return model_->row(index).text;
}

std::u16string ListView::subItemText(int index, int subItem) const {
    if (index < 0 || index >= rowCount() || subItem < 1)
        return {};
    const ListRow& r = model_->row(index);
    if (static_cast<std::size_t>(subItem) > r.subItems.size())
        return {};
    return r.subItems[static_cast<std::size_t>(subItem - 1)].text;
}

HRESULT ListView::setSubItem(int index, int subItem, std::u16string_view text,
                             std::u16string_view toolTip) {
    if (index < 0 || index >= rowCount() || subItem < 1 || subItem > 255)
        return CTL_E_INVALIDPROPERTYVALUE;
    ListRow& r = model_->rows_[static_cast<std::size_t>(index)];
    if (static_cast<std::size_t>(subItem) > r.subItems.size())
        r.subItems.resize(static_cast<std::size_t>(subItem));
    r.subItems[static_cast<std::size_t>(subItem - 1)] = {std::u16string(text),
                                                         std::u16string(toolTip)};
    const QModelIndex cell = model_->index(index, subItem);
    if (cell.isValid())
        emit model_->dataChanged(cell, cell);
    return S_OK;
}

void ListView::setIcons(const ImageList* images) {
    largeIcons_ = images ? images->store() : nullptr;
}

void ListView::setSmallIcons(const ImageList* images) {
    model_->setSmallIcons(images ? images->store() : nullptr);
}

int ListView::selectedRow() const {
    const QModelIndexList rows = view()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

HRESULT ListView::selectRow(int index) {
    if (index < -1 || index >= rowCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    QItemSelectionModel* selection = view()->selectionModel();
    if (index == -1) {
        selection->clearSelection();
        return S_OK;
    }
    selection->setCurrentIndex(model_->index(index, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return S_OK;
}

HRESULT ListView::ensureVisible(int index) {
    if (index < 0 || index >= rowCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    view()->scrollTo(model_->index(index, 0), QAbstractItemView::EnsureVisible);
    return S_OK;
}

bool ListView::isRowVisible(int index) const {
    if (index < 0 || index >= rowCount())
        return false;
    const QRect r = view()->visualRect(model_->index(index, 0));
    return r.isValid() && view()->viewport()->rect().intersects(r);
}

std::u16string ListView::toolTipText() const {
    return view()->toolTip().toStdU16String();
}

void ListView::setToolTipText(std::u16string_view text) {
    view()->setToolTip(toQString(text));
}

void ListView::applyBackColor(const QColor& color) {
    QPalette p = view()->palette();
    p.setColor(QPalette::Base, color);
    view()->setPalette(p);
}

} // namespace kavento::forms
