// SPDX-License-Identifier: GPL-3.0-or-later
// The peer of the program's start: a bare Qt main window with the program's caption and size,
// made and shown the way bus makes and shows its own, and nothing in it. What bus costs beyond
// this is what its own work costs.

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavento"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kavento"));
    // Form1's client area, 9585 x 5925 twips at 15 twips a pixel.
    window.resize(639, 395);
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
