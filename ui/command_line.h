// SPDX-License-Identifier: GPL-3.0-or-later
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
    // --help or --version: the answer to print on standard output instead of opening a window.
    std::optional<QString> answer;
};

// Reads the program's arguments (the program's name first). Nothing on a usage error, which
// `error` then describes, followed by the usage.
std::optional<BusOptions> parseBusOptions(const QStringList& arguments, QString& error);

// The program's name as it was started ("kavento" installed, "bus" in the build tree).
QString programName(const QStringList& arguments);

// What the program answers without a window: --help, --version and usage errors. Nothing when
// the window is wanted; else the exit status (0, or 2 on a usage error) after printing the
// answer. Needs the application object (a core one will do).
std::optional<int> answerWithoutWindow(const QStringList& arguments);

} // namespace kavento::ui
