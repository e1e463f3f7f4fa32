// SPDX-License-Identifier: GPL-3.0-or-later
// The second peer of the program's start: the bare Qt main window of bare_window.cpp with the
// first screen's texts drawn on it in the program's fonts, as plain labels and nothing else (no
// menus, pictures, lists or tab header). The window's own texts are here; the result list's rows
// come from the command line, one argument a row, its line's name and its stops (the bench takes
// them from the built-in network). What bus costs beyond this is what its own work costs other than
// the text itself.
//
// The fonts are set up by the program's own code (ui/cjk_fonts.cpp, compiled in here, so that
// this peer loads no library of ours): the window's font and the Song face of the website link.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include "ui/cjk_fonts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavento"));
    kavento::ui::installCjkFonts();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kavento"));
    auto* area = new QWidget;
    window.setCentralWidget(area);

    // The first screen's texts in the window's font, in a column at the left: the menus, the
    // tabs, the tab header's titles, the transfer panel's boxes and button, the result list's
    // column headers; then the website link in the design's Song face, italic and underlined.
    // Absolute places, no layout: a label clips its text at its edge, so that a long row does
    // not widen the window, and every label lies inside the window, so that all are drawn.
    const int lineHeight = 20;
    const int columnWidth = 110;
    int top = 0;
    for (const QString& text :
         {QStringLiteral("文件（F）"), QStringLiteral("帮助（H）"), QStringLiteral("公交车"),
          QStringLiteral("地图"), QStringLiteral("快速定位"), QStringLiteral("站点速查"),
          QStringLiteral("智能换乘"), QStringLiteral("起点"), QStringLiteral("终点"),
          QStringLiteral("查询"), QStringLiteral("线路"), QStringLiteral("途经站点")}) {
        auto* label = new QLabel(text, area);
        label->setGeometry(0, top, columnWidth, lineHeight);
        // Measured before the window shows, as a window laid out around its controls' texts
        // measures them (this loads the window's font before the window is mapped).
        (void)label->sizeHint();
        top += lineHeight;
    }
    QFont song(QStringLiteral("宋体"));
    song.setPointSizeF(9);
    song.setItalic(true);
    song.setUnderline(true);
    auto* link = new QLabel(QStringLiteral("到广州指南网查找"), area);
    link->setFont(song);
    link->setGeometry(0, top, columnWidth, lineHeight);
    // The result list's rows in a column at the right, each laid out whole when it is first
    // drawn, as the list does.
    top = 0;
    const QStringList rows = QApplication::arguments().mid(1);
    for (const QString& row : rows) {
        auto* label = new QLabel(row, area);
        label->setGeometry(columnWidth, top, 639 - columnWidth, lineHeight);
        top += lineHeight;
    }

    // Form1's client area, 9585 x 5925 twips at 15 twips a pixel.
    window.resize(639, 395);
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
