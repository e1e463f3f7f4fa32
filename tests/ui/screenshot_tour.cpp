// SPDX-License-Identifier: GPL-3.0-or-later
// kavento_screenshot_tour OUTPUT_FOLDER: opens the real main window on the display, shows each
// query panel with an answer and the map tab, and saves a picture of the screen for each
// (line.png, stop.png, transfer.png, map.png), then one of the about box (about.png). The
// control library must be registered. Made for the README's screenshots, under a virtual X
// server with a window manager for the frame:
//
//   xvfb-run -s "-screen 0 1280x800x24" sh -c 'openbox & sleep 1;
//       build/bin/kavento_screenshot_tour docs/screenshots'
//
// With "--network FEED START DEST" it loads that feed instead, searches from START to DEST and
// saves feed_transfer.png and feed_map.png.
//
// The window speaks the language of the locale, as the program does; in a translation the
// pictures' names begin with the language's ("en_line.png"), and the tour adds one of a message
// box (message.png):
//
//   LANG=en_US.UTF-8 xvfb-run ... build/bin/kavento_screenshot_tour docs/screenshots

#include <cstdio>
#include <string_view>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/component_host.h"
#include "platform/forms/list_view.h"
#include "platform/forms/message_box.h"
#include "platform/forms/scroll_bar.h"
#include "platform/forms/tabbed_container.h"
#include "platform/forms/text_box.h"
#include "ui/cjk_fonts.h"
#include "ui/feed_opening.h"
#include "ui/main_window.h"
#include "ui/program_language.h"
#include "ui/start_up.h"
#include "ui/translate.h"

using namespace kavento;

namespace {

void settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

void openTitle(ui::MainWindow& w, const QString& caption) {
    for (QPushButton* b : w.controls().HeadTitle1->surface()->findChildren<QPushButton*>()) {
        if (b->text() == caption)
            b->click();
    }
}

// A picture of a window with its frame, as the screen shows it.
bool saveWindow(QWidget* top, const QDir& dir, const char* name) {
    const QRect frame = top->frameGeometry();
    const QPixmap shot =
        top->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!shot.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The pictures of a translation carry the language's name.
QByteArray pictureName(const char* name) {
    const language::Language& language = ui::programLanguage();
    return language.isSource() ? QByteArray(name)
                               : (language.name() + QLatin1Char('_')).toUtf8() + name;
}

bool save(ui::MainWindow& w, const QDir& dir, const char* name) {
    settle();
    return saveWindow(w.form().window(), dir, pictureName(name).constData());
}

QString title(const char* source) {
    return QString::fromStdU16String(ui::translate("Form1", source));
}

// A top-level window other than the main one, found by its caption.
bool saveTopWindow(const QString& caption, const QDir& dir, const char* name) {
    settle();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == caption)
            return saveWindow(top, dir, pictureName(name).constData());
    }
    std::fprintf(stderr, "no window \"%s\" to take a picture of\n", qPrintable(caption));
    return false;
}

// The window over a feed's network: a transfer search and the feed's map.
int feedTour(const QDir& dir, const QString& path, const QString& start, const QString& dest) {
    ui::OpenedFeed opened = ui::openFeed(path);
    if (!opened.network) {
        std::fprintf(stderr, "the feed did not load: %s\n", qPrintable(opened.error));
        return 1;
    }
    const std::unique_ptr<ui::MainWindow> window =
        ui::openMainWindow(std::move(opened.network), opened.map);
    if (!window)
        return 1;
    ui::MainWindow& w = *window;
    const ui::Form1Controls& c = w.controls();
    bool ok = true;
    openTitle(w, title("智能换乘"));
    c.cmbStart->setText(start.toStdU16String());
    c.cmbStop->setText(dest.toStdU16String());
    c.cmdPass->click();
    ok &= save(w, dir, "feed_transfer.png");
    c.SSTab1->setCurrentTab(ui::kMapTab);
    c.HScroll1->setValue(30);
    c.VScroll1->setValue(30);
    ok &= save(w, dir, "feed_map.png");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool feed = argc == 6 && std::string_view(argv[2]) == "--network";
    if (argc != 2 && !feed) {
        std::fprintf(stderr,
                     "usage: kavento_screenshot_tour OUTPUT_FOLDER [--network FEED START DEST]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    ui::installCjkFonts();
    ui::setProgramLanguage(language::Language::forLocale(QLocale::system()));
    if (feed)
        return feedTour(dir, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                        QString::fromLocal8Bit(argv[5]));
    const std::unique_ptr<ui::MainWindow> window = ui::openMainWindow();
    if (!window)
        return 1;
    ui::MainWindow& w = *window;
    const ui::Form1Controls& c = w.controls();
    bool ok = true;
    // The frame the window manager adds lays the window out again, which opens the transfer
    // panel; the panels are opened after that.
    settle();
    settle();

    openTitle(w, title("快速定位"));
    c.txtLine->setText(u"84");
    c.cmdLine->click();
    ok &= save(w, dir, "line.png");

    openTitle(w, title("站点速查"));
    c.cmbStation->comboBox()->lineEdit()->setFocus();
    c.cmbStation->setText(u"天河南");
    c.cmdStation->click();
    ok &= save(w, dir, "stop.png");

    openTitle(w, title("智能换乘"));
    c.cmbStart->setText(u"南方大厦");
    c.cmbStop->setText(u"天河城");
    c.cmdPass->click();
    ok &= save(w, dir, "transfer.png");

    c.SSTab1->setCurrentTab(ui::kMapTab);
    c.HScroll1->setValue(40);
    c.VScroll1->setValue(35);
    ok &= save(w, dir, "map.png");

    // The about box over the main window.
    c.aboutmu->trigger();
    ok &= saveTopWindow(QString::fromStdU16String(ui::translate("frmabout", "关于Travento")), dir,
                        "about.png");

    if (!ui::programLanguage().isSource()) {
        // A message box as the window shows it, held open for its picture.
        c.SSTab1->setCurrentTab(ui::kBusTab);
        openTitle(w, title("快速定位"));
        c.txtLine->setText(u"999");
        forms::ScopedMessageBoxHook hook([&](std::u16string_view text,
                                             std::u16string_view caption) {
            QMessageBox box(QMessageBox::NoIcon, QString::fromStdU16String(std::u16string(caption)),
                            QString::fromStdU16String(std::u16string(text)), QMessageBox::Ok,
                            w.form().window());
            box.setTextFormat(Qt::PlainText);
            box.show();
            ok &= saveTopWindow(box.windowTitle(), dir, "message.png");
        });
        c.cmdLine->click();
    }
    return ok ? 0 : 1;
}
