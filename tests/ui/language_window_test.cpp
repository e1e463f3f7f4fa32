// SPDX-License-Identifier: GPL-3.0-or-later
// The window in the language of the locale: unchanged on the C locale and on zh_CN, English on
// en_US (texts, messages, the transfer sentence with its plurals, Qt's own buttons), and every
// text fitting its control in each language.

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/list_view.h"
#include "platform/forms/tabbed_container.h"
#include "platform/forms/text_box.h"
#include "tests/ui/ui_fixture.h"
#include "ui/about_box.h"
#include "ui/program_language.h"
#include "ui/translate.h"

using namespace kavento;
using namespace kavento::ui;
using namespace kavento::ui::test;

namespace {

// The text on Qt's own OK button of a message box.
QString qtOkButtonText() {
    // The box exists only to read the text Qt gives its OK button under the installed translation;
    // removing '&' drops the mnemonic marker so a caption such as "&OK" compares as "OK".
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok);
    return box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&'));
}

// The captions come in a fixed order, each menu's caption followed by its items' captions, with
// filemu before helpmu; the expected lists in the tests rely on exactly this order.
QStringList menuCaptions(MainWindow& w) {
    QStringList out;
    for (const char16_t* name : {u"filemu", u"helpmu"}) {
        const forms::Menu* menu = w.form().menu(name);
        out << qs(menu->caption());
        for (const auto& item : menu->items())
            out << qs(item->caption());
    }
    return out;
}

// If View1 has no tree view, the loop stops before its first step and the list is empty. Otherwise
// it holds one horizontal header text per model column.
QStringList columnHeaders(const MainWindow& w) {
    QStringList out;
    const QTreeView* view = w.controls().View1->view();
    for (int i = 0; view && i < view->model()->columnCount(); ++i)
        out << view->model()->headerData(i, Qt::Horizontal).toString();
    return out;
}

// The texts on screen in `top` that do not fit the control that shows them.
QStringList overflowingTexts(QWidget* top) {
    QStringList out;
    // Each overflow is recorded with the widget's class name, the text, its measured width and the
    // room it had. An empty text never counts, whatever the room.
    const auto tooWide = [&](const QWidget* w, const QString& text, int room) {
        if (!text.isEmpty() && w->fontMetrics().horizontalAdvance(text) > room)
            out << QStringLiteral("%1 \"%2\" (%3 > %4 pixels)")
                       .arg(QString::fromLatin1(w->metaObject()->className()), text)
                       .arg(w->fontMetrics().horizontalAdvance(text))
                       .arg(room);
    };
    // Only visible widgets are measured, so controls on a hidden panel are skipped; the layout
    // test therefore opens each panel in turn before calling this.
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap()) {
                // Lines, not pixels: a line of a tall face may overhang a short label a little.
                const qreal line = label->fontMetrics().lineSpacing();
                // Both counts are rounded to whole lines. Example: with a line spacing of 16, a
                // heightForWidth of 40 gives qRound(2.5) = 3 lines needed, and a contents height
                // of 30 gives qRound(1.875) = 2 lines available, so the label is reported.
                const int needed =
                    qRound(label->heightForWidth(label->contentsRect().width()) / line);
                // std::max keeps a label shorter than one line at one line. For example, a height
                // of 6 against a line spacing of 16 rounds to 0 but still holds one line.
                const int lines = std::max(1, qRound(label->contentsRect().height() / line));
                if (needed > lines)
                    out << QStringLiteral("QLabel \"%1\" needs %2 lines, has %3")
                               .arg(label->text())
                               .arg(needed)
                               .arg(lines);
            } else {
                tooWide(label, label->text(), label->contentsRect().width());
            }
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            // Room for the button's frame on either side.
            tooWide(button, button->text(), button->width() - 8);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A line edit's text is measured against its width less 6 pixels for its frame.
            tooWide(edit, edit->text(), edit->width() - 6);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            // Each tab is checked against its own tab rectangle, not the width of the whole bar.
            for (int i = 0; i < tabs->count(); ++i)
                tooWide(tabs, tabs->tabText(i), tabs->tabRect(i).width() - 8);
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            // The header text is read from the model in the header's own orientation, and each
            // section is checked against its own size less 8.
            for (int i = 0; i < header->count(); ++i)
                tooWide(header, header->model()->headerData(i, header->orientation()).toString(),
                        header->sectionSize(i) - 8);
        }
    }
    return out;
}

} // namespace

class LanguageWindowTest : public WindowTest {
    Q_OBJECT

private:
    // The locale name is mapped to a program language with Language::forLocale, and that language
    // is installed before the window opens. A locale with no translation, such as de_DE, ends up
    // as zh_CN, as the first test checks.
    void speak(const char* locale) {
        setProgramLanguage(language::Language::forLocale(QLocale(QString::fromLatin1(locale))));
    }

    void lookUpLine(const QString& text) {
        typeInto(*c().txtLine, text);
        press(*c().cmdLine);
    }

    // The start and destination are typed into their combo boxes before cmdPass is pressed,
    // because the search reads both boxes when the button is pressed.
    void searchTransfer(const QString& start, const QString& destination) {
        typeInto(*c().cmbStart, start);
        typeInto(*c().cmbStop, destination);
        press(*c().cmdPass);
    }

    // Exactly one shown message is expected. Its text is returned and the list is cleared, so the
    // next check starts from none. Any other count returns "N messages" instead, which fails the
    // comparison and makes the count visible.
    QString takeMessage() {
        if (shownMessages().size() != 1)
            return QStringLiteral("%1 messages").arg(shownMessages().size());
        const QString text = shownMessages().front().text;
        shownMessages().clear();
        return text;
    }

private slots:
    void cleanup() {
        // The window is destroyed before the language is reset to a default-constructed Language,
        // so the next test opens its window under the default language.
        w.reset();
        setProgramLanguage(language::Language());
    }

    // Every row is expected to resolve to zh_CN: the C and POSIX locales, zh_CN itself, and a
    // locale without a translation.
    void theChineseWindowIsUnchanged_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << QStringLiteral("C");
        QTest::newRow("POSIX") << QStringLiteral("POSIX");
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN");
        QTest::newRow("de_DE, which has no translation") << QStringLiteral("de_DE");
    }
    void theChineseWindowIsUnchanged() {
        QFETCH(QString, locale);
        speak(qPrintable(locale));
        QCOMPARE(programLanguage().name(), QStringLiteral("zh_CN"));
        QVERIFY(openTheWindow());
        QCOMPARE(qs(w->form().caption()), QStringLiteral("Kavento"));
        QCOMPARE(titleCaptions(*w), (QStringList{u"快速定位"_qs, u"站点速查"_qs, u"智能换乘"_qs}));
        QCOMPARE(menuCaptions(*w),
                 (QStringList{u"文件（F）"_qs, u"改变成市"_qs, u"列车时刻表"_qs, u"数据编辑器"_qs,
                              u"退出"_qs, u"帮助（H）"_qs, u"关于"_qs, u"帮助"_qs}));
        QCOMPARE(columnHeaders(*w), (QStringList{u"线路"_qs, u"途经站点"_qs}));
        QCOMPARE(qs(c().cmbStart->text()), u"起点"_qs);
        QCOMPARE(qs(c().cmbStop->text()), u"终点"_qs);
        QCOMPARE(c().SSTab1->tabBar()->tabText(0), u"公交车"_qs);

        // An empty line number must produce the prompt message rather than a lookup.
        lookUpLine(QString());
        QCOMPARE(takeMessage(), u"请输入班线编号！"_qs);
        searchTransfer(u"南方大厦"_qs, u"天河城"_qs);
        QCOMPARE(rowTexts(*w).front(), u"提示"_qs);
        // The first sub-item of the result holds the transfer sentence: the line, the change stop,
        // the other line and the stop count.
        QCOMPARE(subItem(*w, 0), u"搭 1线车到“爱群大厦”站转 277线车----共经过13个站"_qs);
        // Qt's own buttons speak the window's language.
        QCOMPARE(qtOkButtonText(), u"确定"_qs);
    }

    void theEnglishWindowSpeaksEnglish() {
        speak("en_US");
        QCOMPARE(programLanguage().name(), QStringLiteral("en"));
        QVERIFY(openTheWindow());
        QCOMPARE(qs(w->form().caption()), QStringLiteral("Kavento"));
        QCOMPARE(titleCaptions(*w),
                 (QStringList{u"Line lookup"_qs, u"Stop lookup"_qs, u"Transfer"_qs}));
        QCOMPARE(menuCaptions(*w),
                 (QStringList{u"File"_qs, u"Change city"_qs, u"Timetable"_qs, u"Data editor"_qs,
                              u"Exit"_qs, u"Help"_qs, u"About"_qs, u"Help"_qs}));
        QCOMPARE(columnHeaders(*w), (QStringList{u"Line"_qs, u"Stops"_qs}));
        QCOMPARE(c().SSTab1->tabBar()->tabText(0), u"Bus lines"_qs);
        QCOMPARE(c().SSTab1->tabBar()->tabText(1), u"Map"_qs);
        QCOMPARE(qs(c().Label1->caption()), u"Line number:"_qs);
        QCOMPARE(qs(c().cmdLine->caption()), u"Find"_qs);
        QCOMPARE(qs(c().cmdStation->caption()), u"Search"_qs);
        QCOMPARE(qs(c().cmdPass->caption()), u"Search"_qs);
        QCOMPARE(qs(c().labfindbus->caption()), u"Bus website"_qs);
        QCOMPARE(qs(c().cmbStart->text()), u"From"_qs);
        QCOMPARE(qs(c().cmbStop->text()), u"To"_qs);
        QCOMPARE(c().cmdPass->widget()->accessibleName(), u"Search (transfer)"_qs);
        QCOMPARE(qtOkButtonText(), u"OK"_qs);
    }

    void theEnglishMessagesAndSentences() {
        speak("en_US");
        QVERIFY(openTheWindow());
        // The boxes' English initial texts count as empty, as the Chinese ones do.
        press(*c().cmdPass);
        // The initial "From" and "To" texts count as empty input. No message appears, the start
        // box is cleared, and View1 lists every line of the route table.
        QVERIFY(shownMessages().empty());
        QCOMPARE(qs(c().cmbStart->text()), QString());
        QCOMPARE(c().View1->rowCount(), w->routeTable().lineCount());

        searchTransfer(u"南方大厦"_qs, u"天河城"_qs);
        QCOMPARE(rowTexts(*w).front(), u"Trip"_qs);
        QCOMPARE(subItem(*w, 0),
                 u"Take line 1 to “爱群大厦”, change to line 277: 13 stops in all"_qs);
        // A start stop that does not exist yields the no-connection message, which names that
        // stop.
        searchTransfer(u"无此站名"_qs, u"天河"_qs);
        QCOMPARE(takeMessage(), u"No connection with at most one change was found. Please try "
                                u"another stop near “无此站名”."_qs);
        searchTransfer(u"天河北路"_qs, u"无此站名"_qs);
        // Only the message's end is compared. It lists the stops near the known start when the
        // destination is unknown.
        QVERIFY(takeMessage().endsWith(
            u"near “天河北路”, such as 天寿路, 林和中路, 天河东路, "
            u"体育中心东门, 时代广场, 天润路, 天河路口, 龙口西, 林和西路."_qs));

        clickTitle(*w, u"Line lookup"_qs);
        lookUpLine(QString());
        QCOMPARE(takeMessage(), u"Please type a line number."_qs);
        // A line number that matches no line gets its own message, distinct from the empty-input
        // one.
        lookUpLine(u"999"_qs);
        QCOMPARE(takeMessage(), u"There is no line of that number. Please try another one."_qs);
    }

    // The two rows check the singular form of the stop count in each language.
    void aSingleStopIsOneStopInAll_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("en_US") << u"en_US"_qs
                               << u"Take line A to “乙”, change to line B: 1 stop in all"_qs;
        QTest::newRow("zh_CN") << u"zh_CN"_qs << u"搭 A线车到“乙”站转 B线车----共经过1个站"_qs;
    }
    void aSingleStopIsOneStopInAll() {
        QFETCH(QString, locale);
        QFETCH(QString, sentence);
        speak(qPrintable(locale));
        // From 甲 over 乙 to the stop "乙丁": one stop on the first line, none on the second.
        auto network = std::make_shared<data::Network>();
        network->addLine(u"A", u"甲>乙>");
        network->addLine(u"B", u"乙丁>戊>");
        network->stationlist = {u"甲", u"乙", u"乙丁", u"戊"};
        std::string error;
        // The window is built over this small network rather than the usual data. On failure,
        // `error` is filled and reported through QVERIFY2.
        w = MainWindow::create(error, network);
        QVERIFY2(w, error.c_str());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(top()));
        searchTransfer(u"甲"_qs, u"丁"_qs);
        // The result must hold exactly three rows: the hint row, then lines A and B.
        QCOMPARE(rowTexts(*w), (QStringList{qs(w->texts().hintRowText()), u"A"_qs, u"B"_qs}));
        QCOMPARE(subItem(*w, 0), sentence);
    }

    void theLayoutHoldsInEveryLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh_CN") << u"zh_CN"_qs;
        QTest::newRow("en_US") << u"en_US"_qs;
    }
    void theLayoutHoldsInEveryLanguage() {
        QFETCH(QString, locale);
        speak(qPrintable(locale));
        QVERIFY(openTheWindow());
        QStringList overflowing;
        // Each panel open in turn, then the about box.
        for (const QString& title : titleCaptions(*w)) {
            clickTitle(*w, title);
            // processEvents lets the newly shown panel lay out its controls before they are
            // measured.
            QApplication::processEvents();
            overflowing << overflowingTexts(top());
        }
        AboutBox about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(about.form().window()));
        // The about box's title must match the translation of its frmabout text, so the box
        // follows the installed language.
        QCOMPARE(about.form().window()->windowTitle(), qs(translate("frmabout", "关于Travento")));
        overflowing << overflowingTexts(about.form().window());
        // The same visible control can be reported once per panel, so duplicate entries are
        // removed before the check.
        overflowing.removeDuplicates();
        // All overflows are joined with "; " into a single failure message.
        QVERIFY2(overflowing.isEmpty(), qPrintable(overflowing.join(QStringLiteral("; "))));
    }
};

// The test object runs with the given arguments, and the result of QTest::qExec is returned
// unchanged.
int runLanguageWindowTests(int argc, char** argv) {
    LanguageWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "language_window_test.moc"
