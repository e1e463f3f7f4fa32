#include "ui/start_up.h"

#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QString>

#include "platform/forms/message_box.h"
#include "platform/registry/registry.h"
#include "query/form_state.h"
#include "ui/about_box.h"
#include "ui/command_line.h"
#include "ui/feed_opening.h"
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

std::unique_ptr<MainWindow> openMainWindow(std::shared_ptr<const data::Network> network,
                                           const QImage& map, std::optional<double> walkMetres) {
    std::string error;
    std::unique_ptr<MainWindow> window =
        MainWindow::create(error, std::move(network), map, walkMetres);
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

int runBus(const QStringList& arguments) {
    QString usageError;
    const std::optional<BusOptions> options = parseBusOptions(arguments, usageError);
    if (!options) {
        std::fprintf(stderr, "bus: %s\n", qPrintable(usageError));
        return 2;
    }
    std::shared_ptr<const data::Network> network;
    QImage map;
    if (options->networkPath) {
        const QString& path = *options->networkPath;
        OpenedFeed feed = openFeed(path, options->walkMetres.value_or(data::kImportedWalkMetres));
        if (feed.cancelled) {
            return 1;
        }
        if (!feed.network) {
            std::fprintf(stderr, "bus: %s: %s\n", qPrintable(path), qPrintable(feed.error));
            forms::messageBox((QStringLiteral("无法载入公交网络 %1\n\n%2").arg(path, feed.error))
                                  .toStdU16String(),
                              query::kMessageCaption);
            return 1;
        }
        network = std::move(feed.network);
        map = std::move(feed.map);
    }
    const std::unique_ptr<MainWindow> window =
        openMainWindow(std::move(network), map, options->walkMetres);
    if (!window)
        return 1;
    // Ends when the last window is closed: the main window, and an about box still open.
    return QApplication::exec();
}

} // namespace kavento::ui
