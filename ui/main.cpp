// bus: the bus network assistant's main window.

#include <QApplication>
#include <QLocale>

#include "ui/cjk_fonts.h"
#include "ui/program_language.h"
#include "ui/start_up.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavento"));
    kavento::ui::installCjkFonts();
    // The language of the user's locale, for the program's texts and for Qt's own alike.
    kavento::ui::setProgramLanguage(kavento::language::Language::forLocale(QLocale::system()));
    return kavento::ui::runBus(QApplication::arguments());
}
