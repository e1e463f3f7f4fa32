#include "ui/start_up.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include "platform/forms/message_box.h"
#include "platform/registry/registry.h"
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
    std::string text;
    std::string problem;
    if (registry::regCheckStore(&problem) != registry::ERROR_SUCCESS) {
        // Registering again cannot help while the registry itself cannot be read.
        text = "Kavento cannot start: its registry cannot be read, so the control " +
               std::string(kHeadTitleProgId) + " of its tab header cannot be found.\n\n" + problem +
               ".\n\nRepair the file, or move it aside (its entries go with it) and " +
               "register the control library again with this command:\n\n    " +
               registrationCommand();
    } else {
        text =
            "Kavento cannot start: its tab header, the control " + std::string(kHeadTitleProgId) +
            " of the library " + std::string(kHeadTitleLibraryFile) +
            ", is not registered or cannot be loaded.\n\n" + error +
            "\n\nRegister the control library with this command, then start Kavento "
            "again:\n\n    " +
            registrationCommand() + "\n\n(scripts/run registers it before it starts the program.)";
    }
    std::fprintf(stderr, "bus: %s\n", text.c_str());
    forms::messageBox(QString::fromStdString(text).toStdU16String(), query::kMessageCaption);
    return nullptr;
}

} // namespace kavento::ui
