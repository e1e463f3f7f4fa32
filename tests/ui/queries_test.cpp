// The query panels as the user drives them: typing into the stop boxes and seeing their
// entries, each query button with its answers and messages, and clicks on the result list.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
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
    QStringList out;
    for (int i = 0; i <= data::kStationCount + 2; ++i) {
        const QString name = qs(std::u16string(w.routeTable().station(i)));
        if ((text.isEmpty() || name.contains(text)) && (!name.isEmpty() || text.isEmpty()))
            out << name;
    }
    return out;
}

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

class QueriesTest : public WindowTest {
    Q_OBJECT

private:
    forms::ComboBox& box(const QString& name) {
        return *w->form().control<forms::ComboBox>(name.toStdU16String());
    }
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
    void searchTransfer(const QString& start, const QString& destination) {
        clickTitle(*w, QStringLiteral("智能换乘"));
        typeInto(*c().cmbStart, start);
        typeInto(*c().cmbStop, destination);
        press(*c().cmdPass);
    }

private slots:
    void init() {
        QVERIFY(openTheWindow());
        QVERIFY(QTest::qWaitForWindowActive(w->form().window()));
    }
    void cleanup() {
        w.reset();
        if (!shownMessages().empty())
            QFAIL(
                qPrintable(QStringLiteral("unexpected message: ") + shownMessages().front().text));
    }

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
        QCOMPARE(edit->cursorPosition(), 2);
        const QStringList tianhe = namesContaining(*w, QStringLiteral("天河"));
        QCOMPARE(tianhe.size(), 16);
        QCOMPARE(boxEntries(b), tianhe);
        QVERIFY(!b.comboBox()->view()->isVisible());

        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("北"),
                            Qt::NoModifier);
        QCOMPARE(boxEntries(b), namesContaining(*w, QStringLiteral("天河北")));
        QVERIFY(boxEntries(b).size() < tianhe.size());
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(boxEntries(b), tianhe);

        // Emptied: every name and the three empty slots. Wildcards are patterns.
        typeInto(b, QString());
        QCOMPARE(qs(b.text()), QString());
        QCOMPARE(boxEntries(b), namesContaining(*w, QString()));
        QCOMPARE(boxEntries(b).size(), 1517);
        typeInto(b, QStringLiteral("*"));
        QCOMPARE(boxEntries(b).size(), 1517);
        typeInto(b, QStringLiteral("?"));
        QCOMPARE(boxEntries(b).size(), 1514);
        typeInto(b, QStringLiteral("#"));
        QCOMPARE(boxEntries(b).size(), 0);
        typeInto(b, QStringLiteral("[天"));
        QCOMPARE(qs(b.text()), QStringLiteral("[天"));
        QVERIFY(!b.comboBox()->view()->isVisible());
    }

    void pickingAnEntryPutsItIntoTheBoxAndLeavesTheList() {
        typeInto(*c().cmbStart, QStringLiteral("南方大"));
        const QStringList entries = boxEntries(*c().cmbStart);
        QVERIFY(entries.contains(QStringLiteral("南方大厦")));
        QCOMPARE(c().cmbStart->setListIndex(entries.indexOf(QStringLiteral("南方大厦"))),
                 com::S_OK);
        QCOMPARE(qs(c().cmbStart->text()), QStringLiteral("南方大厦"));
        QCOMPARE(boxEntries(*c().cmbStart), entries);
        // The picked name is what the search uses.
        typeInto(*c().cmbStop, QStringLiteral("天河城"));
        press(*c().cmdPass);
        QVERIFY(subItem(*w, 0).contains(QStringLiteral("“爱群大厦”")));
    }

    void lineLookupSelectsTheLineAndShowsItsStops_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("row");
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
        QVERIFY(c().View1->rowCount() < 321);
        lookUpLine(typed);
        QCOMPARE(c().View1->rowCount(), 321);
        const int selected = c().View1->selectedRow();
        QVERIFY(selected >= 0);
        QCOMPARE(rowTexts(*w)[selected], line);
        if (row >= 0)
            QCOMPARE(selected, row);
        QVERIFY(c().View1->isRowVisible(selected));
        QVERIFY(c().View1->view()->hasFocus());
        QCOMPARE(qs(c().View1->toolTipText()), subItem(*w, selected));
        QCOMPARE(c().View1->toolTipText(),
                 w->routeTable().linestops[static_cast<std::size_t>(selected) + 1]);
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
        QTest::newRow("full-width blank") << QStringLiteral("　19") << unknown;
    }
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
        QTest::newRow("trailing blank") << QStringLiteral("天河 ") << 0;
        QTest::newRow("no such stop") << QStringLiteral("无此站") << 0;
    }
    void stopLookupListsEveryLineThroughTheText() {
        QFETCH(QString, typed);
        QFETCH(int, lines);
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
        if (typed == QStringLiteral("岗顶>师大暨大")) {
            const QStringList names = rowTexts(*w);
            for (const char* name : {"18", "33", "298"})
                QVERIFY(names.contains(QString::fromUtf8(name)));
        }
    }

    void transferSearchWithTheInitialTextsOnlyEmptiesTheBoxes() {
        press(*c().cmdPass);
        QCOMPARE(qs(c().cmbStart->text()), QString());
        QCOMPARE(qs(c().cmbStop->text()), QString());
        QCOMPARE(c().cmbStart->itemCount(), 1517);
        QCOMPARE(c().cmbStop->itemCount(), 1517);
        QVERIFY(!c().cmbStart->comboBox()->view()->isVisible());
        QCOMPARE(c().View1->rowCount(), 321);
    }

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
        QCOMPARE(subItem(*w, 2), qs(w->routeTable().linestops[225]));
        forms::ListRow hint;
        QCOMPARE(c().View1->row(0, hint), com::S_OK);
        QCOMPARE(hint.icon, 1);
        QCOMPARE(hint.smallIcon, 2);
        for (int r = 0; r < rows.size(); r += 3)
            QCOMPARE(rows[r], QStringLiteral("提示"));

        clickRow(*w, 0);
        QCOMPARE(qs(c().View1->toolTipText()), subItem(*w, 0));
        // The same search again gives the same rows, nothing of the first left over.
        press(*c().cmdPass);
        QCOMPARE(rowTexts(*w), rows);
    }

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
        QCOMPARE(takeOneMessage(),
                 QStringLiteral("查不到换乘的站点，请输入无此站附近的另一个站点试试"));
        QCOMPARE(c().View1->rowCount(), 0);
        // An empty list keeps its tooltip on a click.
        const std::u16string tooltip = c().View1->toolTipText();
        clickBelowRows(*w);
        QCOMPARE(c().View1->toolTipText(), tooltip);
    }

    void clickingARowShowsItsStopsAsTheListsTooltip() {
        const int row = static_cast<int>(rowTexts(*w).indexOf(QStringLiteral("213")));
        QVERIFY(row >= 0);
        clickRow(*w, row);
        QCOMPARE(c().View1->selectedRow(), row);
        QCOMPARE(qs(c().View1->toolTipText()),
                 QStringLiteral("岑村教练场总站>岑村>苗圃>岑村桥>幼儿园>五山镇>华工大总站>"));
        // Below the rows, the selection and the tooltip stay.
        lookUpStop(QStringLiteral("天河南"));
        clickRow(*w, 1);
        const std::u16string tooltip = c().View1->toolTipText();
        QCOMPARE(qs(tooltip), subItem(*w, 1));
        clickBelowRows(*w);
        QCOMPARE(c().View1->toolTipText(), tooltip);
    }

    void nothingDroppedReachesTheStopBox() {
        QWidget* combo = c().cmbStation->widget();
        QVERIFY(!combo->acceptDrops());
        QVERIFY(!c().cmbStation->comboBox()->lineEdit()->acceptDrops());
    }
};

int runQueriesTests(int argc, char** argv) {
    QueriesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "queries_test.moc"
