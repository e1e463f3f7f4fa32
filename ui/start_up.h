#pragma once

#include <memory>
#include <string>

namespace kavento::ui {

class MainWindow;

// The command that registers the control library the window needs: regsvr with the library,
// both as they stand next to the program.
std::string registrationCommand();

// The program's start: makes and loads Form1 and shows it. When the window cannot be made
// (above all, the control library is not registered or cannot be loaded), tells the user in a
// message box, and on standard error, what failed and the command that registers the library,
// and returns null; the program then ends with an error.
std::unique_ptr<MainWindow> openMainWindow();

} // namespace kavento::ui
