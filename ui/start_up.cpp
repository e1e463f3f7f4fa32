#include "ui/start_up.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include "platform/forms/message_box.h"
#include "query/form_state.h"
#include "ui/about_box.h"
#include "ui/head_title_binding.h"
#include "ui/main_window.h"

namespace kavento::ui {

std::string registrationCommand() {
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString library = dir.absoluteFilePath(QString::fromLatin1(
        kHeadTitleLibraryFile.data(), static_cast<qsizetype>(kHeadTitleLibraryFile.size())));
    return (dir.absoluteFilePath(QStringLiteral("regsvr")) + QLatin1Char(' ') + library)
        .toStdString();
}

std::unique_ptr<MainWindow> openMainWindow() {
    std::string error;
    std::unique_ptr<MainWindow> window = MainWindow::create(error);
    if (window) {
        window->setAboutBoxOpener(makeAboutBoxOpener());
        window->show();
        return window;
    }
    const std::string text =
        "Kavento cannot start: its tab header, the control " + std::string(kHeadTitleProgId) +
        " of the library " + std::string(kHeadTitleLibraryFile) +
        ", is not registered or cannot be loaded.\n\n" + error +
        "\n\nRegister the control library with this command, then start Kavento again:\n\n    " +
        registrationCommand() + "\n\n(scripts/run registers it before it starts the program.)";
    std::fprintf(stderr, "bus: %s\n", text.c_str());
    forms::messageBox(QString::fromStdString(text).toStdU16String(), query::kMessageCaption);
    return nullptr;
}

} // namespace kavento::ui
