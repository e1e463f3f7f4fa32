// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QStringList>

#include "data/network.h"
#include "ui/map_picture.h"

namespace kavento::ui {

class MainWindow;

// The command that registers the control library the window needs: regsvr with the library,
// both as they stand next to the program.
std::string registrationCommand();

// The program's start: makes and loads Form1 and shows it. When the window cannot be made
// (above all, the control library is not registered or cannot be loaded), tells the user in a
// message box, and on standard error, what failed and the command that registers the library,
// and returns null; the program then ends with an error.
// `network` and `map`: those of a loaded feed, or none for the built-in network; `walkMetres`
// as for MainWindow::create.
std::unique_ptr<MainWindow> openMainWindow(std::shared_ptr<const data::Network> network = {},
                                           const MapPicture& map = {},
                                           std::optional<double> walkMetres = std::nullopt);

// The whole program after the application object exists: reads the options, loads the feed
// they name (a message box tells what is wrong with a bad one), opens the window and runs the
// event loop. Returns the exit status: 0, 1 when the window or the feed cannot be opened, 2 on
// a usage error.
int runBus(const QStringList& arguments);

} // namespace kavento::ui
