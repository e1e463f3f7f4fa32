// bus: the bus network assistant's main window.

#include <QApplication>

#include "ui/cjk_fonts.h"
#include "ui/main_window.h"
#include "ui/start_up.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavento"));
    kavento::ui::installCjkFonts();
    const std::unique_ptr<kavento::ui::MainWindow> window = kavento::ui::openMainWindow();
    if (!window)
        return 1;
    // Ends when the last window is closed: the main window, and an about box still open.
    return app.exec();
}
