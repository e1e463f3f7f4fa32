#include "ui/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include "data/walk_reach.h"

namespace kavento::ui {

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
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QCoreApplication::translate("bus", "unexpected argument '%1'")
                    .arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    BusOptions options;
    if (parser.isSet(network)) {
        if (parser.value(network).isEmpty()) {
            error = QCoreApplication::translate("bus", "'--network' needs the path of a feed");
            return std::nullopt;
        }
        options.networkPath = parser.value(network);
    }
    if (parser.isSet(walk)) {
        // Plain decimal metres only: no signs, exponents or names of infinity.
        static const QRegularExpression decimal(QStringLiteral("^([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
        const QString text = parser.value(walk);
        const double metres = text.toDouble();
        if (!decimal.match(text).hasMatch() || metres > data::kMaxWalkMetres) {
            error = QCoreApplication::translate(
                        "bus", "'--walk' takes a distance in metres from 0 to %1, not '%2'")
                        .arg(QString::number(static_cast<int>(data::kMaxWalkMetres)), text);
            return std::nullopt;
        }
        options.walkMetres = metres;
    }
    return options;
}

} // namespace kavento::ui
