// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/start_up.h"

#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QString>

#include "platform/forms/message_box.h"
#include "platform/registry/registry.h"
#include "ui/about_box.h"
#include "ui/command_line.h"
#include "ui/feed_opening.h"
#include "ui/head_title_binding.h"
#include "ui/main_window.h"
#include "ui/message_caption.h"

namespace kavento::ui {

namespace {
// Only warnings and worse are on by default, so the info message in openMainWindow appears only
// when logging rules enable it.
Q_LOGGING_CATEGORY(lcStartUp, "kavento.startup", QtWarningMsg)
} // namespace

// Uses the program's folder unless regsvr is missing there and present in the private folder found
// through KAVENTO_BIN_TO_PRIVATE. If it is in neither, the program's folder is kept. The result is
// "<folder>/regsvr <folder>/<library>", both taken from the same folder.
std::string registrationCommand() {
    QDir dir(QCoreApplication::applicationDirPath());
    // Installed, regsvr and the library lie in the private folder rather than beside the program.
    if (!dir.exists(QStringLiteral("regsvr"))) {
        const QDir installed(
            QDir::cleanPath(dir.absoluteFilePath(QStringLiteral(KAVENTO_BIN_TO_PRIVATE))));
        if (installed.exists(QStringLiteral("regsvr"))) {
            dir = installed;
        }
    }
    // kHeadTitleLibraryFile is used through its data and length, so it needs no terminating null.
    const QString library = dir.absoluteFilePath(QString::fromLatin1(
        kHeadTitleLibraryFile.data(), static_cast<qsizetype>(kHeadTitleLibraryFile.size())));
    return (dir.absoluteFilePath(QStringLiteral("regsvr")) + QLatin1Char(' ') + library)
        .toStdString();
}

std::unique_ptr<MainWindow> openMainWindow(std::shared_ptr<const data::Network> network,
                                           const MapPicture& map,
                                           std::optional<double> walkMetres) {
    std::string error;
    // A failed create returns null and leaves its reason in `error`, which goes into the second
    // message below.
    std::unique_ptr<MainWindow> window =
        MainWindow::create(error, std::move(network), map, walkMetres);
    if (window) {
        // The about box opener is set before show(), so it is there before the user can reach it.
        window->setAboutBoxOpener(makeAboutBoxOpener());
        window->show();
        // For whoever checks an installation (QT_LOGGING_RULES="kavento.startup.info=true").
        qCInfo(lcStartUp, "the window is open, its tab header made by the control library");
        // Ownership goes to the caller, which must keep the window alive while the event loop
        // runs.
        return window;
    }
    const QString progId = QString::fromLatin1(kHeadTitleProgId.data(),
                                               static_cast<qsizetype>(kHeadTitleProgId.size()));
    const QString command = QString::fromStdString(registrationCommand());
    QString text;
    std::string problem;
    // The registry store is checked first to pick the message. If it cannot be read, the message
    // gives its error. Otherwise the control is taken to be unregistered or unloadable, and the
    // message gives create's error.
    if (registry::regCheckStore(&problem) != registry::ERROR_SUCCESS) {
        // Registering again cannot help while the registry itself cannot be read.
        text = QCoreApplication::translate(
                   "bus", "Kavento cannot start: its registry cannot be read, so the control %1 of "
                          "its tab header cannot be found.\n\n%2.\n\nRepair the file, or move it "
                          "aside (its entries go with it) and register the control library again "
                          "with this command:\n\n    %3")
                   .arg(progId, QString::fromStdString(problem), command);
    } else {
        text = QCoreApplication::translate(
                   "bus", "Kavento cannot start: its tab header, the control %1 of the library %2, "
                          "is not registered or cannot be loaded.\n\n%3\n\nRegister the control "
                          "library with this command, then start Kavento again:\n\n    %4\n\n"
                          "(scripts/run registers it before it starts the program.)")
                   .arg(progId,
                        QString::fromLatin1(kHeadTitleLibraryFile.data(),
                                            static_cast<qsizetype>(kHeadTitleLibraryFile.size())),
                        QString::fromStdString(error), command);
    }
    // The same text goes to standard error, prefixed with the program name, and to a message box,
    // so a start without a terminal still shows it.
    std::fprintf(stderr, "%s: %s\n", qPrintable(programName(QCoreApplication::arguments())),
                 qPrintable(text));
    forms::messageBox(text.toStdU16String(), kMessageCaption);
    // Null makes runBus return 1 without a further message.
    return nullptr;
}

int runBus(const QStringList& arguments) {
    // Some arguments are answered with no window at all; their status ends the program here.
    if (const std::optional<int> answered = answerWithoutWindow(arguments)) {
        return *answered;
    }
    QString usageError;
    const std::optional<BusOptions> options = parseBusOptions(arguments, usageError);
    if (!options) {
        return 2; // answered above
    }
    std::shared_ptr<const data::Network> network;
    MapPicture map;
    // Without a feed path, network stays null and map empty, which openMainWindow takes as the
    // built-in network.
    if (options->networkPath) {
        const QString& path = *options->networkPath;
        // The feed is loaded with kImportedWalkMetres when no walk distance is given. The window
        // still receives options->walkMetres unchanged, possibly empty.
        OpenedFeed feed = openFeed(path, options->walkMetres.value_or(data::kImportedWalkMetres));
        // The user cancelled the loading, so the program exits with 1 and shows no message.
        if (feed.cancelled) {
            return 1;
        }
        if (!feed.network) {
            std::fprintf(stderr, "%s: %s: %s\n", qPrintable(programName(arguments)),
                         qPrintable(path), qPrintable(feed.error));
            forms::messageBox(QCoreApplication::translate("bus", "无法载入公交网络 %1\n\n%2")
                                  .arg(path, feed.error)
                                  .toStdU16String(),
                              kMessageCaption);
            return 1;
        }
        // Network and map are taken from the feed only once it has loaded.
        network = std::move(feed.network);
        map = std::move(feed.map);
    }
    const std::unique_ptr<MainWindow> window =
        openMainWindow(std::move(network), map, options->walkMetres);
    // The reason has already been shown by openMainWindow.
    if (!window)
        return 1;
    // Ends when the last window is closed: the main window, and an about box still open.
    return QApplication::exec();
}

} // namespace kavento::ui
