// SPDX-License-Identifier: GPL-3.0-or-later
// kavento (bus in the build tree): the bus network assistant's main window.

#include <optional>

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>

#include "ui/cjk_fonts.h"
#include "ui/command_line.h"
#include "ui/extension_icon_style.h"
#include "ui/program_language.h"
#include "ui/start_up.h"

namespace {

void describeProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("Kavento"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVENTO_VERSION));
    // The language of the user's locale, for the program's texts and for Qt's own alike.
    kavento::ui::setProgramLanguage(kavento::language::Language::forLocale(QLocale::system()));
}

} // namespace

int main(int argc, char** argv) {
    // --help, --version and usage errors are answered before a window system is needed, so
    // they work without a display. Without arguments there is nothing to answer.
    if (argc > 1) {
        QCoreApplication core(argc, argv);
        describeProgram();
        if (const std::optional<int> answered =
                kavento::ui::answerWithoutWindow(QCoreApplication::arguments())) {
            return *answered;
        }
    }
    QApplication app(argc, argv);
    describeProgram();
    // The window belongs to the installed desktop entry of this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.kavento_guide.Kavento"));
    kavento::ui::installCjkFonts();
    kavento::ui::installExtensionIconStyle();
    return kavento::ui::runBus(QApplication::arguments());
}
