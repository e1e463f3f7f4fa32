#include "ui/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace kavento::ui {

std::optional<BusOptions> parseBusOptions(const QStringList& arguments, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kavento: the bus network assistant of one city, or of any city whose "
                       "GTFS feed is given."));
    const QCommandLineOption network(
        QStringLiteral("network"),
        QStringLiteral("Load the GTFS feed at PATH (a .zip file or a folder) instead of the "
                       "built-in network."),
        QStringLiteral("PATH"));
    parser.addOption(network);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error =
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    BusOptions options;
    if (parser.isSet(network)) {
        if (parser.value(network).isEmpty()) {
            error = QStringLiteral("'--network' needs the path of a feed");
            return std::nullopt;
        }
        options.networkPath = parser.value(network);
    }
    return options;
}

} // namespace kavento::ui
