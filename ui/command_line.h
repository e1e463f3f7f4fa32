#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace kavento::ui {

// The options of the program bus, all read in this one place.
struct BusOptions {
    // --network PATH: the GTFS feed to load instead of the built-in network.
    std::optional<QString> networkPath;
    // --walk METRES: how far the transfer search lets the passenger walk to change lines.
    std::optional<double> walkMetres;
};

// Reads the program's arguments (the program's name first). Nothing on a usage error, which
// `error` then describes.
std::optional<BusOptions> parseBusOptions(const QStringList& arguments, QString& error);

} // namespace kavento::ui
