// SPDX-License-Identifier: GPL-3.0-or-later
// The query panels as the user drives them: typing into the stop boxes and seeing their
// entries, each query button with its answers and messages, and clicks on the result list.

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/list_view.h"
#include "platform/forms/tabbed_container.h"
#include "platform/forms/text_box.h"
#include "tests/ui/ui_fixture.h"

using namespace kavento;
using namespace kavento::ui;
using namespace kavento::ui::test;

namespace {

// The stop names that contain `text`, in stop-list order, over the slots the completion scans
// (the three empty ones after the last name included).
QStringList namesContaining(const MainWindow& w, const QString& text) {
    // The loop runs from 0 through kStationCount + 2, so it covers the three empty slots past the
    // last name. When `text` is empty, every slot is kept, the empty ones too. When it is not
    // empty, only non-empty names that contain it are kept. This gives the same count the box
    // shows for an emptied text.
    QStringList out;
    for (int i = 0; i <= data::kStationCount + 2; ++i) {
        const QString name = qs(std::u16string(w.routeTable().station(i)));
        if ((text.isEmpty() || name.contains(text)) && (!name.isEmpty() || text.isEmpty()))
            out << name;
    }
    return out;
}

// Returns the text of the single message shown since the last clear, and clears the record. With
// zero or several messages it warns, listing all their texts joined by '|', and returns an empty
// string so the caller's QCOMPARE fails. A caption other than "BUS" only warns and does not fail
// the test.
QString takeOneMessage() {
    if (shownMessages().size() != 1) {
        QString all;
        for (const ShownMessage& m : shownMessages())
            all += m.text + QLatin1Char('|');
        qWarning("expected one message, got %d: %s", int(shownMessages().size()), qPrintable(all));
        shownMessages().clear();
        return {};
    }
    const ShownMessage m = shownMessages().front();
    shownMessages().clear();
    if (m.caption != QStringLiteral("BUS"))
        qWarning("caption %s", qPrintable(m.caption));
    return m.text;
}

} // namespace

// Each slot runs against a window that init opens fresh, and cleanup drops it. Nothing carries
// over between slots except what the fixture keeps.
class QueriesTest : public WindowTest {
    Q_OBJECT

private:
    // The name must match a combo box on the form, because the result is dereferenced without a
    // check.
    forms::ComboBox& box(const QString& name) {
        return *w->form().control<forms::ComboBox>(name.toStdU16String());
    }
    // The panel is opened by its title first, so the box and the button being driven belong to the
    // panel that shows.
    void lookUpLine(const QString& text) {
        clickTitle(*w, QStringLiteral("快速定位"));
        typeInto(*c().txtLine, text);
        press(*c().cmdLine);
    }
    void lookUpStop(const QString& text) {
        clickTitle(*w, QStringLiteral("站点速查"));
        typeInto(*c().cmbStation, text);
        press(*c().cmdStation);
    }
    // Both ends are typed before the press, so the search sees the start and the destination
    // together.
    void searchTransfer(const QString& start, const QString& destination) {
        clickTitle(*w, QStringLiteral("智能换乘"));
        typeInto(*c().cmbStart, start);
        typeInto(*c().cmbStop, destination);
        press(*c().cmdPass);
    }

private slots:
    // The window must be active so that the key and focus events the tests send reach its widgets.
    void init() {
        QVERIFY(openTheWindow());
        QVERIFY(QTest::qWaitForWindowActive(w->form().window()));
    }
    // The window is dropped before the check. Any message a test caused but neither took with
    // takeOneMessage nor cleared fails that test here.
    void cleanup() {
        w.reset();
        if (!shownMessages().empty())
            QFAIL(
                qPrintable(QStringLiteral("unexpected message: ") + shownMessages().front().text));
    }

    // Each row pairs a stop box with the panel title that shows it.
    void typingIntoAStopBoxFillsItsListWithoutOpeningIt_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("title");
        QTest::newRow("start") << QStringLiteral("cmbStart") << QStringLiteral("智能换乘");
        QTest::newRow("destination") << QStringLiteral("cmbStop") << QStringLiteral("智能换乘");
        QTest::newRow("stop lookup") << QStringLiteral("cmbStation") << QStringLiteral("站点速查");
    }
    void typingIntoAStopBoxFillsItsListWithoutOpeningIt() {
        QFETCH(QString, box);
        QFETCH(QString, title);
        clickTitle(*w, title);
        forms::ComboBox& b = this->box(box);
        QLineEdit* edit = b.comboBox()->lineEdit();
        typeInto(b, QStringLiteral("天河"));
        QCOMPARE(qs(b.text()), QStringLiteral("天河"));
        // After two typed characters the caret sits at the end, so rebuilding the entries did not
        // move it.
        QCOMPARE(edit->cursorPosition(), 2);
        const QStringList tianhe = namesContaining(*w, QStringLiteral("天河"));
        // Sixteen names contain 天河, which keeps the narrowing checks below meaningful.
        QCOMPARE(tianhe.size(), 16);
        QCOMPARE(boxEntries(b), tianhe);
        // Typing fills the entries but leaves the popup closed.
        QVERIFY(!b.comboBox()->view()->isVisible());

        // Unlike typeInto, which replaces the whole text, this appends one character the way a key
        // press does, so the filter narrows from the current text.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("北"),
                            Qt::NoModifier);
        QCOMPARE(boxEntries(b), namesContaining(*w, QStringLiteral("天河北")));
        QVERIFY(boxEntries(b).size() < tianhe.size());
        // Backspace removes the appended character, and the entries widen back to the 天河 set.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(boxEntries(b), tianhe);

        // Emptied: every name and the three empty slots. Wildcards are patterns.
        typeInto(b, QString());
        QCOMPARE(qs(b.text()), QString());
        QCOMPARE(boxEntries(b), namesContaining(*w, QString()));
        // With an empty text the count covers every scanned slot, the empty ones included.
        QCOMPARE(boxEntries(b).size(), 1517);
        typeInto(b, QStringLiteral("*"));
        // "*" matches every slot, the empty ones too, so the count is unchanged.
        QCOMPARE(boxEntries(b).size(), 1517);
        typeInto(b, QStringLiteral("?"));
        // "?" needs one character, so the three empty slots drop out: 1517 − 3 = 1514.
        QCOMPARE(boxEntries(b).size(), 1514);
        typeInto(b, QStringLiteral("#"));
        QCOMPARE(boxEntries(b).size(), 0);
        // An unclosed bracket is kept as typed, and the list stays closed.
        typeInto(b, QStringLiteral("[天"));
        QCOMPARE(qs(b.text()), QStringLiteral("[天"));
        QVERIFY(!b.comboBox()->view()->isVisible());
    }

    void pickingAnEntryPutsItIntoTheBoxAndLeavesTheList() {
        typeInto(*c().cmbStart, QStringLiteral("南方大"));
        const QStringList entries = boxEntries(*c().cmbStart);
        QVERIFY(entries.contains(QStringLiteral("南方大厦")));
        // The index comes from the entries just read, so it names 南方大厦 whatever its position.
        QCOMPARE(c().cmbStart->setListIndex(entries.indexOf(QStringLiteral("南方大厦"))),
                 com::S_OK);
        QCOMPARE(qs(c().cmbStart->text()), QStringLiteral("南方大厦"));
        // Picking an entry does not filter the list again; the entries stay as they were before
        // the pick.
        QCOMPARE(boxEntries(*c().cmbStart), entries);
        // The picked name is what the search uses.
        typeInto(*c().cmbStop, QStringLiteral("天河城"));
        press(*c().cmdPass);
        // The hint names the same transfer stop as a 南方大厦 search in
        // transferSearchReportsEachConnectionInThreeRows. That shows the picked full name was
        // searched, not the typed 南方大.
        QVERIFY(subItem(*w, 0).contains(QStringLiteral("“爱群大厦”")));
    }

    void lineLookupSelectsTheLineAndShowsItsStops_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("row");
        // A row of −1 checks only the selected line's name. A non-negative row also pins its
        // position, such as 38 for the first of the two lines named 31, or 320 for the last of the
        // 321 rows.
        QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("1") << 0;
        QTest::newRow("8 not 80") << QStringLiteral("8") << QStringLiteral("8") << -1;
        QTest::newRow("84 finds 84路A first")
            << QStringLiteral("84") << QStringLiteral("84路A") << -1;
        QTest::newRow("276") << QStringLiteral("276") << QStringLiteral("276A") << -1;
        QTest::newRow("275") << QStringLiteral("275") << QStringLiteral("275短") << -1;
        QTest::newRow("letter case") << QStringLiteral("523a") << QStringLiteral("523A") << -1;
        QTest::newRow("first of two 31") << QStringLiteral("31") << QStringLiteral("31") << 38;
        QTest::newRow("blanks trimmed") << QStringLiteral(" 19 ") << QStringLiteral("19") << -1;
        QTest::newRow("旅游") << QStringLiteral("旅游") << QStringLiteral("旅游1线") << -1;
        QTest::newRow("last line") << QStringLiteral("旅游2") << QStringLiteral("旅游2线") << 320;
    }
    void lineLookupSelectsTheLineAndShowsItsStops() {
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(int, row);
        // A stop lookup first: the line lookup brings the whole list back.
        lookUpStop(QStringLiteral("天河南"));
        // The stop lookup leaves fewer rows, so the full 321 after the line lookup proves the list
        // was refilled.
        QVERIFY(c().View1->rowCount() < 321);
        lookUpLine(typed);
        QCOMPARE(c().View1->rowCount(), 321);
        const int selected = c().View1->selectedRow();
        QVERIFY(selected >= 0);
        QCOMPARE(rowTexts(*w)[selected], line);
        if (row >= 0)
            QCOMPARE(selected, row);
        // The selected row is scrolled into view and the list takes the focus.
        QVERIFY(c().View1->isRowVisible(selected));
        QVERIFY(c().View1->view()->hasFocus());
        QCOMPARE(qs(c().View1->toolTipText()), subItem(*w, selected));
        // The line names start at index 1 while the rows start at 0, so row 0 carries
        // linestops[1].
        QCOMPARE(c().View1->toolTipText(),
                 w->routeTable().linestops[static_cast<std::size_t>(selected) + 1]);
        // The box keeps the text as typed, blanks included; only the lookup itself trims.
        QCOMPARE(qs(c().txtLine->text()), typed);
    }

    void lineLookupTellsAboutAnEmptyOrUnknownLine_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString none = QStringLiteral("请输入班线编号！");
        const QString unknown = QStringLiteral("查不到该线的站点，请输入另一个试试！");
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("blanks") << QStringLiteral("   ") << none;
        QTest::newRow("999") << QStringLiteral("999") << unknown;
        QTest::newRow("夜") << QStringLiteral("夜") << unknown;
        // A full-width blank is not trimmed the way an ASCII blank is, so this lookup fails.
        QTest::newRow("full-width blank") << QStringLiteral("　19") << unknown;
    }
    // Clicking row 4 first sets a tooltip, so the test can show that a failed lookup leaves the
    // list, its 321 rows and that tooltip untouched.
    void lineLookupTellsAboutAnEmptyOrUnknownLine() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        clickRow(*w, 4);
        const std::u16string tooltip = c().View1->toolTipText();
        QVERIFY(!tooltip.empty());
        lookUpLine(typed);
        QCOMPARE(takeOneMessage(), message);
        QCOMPARE(c().View1->rowCount(), 321);
        QCOMPARE(c().View1->toolTipText(), tooltip);
    }

    // The lookup selects its row without switching away from the map tab.
    void lineLookupWorksWhileTheMapTabShows() {
        c().SSTab1->setCurrentTab(kMapTab);
        lookUpLine(QStringLiteral("2夜"));
        QCOMPARE(c().SSTab1->currentTab(), kMapTab);
        QCOMPARE(c().View1->selectedRow(), 2);
    }

    void stopLookupListsEveryLineThroughTheText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("lines");
        QTest::newRow("天河南") << QStringLiteral("天河南") << 9;
        QTest::newRow("天河") << QStringLiteral("天河") << 92;
        QTest::newRow("across a separator") << QStringLiteral("岗顶>师大暨大") << 5;
        QTest::newRow("empty lists all") << QString() << 321;
        // Unlike the line lookup, the stop lookup keeps a trailing blank, so nothing matches.
        QTest::newRow("trailing blank") << QStringLiteral("天河 ") << 0;
        QTest::newRow("no such stop") << QStringLiteral("无此站") << 0;
    }
    void stopLookupListsEveryLineThroughTheText() {
        QFETCH(QString, typed);
        QFETCH(int, lines);
        // The second round proves that a repeated lookup replaces the rows rather than adding to
        // them.
        for (int round = 0; round < 2; ++round) {
            lookUpStop(typed);
            QCOMPARE(c().View1->rowCount(), lines);
            int previous = 0;
            for (int r = 0; r < lines; ++r) {
                forms::ListRow row;
                QCOMPARE(c().View1->row(r, row), com::S_OK);
                QCOMPARE(row.subItems.size(), std::size_t{1});
                QVERIFY(qs(row.subItems[0].text).contains(typed));
                QVERIFY2(row.subItems[0].toolTip.empty(), "the lookup's rows carry no tooltip");
                // In line order: the row's line comes after the previous row's.
                int line = previous + 1;
                while (line <= 321 && w->routeTable().linestops[line] != row.subItems[0].text)
                    ++line;
                QVERIFY(line <= 321);
                QCOMPARE(row.text, w->routeTable().linename[line]);
                previous = line;
            }
        }
        // The separator case must include these particular lines, not only the right count of
        // lines.
        if (typed == QStringLiteral("岗顶>师大暨大")) {
            const QStringList names = rowTexts(*w);
            for (const char* name : {"18", "33", "298"})
                QVERIFY(names.contains(QString::fromUtf8(name)));
        }
    }

    // When both boxes still hold their initial texts, the press only clears them. Each box gets
    // back its full set of entries with the popup closed, and no search replaces the 321 rows.
    void transferSearchWithTheInitialTextsOnlyEmptiesTheBoxes() {
        press(*c().cmdPass);
        QCOMPARE(qs(c().cmbStart->text()), QString());
        QCOMPARE(qs(c().cmbStop->text()), QString());
        QCOMPARE(c().cmbStart->itemCount(), 1517);
        QCOMPARE(c().cmbStop->itemCount(), 1517);
        QVERIFY(!c().cmbStart->comboBox()->view()->isVisible());
        QCOMPARE(c().View1->rowCount(), 321);
    }

    // A text the engine sets runs the box's change handler once, inside the engine; the box's
    // own change event does not echo it back for a second run.
    void aTextTheEngineSetsRebuildsTheEntriesOnce() {
        // Each modelReset of a box's model counts as one rebuild of its entries.
        int startRebuilds = 0;
        int stopRebuilds = 0;
        // Ends the counting with the test, whichever way it ends.
        const QObject counting;
        connect(c().cmbStart->comboBox()->model(), &QAbstractItemModel::modelReset, &counting,
                [&] { ++startRebuilds; });
        connect(c().cmbStop->comboBox()->model(), &QAbstractItemModel::modelReset, &counting,
                [&] { ++stopRebuilds; });
        press(*c().cmdPass);
        QCOMPARE(qs(c().cmbStart->text()), QString());
        QCOMPARE(startRebuilds, 1);
        QCOMPARE(stopRebuilds, 1);
        // A change made outside the engine still runs the handler.
        c().cmbStart->setText(u"天河");
        QCOMPARE(startRebuilds, 2);
    }

    // Each connection takes three rows: the hint first, then the two lines to ride, each with its
    // stops.
    void transferSearchReportsEachConnectionInThreeRows() {
        searchTransfer(QStringLiteral("南方大厦"), QStringLiteral("天河城"));
        const QStringList rows = rowTexts(*w);
        QVERIFY(rows.size() >= 3);
        QCOMPARE(rows.size() % 3, 0);
        QCOMPARE(rows[0], QStringLiteral("提示"));
        QCOMPARE(subItem(*w, 0),
                 QStringLiteral("搭 1线车到“爱群大厦”站转 277线车----共经过13个站"));
        QCOMPARE(rows[1], QStringLiteral("1"));
        QCOMPARE(subItem(*w, 1), qs(w->routeTable().linestops[1]));
        QCOMPARE(rows[2], QStringLiteral("277"));
        // Each line row carries that line's entry from linestops, the same text the line lookup
        // shows as its tooltip.
        QCOMPARE(subItem(*w, 2), qs(w->routeTable().linestops[225]));
        forms::ListRow hint;
        QCOMPARE(c().View1->row(0, hint), com::S_OK);
        // The hint row is marked by this icon pair.
        QCOMPARE(hint.icon, 1);
        QCOMPARE(hint.smallIcon, 2);
        // Every third row, starting at 0, is a hint, so no connection is split or left short.
        for (int r = 0; r < rows.size(); r += 3)
            QCOMPARE(rows[r], QStringLiteral("提示"));

        clickRow(*w, 0);
        QCOMPARE(qs(c().View1->toolTipText()), subItem(*w, 0));
        // The same search again gives the same rows, nothing of the first left over.
        press(*c().cmdPass);
        QCOMPARE(rowTexts(*w), rows);
    }

    // With ">" at both ends, all 321 lines are listed as direct lines in line order: row r holds
    // linename[r + 1], with no tooltip on its stops.
    void transferSearchListsDirectLines() {
        searchTransfer(QStringLiteral(">"), QStringLiteral(">"));
        QCOMPARE(c().View1->rowCount(), 321);
        for (int r = 0; r < 321; ++r) {
            forms::ListRow row;
            QCOMPARE(c().View1->row(r, row), com::S_OK);
            QCOMPARE(row.text, w->routeTable().linename[r + 1]);
            QVERIFY(row.subItems.at(0).toolTip.empty());
        }
    }

    void transferSearchWithoutAnswerSaysSo() {
        searchTransfer(QStringLiteral("无此站"), QStringLiteral("天河城"));
        // The message quotes the start text the user typed.
        QCOMPARE(takeOneMessage(),
                 QStringLiteral("查不到换乘的站点，请输入无此站附近的另一个站点试试"));
        QCOMPARE(c().View1->rowCount(), 0);
        // An empty list keeps its tooltip on a click.
        const std::u16string tooltip = c().View1->toolTipText();
        clickBelowRows(*w);
        QCOMPARE(c().View1->toolTipText(), tooltip);
    }

    void clickingARowShowsItsStopsAsTheListsTooltip() {
        // The row is found by the line's name, not by a fixed index.
        const int row = static_cast<int>(rowTexts(*w).indexOf(QStringLiteral("213")));
        QVERIFY(row >= 0);
        clickRow(*w, row);
        QCOMPARE(c().View1->selectedRow(), row);
        QCOMPARE(qs(c().View1->toolTipText()),
                 QStringLiteral("岑村教练场总站>岑村>苗圃>岑村桥>幼儿园>五山镇>华工大总站>"));
        // Below the rows, the selection and the tooltip stay.
        lookUpStop(QStringLiteral("天河南"));
        // Row 1 of the 天河南 lookup gives a tooltip that differs from the earlier one, so a click
        // below the rows that changed it would show.
        clickRow(*w, 1);
        const std::u16string tooltip = c().View1->toolTipText();
        QCOMPARE(qs(tooltip), subItem(*w, 1));
        clickBelowRows(*w);
        QCOMPARE(c().View1->toolTipText(), tooltip);
    }

    // A click anywhere in a row, its long second column too, selects it and sets the tooltip;
    // the list does not scroll sideways, then or after later queries.
    void clickingARowsStopsLeavesTheListWhereItWas() {
        QTreeView* tree = c().View1->view();
        QScrollBar* sideways = tree->horizontalScrollBar();
        QCOMPARE(sideways->value(), 0);
        const int row = static_cast<int>(rowTexts(*w).indexOf(QStringLiteral("213")));
        // The row is scrolled into view first, so the click lands on it.
        tree->scrollTo(c().View1->model()->index(row, 0));
        const QRect stops = tree->visualRect(c().View1->model()->index(row, 1));
        // The click goes 40 pixels into the stops column, so it is a click in the second column,
        // not the first.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(stops.left() + 40, stops.center().y()));
        QCOMPARE(c().View1->selectedRow(), row);
        QCOMPARE(qs(c().View1->toolTipText()), subItem(*w, row));
        QCOMPARE(sideways->value(), 0);
        // Column 0 starting at or right of the viewport's edge confirms that no sideways scroll
        // happened.
        QVERIFY(tree->visualRect(c().View1->model()->index(row, 0)).left() >= 0);
        // The keyboard moves between rows as before, still without a sideways jump.
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(c().View1->selectedRow(), row + 1);
        QCOMPARE(sideways->value(), 0);
        lookUpStop(QStringLiteral("天河南"));
        clickRow(*w, 0);
        QCOMPARE(sideways->value(), 0);
    }

    // The user drags the dividers; a line lookup makes the two column headers anew at their
    // design widths.
    void aLineLookupRestoresTheColumnWidths() {
        forms::ListView& view = *c().View1;
        QHeaderView* header = view.view()->header();
        // These sizes stand in for the user's dragging of the dividers, moving both columns off
        // their design widths.
        header->resizeSection(0, 200);
        header->resizeSection(1, 90);
        QVERIFY(view.columnWidth(0) != 1000.0f);
        lookUpLine(QStringLiteral("213"));
        QCOMPARE(view.columnCount(), 2);
        QCOMPARE(qs(view.columnText(0)), QStringLiteral("线路"));
        QCOMPARE(view.columnWidth(0), 1000.0f);
        QCOMPARE(qs(view.columnText(1)), QStringLiteral("途经站点"));
        QCOMPARE(view.columnWidth(1), 25000.0f);
        // Both widths round to the nearest pixel: 1000 / 15 = 66.7 gives 67, and 25000 / 15 =
        // 1666.7 gives 1667.
        QCOMPARE(header->sectionSize(0), 67);   // 1000 twips at 15 to the pixel
        QCOMPARE(header->sectionSize(1), 1667); // 25000 twips
        QCOMPARE(c().View1->view()->horizontalScrollBar()->value(), 0);
        QCOMPARE(rowTexts(*w).size(), 321);
    }

    // Enter on a focused button presses it, as Space does; Enter in a box runs nothing.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rows");
        // A rows value of −1 only requires that some rows appear; the line lookup always lists all
        // 321.
        QTest::newRow("定位") << QStringLiteral("快速定位") << QStringLiteral("cmdLine")
                              << QStringLiteral("txtLine") << QStringLiteral("213") << 321;
        QTest::newRow("查讯 stops")
            << QStringLiteral("站点速查") << QStringLiteral("cmdStation")
            << QStringLiteral("cmbStation") << QStringLiteral("天河南") << -1;
        QTest::newRow("查讯 transfer")
            << QStringLiteral("智能换乘") << QStringLiteral("cmdPass") << QStringLiteral("cmbStop")
            << QStringLiteral("天河城") << -1;
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(int, rows);
        clickTitle(*w, title);
        // The transfer search also needs a start, so one is typed before the destination.
        if (button == QStringLiteral("cmdPass"))
            typeInto(*c().cmbStart, QStringLiteral("南方大厦"));
        // The field is either a text box or a combo box, and the cast picks the typeInto that fits
        // it.
        forms::Control* field = w->form().control(box.toStdU16String());
        if (auto* text = dynamic_cast<forms::TextBox*>(field))
            typeInto(*text, typed);
        else
            typeInto(*dynamic_cast<forms::ComboBox*>(field), typed);
        // The list is emptied so that any rows that show up afterwards can only come from the key
        // presses below.
        c().View1->setRows({});
        // Enter in the box runs nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(c().View1->rowCount(), 0);
        QVERIFY(shownMessages().empty());

        QPushButton* pushButton =
            w->form().control<forms::CommandButton>(button.toStdU16String())->button();
        // The focus is given as if by Tab, the way a keyboard user reaches the button.
        pushButton->setFocus(Qt::TabFocusReason);
        QVERIFY(pushButton->hasFocus());
        QTest::keyClick(pushButton, Qt::Key_Return);
        if (rows >= 0)
            QCOMPARE(c().View1->rowCount(), rows);
        else
            QVERIFY(c().View1->rowCount() > 0);
        // A query may show a message, so the record is cleared before cleanup checks it.
        shownMessages().clear();
        // The keypad's Enter too.
        c().View1->setRows({});
        // The keypad's Enter arrives as Key_Enter with KeypadModifier, a key distinct from Return.
        QTest::keyClick(pushButton, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(c().View1->rowCount() > 0);
        shownMessages().clear();
    }

    // Focus on a box that still holds its initial text selects that text, so typing replaces
    // it; a box with another text keeps the caret where the click puts it.
    void theInitialTextsAreSelectedWhenTheirBoxTakesTheFocus_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<bool>("byMouse");
        // Each box is reached once by a mouse click and once by Tab.
        QTest::newRow("start, click")
            << QStringLiteral("cmbStart") << QStringLiteral("起点") << true;
        QTest::newRow("start, Tab")
            << QStringLiteral("cmbStart") << QStringLiteral("起点") << false;
        QTest::newRow("destination, click")
            << QStringLiteral("cmbStop") << QStringLiteral("终点") << true;
        QTest::newRow("destination, Tab")
            << QStringLiteral("cmbStop") << QStringLiteral("终点") << false;
    }
    void theInitialTextsAreSelectedWhenTheirBoxTakesTheFocus() {
        QFETCH(QString, box);
        QFETCH(QString, initial);
        QFETCH(bool, byMouse);
        clickTitle(*w, QStringLiteral("智能换乘"));
        forms::ComboBox& b = this->box(box);
        QLineEdit* edit = b.comboBox()->lineEdit();
        const auto takeFocus = [&] {
            // The focus moves to the button first, so each takeFocus gives the box a fresh
            // focus-in.
            c().cmdPass->button()->setFocus();
            if (byMouse) {
                // The click lands near the right end of the text, 4 pixels from the edge, where a
                // click alone would only place the caret. A selection there must come from the
                // box.
                QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, 6));
            } else {
                // Tab is pressed up to 40 times until the combo box holds the focus; the bound
                // ends the loop if it never does.
                for (int i = 0; i < 40 && !b.comboBox()->hasFocus(); ++i)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QVERIFY(b.comboBox()->hasFocus() || edit->hasFocus());
        };
        takeFocus();
        QCOMPARE(edit->selectedText(), initial);
        // The typed character replaces the selected initial text, leaving only 天.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("天"),
                            Qt::NoModifier);
        QCOMPARE(qs(b.text()), QStringLiteral("天"));
        // Any other text is left as the user left it.
        takeFocus();
        // Only the click case is checked for having no selection.
        if (byMouse)
            QVERIFY(!edit->hasSelectedText());
        QCOMPARE(qs(b.text()), QStringLiteral("天"));
    }

    // The list of a stop box opens as wide as its longest entry, so no name is cut.
    void theDropDownListIsAsWideAsItsLongestEntry() {
        clickTitle(*w, QStringLiteral("智能换乘"));
        typeInto(*c().cmbStart, QStringLiteral("总站"));
        QComboBox* combo = c().cmbStart->comboBox();
        QVERIFY(combo->count() > 10);
        QAbstractItemView* list = combo->view();
        // The widest size hint among all entries sets the width the popup's viewport must reach.
        int longest = 0;
        for (int i = 0; i < combo->count(); ++i)
            longest =
                std::max(longest, list->sizeHintForIndex(combo->model()->index(i, 0)).width());
        // The test requires at least one entry wider than the box; otherwise the width check below
        // would prove nothing.
        QVERIFY2(longest > combo->width(), "the test needs entries wider than the box");
        combo->showPopup();
        QTRY_VERIFY(list->isVisible());
        QVERIFY2(list->viewport()->width() >= longest,
                 qPrintable(QStringLiteral("%1 < %2").arg(list->viewport()->width()).arg(longest)));
        const QRect screen = combo->screen()->availableGeometry();
        // The widened popup must still lie within the screen's available area.
        QVERIFY(screen.contains(list->window()->geometry()));
        combo->hidePopup();
        QTRY_VERIFY(!list->isVisible());
    }

    void nothingDroppedReachesTheStopBox() {
        // Both the combo widget and its line edit must refuse drops, so nothing dropped reaches
        // the box through either one.
        QWidget* combo = c().cmbStation->widget();
        QVERIFY(!combo->acceptDrops());
        QVERIFY(!c().cmbStation->comboBox()->lineEdit()->acceptDrops());
    }
};

// QTest::qExec runs every private slot with its data rows and returns 0 only if all of them pass.
int runQueriesTests(int argc, char** argv) {
    QueriesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "queries_test.moc"
