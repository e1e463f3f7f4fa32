// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>

#include "platform/com/late_binding.h"
#include "platform/com/picture.h"
#include "platform/forms/form.h"
#include "platform/forms/image_list.h"
#include "platform/forms/list_view.h"

using namespace kavento::forms;
using namespace kavento::com;

namespace {

std::u16string u16(const std::string& s) {
    return QString::fromStdString(s).toStdU16String();
}

std::vector<ListRow> lineRows(int n) {
    std::vector<ListRow> rows;
    for (int i = 1; i <= n; ++i) {
        const std::u16string stops = u"站" + u16(std::to_string(i)) + u">终点站>";
        rows.push_back({u16(std::to_string(i)), 1, 1, {{stops, stops}}});
    }
    return rows;
}

class View : public ::testing::Test {
protected:
    View()
        : form(u"Form1")
        , images(form.add<ImageList>(u"ImageList1"))
        , view(form.add<ListView>(u"View1")) {
        QImage big(48, 48, QImage::Format_ARGB32);
        big.fill(Qt::red);
        QImage small(16, 16, QImage::Format_ARGB32);
        small.fill(Qt::green);
        images.add(makePicture(big));
        images.add(makePicture(small));
        view.move(240, 480, 6855, 4575);
        view.setIcons(&images);
        view.setSmallIcons(&images);
        view.addColumn(u"线路", 1000);
        view.addColumn(u"途经站点", 25000);
        form.setClientSize(9585, 5925);
    }

    Form form;
    ImageList& images;
    ListView& view;
};

TEST_F(View, ColumnsInTwipsRowsIconsAndTooltips) {
    view.setRows(lineRows(321));
    ASSERT_EQ(view.rowCount(), 321);
    ASSERT_EQ(view.columnCount(), 2);
    EXPECT_EQ(view.columnText(1), u"途经站点");
    QHeaderView* header = view.view()->header();
    EXPECT_EQ(header->sectionSize(0), 67) << "1000 twips";
    EXPECT_EQ(header->sectionSize(1), 1667) << "25000 twips, kept across a reset of the rows";
    EXPECT_EQ(view.columnWidth(1), 25000.0f);

    const QAbstractItemModel* m = view.model();
    EXPECT_EQ(m->index(2, 0).data().toString(), QStringLiteral("3"));
    EXPECT_EQ(m->index(2, 1).data().toString(), QString::fromUtf8("站3>终点站>"));
    EXPECT_EQ(m->index(2, 1).data(Qt::ToolTipRole).toString(), QString::fromUtf8("站3>终点站>"));
    EXPECT_FALSE(m->index(2, 0).data(Qt::ToolTipRole).isValid());
    const QIcon icon = m->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(icon.pixmap(48, 48).toImage().pixelColor(5, 5), QColor(Qt::red))
        << "picture 1 of the image list";

    // A row without a sub-item tooltip shows the list's own.
    ASSERT_EQ(view.insertRow(0, {u"hint", 2, 2, {{u"乘1路到A站转2路", u""}}}), S_OK);
    EXPECT_FALSE(m->index(0, 1).data(Qt::ToolTipRole).isValid());
    view.setToolTipText(u"岑村>苗圃>");
    EXPECT_EQ(view.view()->toolTip(), QString::fromUtf8("岑村>苗圃>"));
    Variant tip;
    ASSERT_EQ(getProperty(view.dispatch().get(), u"ToolTipText", tip), S_OK);
    EXPECT_EQ(tip, Variant(u"岑村>苗圃>"));

    ASSERT_EQ(view.setSubItem(1, 1, u"x>", u"y>"), S_OK);
    EXPECT_EQ(view.subItemText(1, 1), u"x>");
    EXPECT_EQ(m->index(1, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("y>"));
    EXPECT_EQ(view.setSubItem(400, 1, u"", u""), CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(view.subItemText(1, 2), u"");
}

// The list's header measures its texts in its own font (Qt's measures them in bold): it stands
// as the tree view's own would, as high and left-aligned.
TEST_F(View, TheHeaderStandsAsTheTreeViewsOwn) {
    QHeaderView* header = view.view()->header();
    QTreeView plain;
    plain.setModel(view.view()->model());
    EXPECT_EQ(header->defaultAlignment(), plain.header()->defaultAlignment());
    EXPECT_EQ(header->highlightSections(), plain.header()->highlightSections());
    EXPECT_EQ(header->sizeHint().height(), plain.header()->sizeHint().height());
    EXPECT_GT(header->sizeHint().height(), header->fontMetrics().height());
}

TEST_F(View, RowsAreReplacedInOneResetAndAppendedInOneInsertion) {
    view.setRows(lineRows(5));
    QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(view.model(), &QAbstractItemModel::rowsInserted);
    view.setRows(lineRows(321));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    const std::vector<ListRow> more = lineRows(3);
    view.appendRows(more);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(view.rowCount(), 324);
    ListRow row;
    ASSERT_EQ(view.row(323, row), S_OK);
    EXPECT_EQ(row, more[2]);

    view.clearRows();
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_EQ(view.columnCount(), 2) << "the columns stay";
}

TEST_F(View, RowsServedByTheirOwnerUntilChangedByHand) {
    form.show();
    // Rows kept by their owner, served to the view as it asks for them.
    HeldListRows owned;
    owned.rows = lineRows(300);
    owned.rows[4].subItems[0].toolTip.clear();
    view.setRowSource(&owned);
    const QAbstractItemModel* m = view.model();
    ASSERT_EQ(view.rowCount(), 300);
    EXPECT_EQ(view.rowText(2), u"3");
    EXPECT_EQ(m->index(2, 1).data().toString(), QString::fromUtf8("站3>终点站>"));
    EXPECT_EQ(m->index(2, 1).data(Qt::ToolTipRole).toString(), QString::fromUtf8("站3>终点站>"));
    EXPECT_FALSE(m->index(4, 1).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(m->index(0, 0)
                  .data(Qt::DecorationRole)
                  .value<QIcon>()
                  .pixmap(16, 16)
                  .toImage()
                  .pixelColor(5, 5),
              QColor(Qt::red));
    EXPECT_EQ(view.view()->header()->sectionSize(1), 1667);

    // The owner's changes show once told of: appended rows in one insertion, a replacement in
    // one reset. Until then the view serves no row past the owner's end.
    QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(view.model(), &QAbstractItemModel::rowsInserted);
    const std::vector<ListRow> more = lineRows(3);
    owned.rows.insert(owned.rows.end(), more.begin(), more.end());
    view.sourceRowsAppended();
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(view.rowCount(), 303);
    ListRow row;
    ASSERT_EQ(view.row(302, row), S_OK);
    EXPECT_EQ(row, more[2]);
    owned.rows.resize(2);
    EXPECT_FALSE(m->index(100, 0).data().isValid());
    EXPECT_EQ(view.rowText(100), u"");
    view.sourceRowsReset();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(view.rowCount(), 2);

    // Kept rows: no reset, but the selection goes and the first row is at the top.
    owned.rows = lineRows(300);
    view.sourceRowsReset();
    ASSERT_EQ(view.selectRow(250), S_OK);
    ASSERT_EQ(view.ensureVisible(250), S_OK);
    view.keepRows();
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(view.selectedRow(), -1);
    EXPECT_TRUE(view.isRowVisible(0));
    EXPECT_FALSE(view.isRowVisible(250));

    // A change by hand copies the rows first; the owner's later changes no longer show.
    ASSERT_EQ(view.setSubItem(1, 1, u"x>"), S_OK);
    EXPECT_EQ(view.rowSource(), nullptr);
    owned.rows.clear();
    EXPECT_EQ(view.rowCount(), 300);
    EXPECT_EQ(view.rowText(299), u"300");
    EXPECT_EQ(view.subItemText(1, 1), u"x>");
}

TEST_F(View, ColumnsResetToThoseTheyAreStayAndScrollBackToTheLeft) {
    view.setRows(lineRows(50));
    QSignalSpy removed(view.model(), &QAbstractItemModel::columnsRemoved);
    QScrollBar* sideways = view.view()->horizontalScrollBar();
    form.show();
    sideways->setValue(sideways->maximum() / 2);
    ASSERT_GT(sideways->value(), 0);
    const ColumnHeader same[] = {{u"线路", 1000}, {u"途经站点", 25000}};
    view.resetColumns(same);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(sideways->value(), 0);

    // A column the user dragged to another width is reset with the rest.
    view.view()->header()->resizeSection(0, 200);
    EXPECT_EQ(view.columnWidth(0), 3000.0f);
    view.resetColumns(same);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(view.columnWidth(0), 1000.0f);
    EXPECT_EQ(view.view()->header()->sectionSize(0), 67);
    const ColumnHeader other[] = {{u"线路", 1000}};
    view.resetColumns(other);
    EXPECT_EQ(view.columnCount(), 1);
}

TEST_F(View, RowsPaintAsTheStyleDrawsThemLongTextsCutShortSelectionAndIconsIncluded) {
    std::vector<ListRow> rows = lineRows(40);
    std::u16string longStops;
    for (int i = 0; i < 90; ++i)
        longStops += u"天河城广场" + u16(std::to_string(i)) + u">";
    rows[1].subItems[0].text = longStops;
    rows[2].text = u"84路A the long way round";
    rows[3].smallIcon = 2;
    view.setRows(rows);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    ASSERT_EQ(view.selectRow(1), S_OK);
    QTreeView* tree = view.view();
    const auto shot = [&] { return tree->viewport()->grab().toImage(); };
    QAbstractItemDelegate* kept = tree->itemDelegate();
    QStyledItemDelegate plain;
    const auto theStyles = [&] {
        tree->setItemDelegate(&plain);
        const QImage image = shot();
        tree->setItemDelegate(kept);
        return image;
    };
    // Painted, scrolled away and back, painted twice more: the second time from the layouts
    // kept, the third from their pixels kept too.
    (void)shot();
    tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
    (void)shot();
    tree->verticalScrollBar()->setValue(0);
    (void)shot();
    const QImage ours = shot();
    ASSERT_FALSE(ours.isNull());
    EXPECT_TRUE(ours == theStyles());
    // Whatever the kept pixels were drawn for, a change shows at once: rows painted on another
    // background, a text changed, another text colour.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"another row selected", [&] { ASSERT_EQ(view.selectRow(3), S_OK); }},
        {"a text changed", [&] { ASSERT_EQ(view.setSubItem(5, 1, u"站5>新站>终点站>"), S_OK); }},
        {"another text colour",
         [&] {
             QPalette palette = tree->palette();
             palette.setColor(QPalette::Text, Qt::darkBlue);
             tree->setPalette(palette);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        const QImage first = shot();
        (void)shot();
        const QImage third = shot();
        const QImage expected = theStyles();
        EXPECT_TRUE(first == expected);
        EXPECT_TRUE(third == expected);
    }
    // Scrolled sideways to the long text's end: its ellipsis.
    tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->maximum());
    const QImage oursAtTheEnd = shot();
    EXPECT_TRUE(oursAtTheEnd == theStyles());
}

TEST_F(View, SelectionEnsureVisibleAndTheClickEvent) {
    form.show();
    view.setRows(lineRows(321));
    std::vector<int> clicks;
    view.onClick = [&] { clicks.push_back(view.selectedRow()); };

    EXPECT_EQ(view.selectedRow(), -1);
    ASSERT_EQ(view.ensureVisible(212), S_OK);
    EXPECT_TRUE(view.isRowVisible(212));
    EXPECT_FALSE(view.isRowVisible(0));
    ASSERT_EQ(view.selectRow(212), S_OK);
    EXPECT_EQ(view.selectedRow(), 212);
    EXPECT_EQ(view.selectRow(321), CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(view.selectedRow(), 212);

    // A click selects the row under the mouse first.
    QTreeView* tree = view.view();
    const QRect r = tree->visualRect(view.model()->index(213, 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    // A click below the last row still is a click of the list.
    view.setRows(lineRows(2));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(20, tree->viewport()->height() - 5));
    EXPECT_EQ(clicks, (std::vector<int>{213, -1}));

    // Replacing the rows drops the selection and shows the first row.
    view.setRows(lineRows(321));
    EXPECT_EQ(view.selectedRow(), -1);
    EXPECT_TRUE(view.isRowVisible(0));
}

} // namespace
