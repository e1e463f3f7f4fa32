// SPDX-License-Identifier: GPL-3.0-or-later
// The about box as the user meets it through "关于": its window and content, one box at a
// time brought to the front, closing by "确定", Enter or its close box, a new box after that,
// and the program living on while it is open after the main window closed.

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/forms/command_button.h"
#include "platform/forms/list_view.h"
#include "platform/forms/text_box.h"
#include "tests/ui/ui_fixture.h"
#include "ui/about_box.h"

using namespace kavento;
using namespace kavento::ui;
using namespace kavento::ui::test;

namespace {

const QString kCaption = QStringLiteral("关于Travento");

// The about boxes on screen.
QList<QWidget*> shownAboutBoxes() {
    QList<QWidget*> boxes;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == kCaption)
            boxes << top;
    }
    return boxes;
}

// The one about box on screen; null (and a failed check) when there is none or several.
QWidget* theAboutBox() {
    const QList<QWidget*> boxes = shownAboutBoxes();
    if (boxes.size() != 1)
        qWarning("%d about boxes on screen", int(boxes.size()));
    return boxes.size() == 1 ? boxes.front() : nullptr;
}

template <typename T>
T* child(QWidget* box, const char* name) {
    return box->findChild<T*>(QString::fromLatin1(name));
}

// Lets a closed box go: it is destroyed once its window's close event is over.
void letClosedBoxesGo() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class AboutBoxTest : public WindowTest {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(openTheWindow());
        w->setAboutBoxOpener(makeAboutBoxOpener());
        QVERIFY(shownAboutBoxes().isEmpty());
    }
    void cleanup() {
        // The opener, and with it any box still open, goes with the main window.
        w.reset();
        letClosedBoxesGo();
        QVERIFY(shownAboutBoxes().isEmpty());
        QVERIFY(shownMessages().empty());
    }

    void theBoxShowsTheVersionInItsFixedWindow() {
        c().aboutmu->trigger();
        QWidget* box = theAboutBox();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));

        // A window of its own: no owner, not modal, a close box and no minimise or maximise box.
        QVERIFY(box->isWindow());
        QVERIFY(!box->parentWidget());
        QVERIFY(!box->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        const Qt::WindowFlags flags = box->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // Fixed single: 7845 × 3975 twips inside, and no other size to be had.
        QCOMPARE(box->size(), QSize(523, 265));
        QCOMPARE(box->minimumSize(), box->size());
        QCOMPARE(box->maximumSize(), box->size());
        // Centred on the screen with the frame the desktop put round it, to the pixel.
        const QPoint screenCentre = box->screen()->availableGeometry().center();
        const auto offCentre = [&] {
            const QPoint centre = screenFrame(box).center();
            return std::max(std::abs(centre.x() - screenCentre.x()),
                            std::abs(centre.y() - screenCentre.y()));
        };
        QTRY_VERIFY2(offCentre() <= 1,
                     qPrintable(QStringLiteral("the box is centred at %1,%2, the screen at %3,%4")
                                    .arg(screenFrame(box).center().x())
                                    .arg(screenFrame(box).center().y())
                                    .arg(screenCentre.x())
                                    .arg(screenCentre.y())));
        QCOMPARE(box->windowIcon().availableSizes().value(0), QSize(48, 48));

        // The two labels with their blanks, in FangSong 9 pt at the design's places.
        QLabel* version = child<QLabel>(box, "Label1");
        QLabel* update = child<QLabel>(box, "Label8");
        QVERIFY(version && update);
        QCOMPARE(version->text(), QStringLiteral("版本：Travento1.0"));
        QCOMPARE(update->text(), QStringLiteral("   更新：2004/3/18  "));
        QCOMPARE(version->geometry(), QRect(80, 16, 145, 17));
        QCOMPARE(update->geometry(), QRect(80, 40, 129, 17));
        for (QLabel* label : {version, update}) {
            QCOMPARE(label->font().family(), QStringLiteral("仿宋_GB2312"));
            QCOMPARE(label->font().pointSizeF(), 9.0);
            // Whatever fonts the machine has, the Chinese reaches one with its characters, and
            // the text stands on its line.
            const QRawFont raw =
                QRawFont::fromFont(label->font(), QFontDatabase::SimplifiedChinese);
            QVERIFY(raw.isValid());
            for (const QChar ch : label->text()) {
                if (ch.script() == QChar::Script_Han)
                    QVERIFY2(raw.supportsCharacter(ch), qPrintable(label->text()));
            }
            QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width());
        }

        // "确定", the default button and the only thing that takes the focus.
        QPushButton* ok = child<QPushButton>(box, "Command1");
        QVERIFY(ok);
        QCOMPARE(ok->text(), QStringLiteral("确定"));
        QCOMPARE(ok->geometry(), QRect(240, 232, 81, 25));
        QVERIFY(ok->isDefault());
        for (QWidget* widget : box->findChildren<QWidget*>()) {
            if (widget != ok)
                QVERIFY2(widget->focusPolicy() == Qt::NoFocus, qPrintable(widget->objectName()));
        }
        QVERIFY(QTest::qWaitForWindowActive(box));
        QCOMPARE(QApplication::focusWidget(), ok);

        // The main window stays usable meanwhile.
        typeInto(*c().txtLine, QStringLiteral("84"));
        press(*c().cmdLine);
        QVERIFY(c().View1->selectedRow() >= 0);
        QVERIFY(qs(c().View1->rowText(c().View1->selectedRow())).startsWith(QStringLiteral("84")));
        QCOMPARE(shownAboutBoxes().size(), 1);
    }

    void aSecondChoiceBringsTheSameBoxToTheFront() {
        c().aboutmu->trigger();
        const QPointer<QWidget> box = theAboutBox();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowActive(box));
        top()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(top()));

        // By the menu item and by its shortcut.
        c().aboutmu->trigger();
        QCOMPARE(shownAboutBoxes(), QList<QWidget*>{box.data()});
        QVERIFY(QTest::qWaitForWindowActive(box));
        top()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(top()));
        QTest::keyClick(top(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(shownAboutBoxes(), QList<QWidget*>{box.data()});
        QVERIFY(QTest::qWaitForWindowActive(box));
    }

    void closingDestroysTheBoxAndTheNextChoiceMakesItAnew_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("确定 clicked") << 0;
        QTest::newRow("Enter") << 1;
        QTest::newRow("close box") << 2;
    }
    void closingDestroysTheBoxAndTheNextChoiceMakesItAnew() {
        QFETCH(int, how);
        for (int round = 0; round < 2; ++round) {
            c().aboutmu->trigger();
            const QPointer<QWidget> box = theAboutBox();
            QVERIFY(box);
            QVERIFY(QTest::qWaitForWindowActive(box));
            QCOMPARE(child<QLabel>(box, "Label1")->text(), QStringLiteral("版本：Travento1.0"));
            QCOMPARE(child<QLabel>(box, "Label8")->text(), QStringLiteral("   更新：2004/3/18  "));
            QPushButton* ok = child<QPushButton>(box, "Command1");
            if (how == 0)
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (how == 1)
                QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            else
                QVERIFY(box->close());
            QVERIFY(shownAboutBoxes().isEmpty());
            letClosedBoxesGo();
            QVERIFY2(!box, "the closed box is destroyed");
            QVERIFY(top()->isVisible());
        }
    }

    // Closing the main window ends the program only once the about box is closed too.
    void theProgramLivesOnWhileTheBoxIsOpen_data() {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("box closed by 确定") << true;
        QTest::newRow("box closed by its close box") << false;
    }
    void theProgramLivesOnWhileTheBoxIsOpen() {
        QFETCH(bool, byButton);
        c().aboutmu->trigger();
        QVERIFY(theAboutBox());
        QApplication::setQuitOnLastWindowClosed(true);
        bool runningAfterMainWindowClosed = false;
        bool timedOut = false;
        QTimer closeMain;
        closeMain.setSingleShot(true);
        connect(&closeMain, &QTimer::timeout, this, [&] { c().escapemu->trigger(); });
        QTimer closeBox;
        closeBox.setSingleShot(true);
        connect(&closeBox, &QTimer::timeout, this, [&] {
            runningAfterMainWindowClosed = !top()->isVisible();
            if (QWidget* box = theAboutBox()) {
                if (byButton)
                    child<QPushButton>(box, "Command1")->click();
                else
                    box->close();
            }
        });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, this, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        closeMain.start(0);
        closeBox.start(300);
        giveUp.start(5000);
        const int code = QApplication::exec();
        QApplication::setQuitOnLastWindowClosed(false);
        giveUp.stop();
        QVERIFY2(runningAfterMainWindowClosed, "the program ended with the about box open");
        QVERIFY2(!timedOut, "the program did not end when its last window closed");
        QCOMPARE(code, 0);
        QVERIFY(w->form().isUnloaded());
        QVERIFY(shownAboutBoxes().isEmpty());
    }
};

int runAboutBoxTests(int argc, char** argv) {
    AboutBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "about_box_test.moc"
