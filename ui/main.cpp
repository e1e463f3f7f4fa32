// bus: the bus network assistant's main window.

#include <QApplication>

#include "ui/cjk_fonts.h"
#include "ui/start_up.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavento"));
    kavento::ui::installCjkFonts();
    return kavento::ui::runBus(QApplication::arguments());
}
