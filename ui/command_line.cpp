// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/command_line.h"

#include <cstdio>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include "data/walk_reach.h"

namespace kavento::ui {

// Help and version are answered before positional arguments and option values are checked, so
// "--help extra" still prints the help; otherwise the first failing check returns through
// usageError and later ones are not reached.
std::optional<BusOptions> parseBusOptions(const QStringList& arguments, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("bus", "Kavento: the bus network assistant of one city, or of "
                                           "any city whose GTFS feed is given."));
    const QCommandLineOption network(
        QStringLiteral("network"),
        QCoreApplication::translate("bus", "Load the GTFS feed at PATH (a .zip file or a folder) "
                                           "instead of the built-in network."),
        QStringLiteral("PATH"));
    parser.addOption(network);
    const QCommandLineOption walk(
        QStringLiteral("walk"),
        QCoreApplication::translate("bus",
                                    "Let the transfer search change lines between stops at "
                                    "most METRES apart (0 to %1; 200 with --network, else 0).")
            .arg(static_cast<int>(data::kMaxWalkMetres)),
        QStringLiteral("METRES"));
    parser.addOption(walk);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // The lambda yields std::nullopt_t, which converts to the empty optional at each return;
    // `error` then ends with the full help text after a blank line.
    const auto usageError = [&](const QString& why) {
        error = why + QStringLiteral("\n\n") + parser.helpText();
        return std::nullopt;
    };
    if (!parser.parse(arguments)) {
        return usageError(parser.errorText());
    }
    BusOptions options;
    if (parser.isSet(help)) {
        options.answer = parser.helpText();
        return options;
    }
    if (parser.isSet(version)) {
        options.answer =
            programName(arguments) + QLatin1Char(' ') + QStringLiteral(KAVENTO_VERSION "\n");
        return options;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(QCoreApplication::translate("bus", "unexpected argument '%1'")
                              .arg(parser.positionalArguments().first()));
    }
    if (parser.isSet(network)) {
        // An option written as "--network=" is set but empty, so it is refused here rather than
        // kept as an empty path.
        if (parser.value(network).isEmpty()) {
            return usageError(
                QCoreApplication::translate("bus", "'--network' needs the path of a feed"));
        }
        options.networkPath = parser.value(network);
    }
    if (parser.isSet(walk)) {
        // Plain decimal metres only: no signs, exponents or names of infinity.
        static const QRegularExpression decimal(QStringLiteral("^([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
        const QString text = parser.value(walk);
        const double metres = text.toDouble();
        // A value equal to kMaxWalkMetres passes; only a greater one is refused.
        if (!decimal.match(text).hasMatch() || metres > data::kMaxWalkMetres) {
            return usageError(
                QCoreApplication::translate(
                    "bus", "'--walk' takes a distance in metres from 0 to %1, not '%2'")
                    .arg(QString::number(static_cast<int>(data::kMaxWalkMetres)), text));
        }
        options.walkMetres = metres;
    }
    return options;
}

QString programName(const QStringList& arguments) {
    // A first argument that names no file, such as "/usr/bin/", gives an empty name and so the
    // fallback.
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("kavento") : name;
}

std::optional<int> answerWithoutWindow(const QStringList& arguments) {
    QString error;
    const std::optional<BusOptions> options = parseBusOptions(arguments, error);
    if (!options) {
        // The error already ends with the usage, so nothing is appended; the program's name
        // prefixes it.
        std::fprintf(stderr, "%s: %s", qPrintable(programName(arguments)), qPrintable(error));
        return 2;
    }
    if (options->answer) {
        const QByteArray text = options->answer->toLocal8Bit();
        // The answer is written in the local 8-bit encoding, its byte count taken from the
        // converted text, not from the QString.
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        // A failing flush of standard output turns the answer into exit status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // No answer and no error: the caller goes on to open the window.
    return std::nullopt;
}

} // namespace kavento::ui
