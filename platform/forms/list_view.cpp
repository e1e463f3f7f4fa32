// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/list_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <QApplication>
#include <QCache>
#include <QColorSpace>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTextLayout>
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
// The column headers are measured in the font they are drawn in. Qt measures each section in
// bold, for headers that draw the current column bold; these never do (their sections are not
// highlighted), and measuring in bold loads the bold faces of the fonts, the CJK one among them
// (megabytes), only to find the same height.
class ReportHeader final : public QHeaderView {
public:
    explicit ReportHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent) {}

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        if (highlightSections() || !model())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        const QVariant size = model()->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
        if (size.isValid() && size.canConvert<QSize>())
            return qvariant_cast<QSize>(size);
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.section = logicalIndex;
        const QVariant font = model()->headerData(logicalIndex, orientation(), Qt::FontRole);
        opt.fontMetrics = QFontMetrics(
            font.isValid() && font.canConvert<QFont>() ? qvariant_cast<QFont>(font) : this->font());
        opt.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        const QVariant decoration =
            model()->headerData(logicalIndex, orientation(), Qt::DecorationRole);
        opt.icon = qvariant_cast<QIcon>(decoration);
        if (opt.icon.isNull())
            opt.icon = qvariant_cast<QPixmap>(decoration);
        if (isSortIndicatorShown())
            opt.sortIndicator = QStyleOptionHeader::SortDown;
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    }
};

class ReportView final : public QTreeView {
public:
    ReportView() {
        // As the tree view's own header, but measured as drawn.
        auto* header = new ReportHeader(this);
        header->setSectionsMovable(true);
        header->setStretchLastSection(true);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setHeader(header);
    }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        QScrollBar* sideways = horizontalScrollBar();
        const int kept = sideways->value();
        QTreeView::scrollTo(index, hint);
        sideways->setValue(kept);
    }
};

// Paints a cell as the style does, but keeps each cell's text laid out: the rows of a long list
// are painted again at every scroll and selection, and laying out their long texts afresh
// (shaping them, and once more to see whether they must be cut short) is most of what that
// costs. A cell's layout is made again only when its text, font or width changed.
// Once laid out, blending the glyphs of a long text is most of what is left; a cell painted
// again over the same plain background, in the same pen, gets the very pixels it got the last
// time copied back (see KeptPixels).
class ReportDelegate final : public QStyledItemDelegate {
public:
    explicit ReportDelegate(QAbstractItemView* view)
        : QStyledItemDelegate(view) {
        QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
                         [this] { ++scrolls_; });
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (opt.text.isEmpty() || opt.direction != Qt::LeftToRight ||
            (opt.features & QStyleOptionViewItem::WrapText) ||
            (opt.state & QStyle::State_Editing) || opt.textElideMode != Qt::ElideRight) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();

        const QRect display = textPlace(style, opt);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = display.adjusted(margin, 0, -margin, 0);

        Text& text = laidOut(index, opt, textRect.width());

        // Everything but the text as the style draws it, then the text where it would.
        QStyleOptionViewItem rest = opt;
        rest.text.clear();
        painter->save();
        style->drawControl(QStyle::CE_ItemViewItem, &rest, painter, widget);
        QPalette::ColorGroup group =
            (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected)
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        painter->setClipRect(opt.rect);
        const QRect lineRect =
            QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment & Qt::AlignVertical_Mask,
                                QSize(textRect.width(), text.height), textRect);
        painter->setFont(opt.font);
        const QPoint at(textRect.x(), lineRect.top());
        if (!drawKept(painter, index, text, at, opt.rect))
            painter->drawStaticText(at, text.shown);
        painter->restore();
    }

private:
    struct Text {
        QString source;
        QFont font;
        int width = 0;
        int height = 0;
        QStaticText shown;
        // Tells this layout from any made before or after it for the same cell.
        quint64 serial = 0;
        // How often the list had scrolled when the cell was first painted. Its pixels are kept
        // once the list has scrolled since: they pay when the list moves, and a list that stays
        // as it was shown (the first screen at start) keeps none.
        quint64 firstPaintedAt = 0;
    };

    // Where the style puts a cell's text, relative to the cell, for cells alike in everything
    // that decides it: the cells of a column, but for their place. The style finds it by laying
    // out a text beside the icon, which shapes the text each time.
    struct TextPlace {
        const QStyle* style = nullptr;
        const QWidget* widget = nullptr;
        QSize size;
        QStyleOptionViewItem::ViewItemFeatures features;
        QSize decorationSize;
        QStyleOptionViewItem::Position decorationPosition = QStyleOptionViewItem::Left;
        Qt::Alignment decorationAlignment;
        Qt::Alignment displayAlignment;
        QFont font;
        QRect display;
    };

    // Where the style puts the text: all the room beside the icon, whatever the text.
    QRect textPlace(const QStyle* style, const QStyleOptionViewItem& opt) const {
        const auto alike = [&](const TextPlace& p) {
            return p.style == style && p.widget == opt.widget && p.size == opt.rect.size() &&
                   p.features == opt.features && p.decorationSize == opt.decorationSize &&
                   p.decorationPosition == opt.decorationPosition &&
                   p.decorationAlignment == opt.decorationAlignment &&
                   p.displayAlignment == opt.displayAlignment && p.font == opt.font;
        };
        for (const TextPlace& p : places_) {
            if (p.style && alike(p))
                return p.display.translated(opt.rect.topLeft());
        }
        QStyleOptionViewItem place = opt;
        place.text = QStringLiteral(" ");
        place.showDecorationSelected = true;
        const QRect display =
            style->subElementRect(QStyle::SE_ItemViewItemText, &place, opt.widget);
        TextPlace& kept = places_[nextPlace_];
        nextPlace_ = (nextPlace_ + 1) % places_.size();
        kept = {style,
                opt.widget,
                opt.rect.size(),
                opt.features,
                opt.decorationSize,
                opt.decorationPosition,
                opt.decorationAlignment,
                opt.displayAlignment,
                opt.font,
                display.translated(-opt.rect.topLeft())};
        return display;
    }

    // The pixels a cell's text left on a background of one colour, in the device's own pixels:
    // glyphs blended onto a plain colour give the same pixels wherever the cell stands, as long as
    // it stands on whole pixels. Checked against everything those pixels depend on.
    struct KeptPixels {
        quint64 serial = 0;
        QRgb background = 0;
        QRgb pen = 0;
        QPainter::RenderHints hints;
        QColorSpace colourSpace;
        int dpiX = 0;
        int dpiY = 0;
        // The area copied, relative to the text's origin.
        QRect area;
        QImage pixels;
    };

    // Whether every pixel of `area` (32 bits each) has one colour, and which.
    static bool uniform(const QImage& image, const QRect& area, QRgb& colour) {
        const QRgb* first =
            reinterpret_cast<const QRgb*>(image.constScanLine(area.top())) + area.left();
        colour = first[0];
        if (std::find_if(first, first + area.width(), [&](QRgb c) { return c != colour; }) !=
            first + area.width())
            return false;
        // The other lines against the first, as memory.
        const auto bytes = static_cast<std::size_t>(area.width()) * sizeof(QRgb);
        for (int y = area.top() + 1; y <= area.bottom(); ++y) {
            if (std::memcmp(reinterpret_cast<const QRgb*>(image.constScanLine(y)) + area.left(),
                            first, bytes) != 0)
                return false;
        }
        return true;
    }

    // Draws the text of `text` at `at`: with the pixels kept for the cell where they fit, else
    // afresh, keeping the pixels when the background was plain. Returns false, having drawn
    // nothing, where a copy would not be exact: anything but a raster image of 32-bit pixels,
    // moved by whole pixels and not scaled, painted plainly.
    bool drawKept(QPainter* painter, const QModelIndex& index, Text& text, const QPoint& at,
                  const QRect& cell) const {
        QPaintEngine* engine = painter->paintEngine();
        if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
            engine->paintDevice()->devType() != QInternal::Image)
            return false;
        auto* image = static_cast<QImage*>(engine->paintDevice());
        const QPaintDevice* device = painter->device();
        const QTransform toImage = painter->deviceTransform();
        if (image->depth() != 32 || image->devicePixelRatio() != 1 || !device ||
            device->devicePixelRatio() != 1 || toImage.type() > QTransform::TxTranslate ||
            toImage.dx() != std::floor(toImage.dx()) || toImage.dy() != std::floor(toImage.dy()) ||
            painter->opacity() != 1 ||
            painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
            painter->pen().style() != Qt::SolidLine ||
            painter->pen().brush().style() != Qt::SolidPattern)
            return false;
        // What the text can touch: the cell (its clip) as far as the device shows it.
        const QRect area =
            toImage.mapRect(cell & QRect(0, 0, device->width(), device->height())) & image->rect();
        QRgb background = 0;
        if (area.isEmpty() || !uniform(*image, area, background))
            return false;
        const QPoint origin = toImage.map(at);
        const QRgb pen = painter->pen().color().rgba();
        const QRect relative = area.translated(-origin);
        const int dpiX = device->logicalDpiX();
        const int dpiY = device->logicalDpiY();
        const quint64 key = keyOf(index);
        if (const KeptPixels* kept = pixels_.object(key)) {
            if (kept->serial == text.serial && kept->background == background && kept->pen == pen &&
                kept->hints == painter->renderHints() && kept->dpiX == dpiX && kept->dpiY == dpiY &&
                kept->area == relative && kept->pixels.format() == image->format() &&
                kept->colourSpace == image->colorSpace()) {
                painter->save();
                painter->setCompositionMode(QPainter::CompositionMode_Source);
                painter->drawImage(toImage.inverted().map(area.topLeft()), kept->pixels);
                painter->restore();
                return true;
            }
        }
        painter->drawStaticText(at, text.shown);
        // Kept only when every pixel of the area was painted now: the rest of the device is
        // what an earlier painting left.
        const QRegion clip = engine->systemClip();
        if (text.firstPaintedAt != scrolls_ &&
            (clip.isEmpty() || QRegion(area).subtracted(clip).isEmpty())) {
            auto* kept = new KeptPixels{
                text.serial, background, pen,      painter->renderHints(), image->colorSpace(),
                dpiX,        dpiY,       relative, image->copy(area)};
            const qsizetype kilobytes = kept->pixels.sizeInBytes() / 1024 + 1;
            pixels_.insert(key, kept, kilobytes);
        }
        return true;
    }

    static quint64 keyOf(const QModelIndex& index) {
        return (static_cast<quint64>(index.row()) << 16) ^
               static_cast<quint64>(index.column() & 0xffff);
    }

    Text& laidOut(const QModelIndex& index, const QStyleOptionViewItem& opt, int width) const {
        const quint64 key = keyOf(index);
        if (Text* kept = texts_.object(key)) {
            if (kept->width == width && kept->source == opt.text && kept->font == opt.font)
                return *kept;
        }
        auto* text = new Text;
        text->serial = ++serials_;
        text->firstPaintedAt = scrolls_;
        text->source = opt.text;
        text->font = opt.font;
        text->width = width;
        // Cut short as the style cuts it: one line, an ellipsis at its end when it is too wide.
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        option.setTextDirection(Qt::LeftToRight);
        QTextLayout layout(opt.text, opt.font);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width);
        layout.endLayout();
        const bool elided = line.naturalTextWidth() > width;
        QString shown =
            elided ? QFontMetrics(opt.font).elidedText(opt.text, Qt::ElideRight, width) : opt.text;
        text->height = layout.boundingRect().size().toSize().height();
        text->shown.setText(shown);
        text->shown.setTextFormat(Qt::PlainText);
        text->shown.setPerformanceHint(QStaticText::AggressiveCaching);
        text->shown.prepare(QTransform(), opt.font);
        texts_.insert(key, text);
        return *texts_.object(key);
    }

    // The rows in sight and some more; a cell scrolled far away is laid out again when it
    // comes back.
    mutable QCache<quint64, Text> texts_{600};
    mutable quint64 serials_ = 0;
    // How often the list has scrolled up or down.
    quint64 scrolls_ = 0;
    // A few columns' worth, each cell kind of each column (with an icon or without) apart.
    mutable std::array<TextPlace, 4> places_;
    mutable std::size_t nextPlace_ = 0;
    // In kilobytes: two screens of a maximised list, so that a lookup going back and forth between
    // two places in the list finds both.
    mutable QCache<quint64, KeptPixels> pixels_{8 * 1024};
};

} // namespace

// ListViewModel.

int ListViewModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(sourceRows_);
}

int ListViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

ListRow ListViewModel::row(int index) const {
    const auto r = static_cast<std::size_t>(index);
    ListRow out;
    if (r >= source_->rowCount())
        return out;
    out.text = source_->text(r);
    out.icon = source_->icon(r);
    out.smallIcon = source_->smallIcon(r);
    const std::size_t subItems = source_->subItemCount(r);
    for (std::size_t k = 0; k < subItems; ++k)
        out.subItems.push_back({std::u16string(source_->subItemText(r, k)),
                                std::u16string(source_->subItemToolTip(r, k))});
    return out;
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto r = static_cast<std::size_t>(index.row());
    // A source that changed and has not said so yet serves nothing past its end.
    if (r >= source_->rowCount())
        return {};
    const int column = index.column();
    if (column == 0) {
        if (role == Qt::DisplayRole)
            return toQString(source_->text(r));
        const int smallIcon = source_->smallIcon(r);
        if (role == Qt::DecorationRole && smallIcons_ && smallIcon > 0) {
            const QIcon icon = smallIcons_->icon(smallIcon);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        return {};
    }
    const std::size_t sub = static_cast<std::size_t>(column - 1);
    if (sub >= source_->subItemCount(r))
        return {};
    if (role == Qt::DisplayRole)
        return toQString(source_->subItemText(r, sub));
    if (role == Qt::ToolTipRole) {
        const std::u16string_view tip = source_->subItemToolTip(r, sub);
        if (!tip.empty())
            return toQString(tip);
    }
    return {};
}

void ListViewModel::detachSource() {
    if (holdsRows())
        return;
    std::vector<ListRow> rows;
    rows.reserve(sourceRows_);
    for (std::size_t r = 0; r < sourceRows_ && r < source_->rowCount(); ++r)
        rows.push_back(row(static_cast<int>(r)));
    held_.rows = std::move(rows);
    source_ = &held_;
    sourceRows_ = held_.rows.size();
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    return columns_[static_cast<std::size_t>(section)].text;
}

void ListViewModel::setSmallIcons(std::shared_ptr<const ImageStore> store) {
    if (store == smallIcons_)
        return;
    smallIcons_ = std::move(store);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

// ListView.

ListView::ListView(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new ReportView) {
    model_ = new ListViewModel(widget());
    QTreeView* v = view();
    v->setModel(model_);
    v->setItemDelegate(new ReportDelegate(v));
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

void ListView::resetColumns(std::span<const ColumnHeader> columns) {
    const std::vector<ListViewModel::Column>& now = model_->columns_;
    const bool same = std::equal(columns.begin(), columns.end(), now.begin(), now.end(),
                                 [](const ColumnHeader& wanted, const ListViewModel::Column& c) {
                                     return c.text == toQString(wanted.text) &&
                                            c.width == std::max(wanted.widthTwips, 0.0f);
                                 });
    if (same) {
        // Removing the columns would have scrolled the list back to its left edge.
        view()->horizontalScrollBar()->setValue(view()->horizontalScrollBar()->minimum());
        return;
    }
    clearColumns();
    for (const ColumnHeader& column : columns)
        (void)addColumn(column.text, column.widthTwips);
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
    model_->detachSource();
    model_->beginInsertRows({}, position, position);
    std::vector<ListRow>& held = model_->held_.rows;
    held.insert(held.begin() + position, std::move(row));
    model_->sourceRows_ = held.size();
    model_->endInsertRows();
    return S_OK;
}

void ListView::setRows(std::vector<ListRow> rows) {
    model_->beginResetModel();
    model_->held_.rows = std::move(rows);
    model_->source_ = &model_->held_;
    model_->sourceRows_ = model_->held_.rows.size();
    model_->endResetModel();
    rowsReplaced();
}

void ListView::appendRows(std::span<const ListRow> rows) {
    if (rows.empty())
        return;
    model_->detachSource();
    const int first = rowCount();
    model_->beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    std::vector<ListRow>& held = model_->held_.rows;
    held.insert(held.end(), rows.begin(), rows.end());
    model_->sourceRows_ = held.size();
    model_->endInsertRows();
}

void ListView::setRowSource(const ListRowSource* source) {
    model_->beginResetModel();
    model_->held_.rows.clear();
    model_->source_ = source ? source : &model_->held_;
    model_->sourceRows_ = model_->source_->rowCount();
    model_->endResetModel();
    rowsReplaced();
}

const ListRowSource* ListView::rowSource() const {
    return model_->holdsRows() ? nullptr : model_->source_;
}

void ListView::sourceRowsReset() {
    if (model_->holdsRows())
        return;
    model_->beginResetModel();
    model_->sourceRows_ = model_->source_->rowCount();
    model_->endResetModel();
    rowsReplaced();
}

void ListView::sourceRowsAppended() {
    const ListRowSource* source = model_->source_;
    if (model_->holdsRows() || source->rowCount() <= model_->sourceRows_)
        return;
    const int first = rowCount();
    model_->beginInsertRows({}, first, static_cast<int>(source->rowCount()) - 1);
    model_->sourceRows_ = source->rowCount();
    model_->endInsertRows();
}

void ListView::keepRows() {
    // What a reset leaves: no current row, none selected, the first row at the top.
    view()->selectionModel()->clear();
    view()->scrollToTop();
}

void ListView::rowsReplaced() {
    // A reset gives the header its default section sizes back.
    applyColumnWidths();
    view()->scrollToTop();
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
    const auto r = static_cast<std::size_t>(index);
    const ListRowSource* source = model_->source_;
    return r < source->rowCount() ? std::u16string(source->text(r)) : std::u16string();
}

std::u16string ListView::subItemText(int index, int subItem) const {
    if (index < 0 || index >= rowCount() || subItem < 1)
        return {};
    const auto r = static_cast<std::size_t>(index);
    const auto k = static_cast<std::size_t>(subItem - 1);
    const ListRowSource* source = model_->source_;
    if (r >= source->rowCount() || k >= source->subItemCount(r))
        return {};
    return std::u16string(source->subItemText(r, k));
}

HRESULT ListView::setSubItem(int index, int subItem, std::u16string_view text,
                             std::u16string_view toolTip) {
    if (index < 0 || index >= rowCount() || subItem < 1 || subItem > 255)
        return CTL_E_INVALIDPROPERTYVALUE;
    model_->detachSource();
    ListRow& r = model_->held_.rows[static_cast<std::size_t>(index)];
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
