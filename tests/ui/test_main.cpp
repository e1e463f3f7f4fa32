// SPDX-License-Identifier: GPL-3.0-or-later
// The window's tests run on the offscreen platform unless the caller chose another; message
// boxes go to a recording hook, since a modal box would wait for a user who is not there.

#include <cstdio>

#include <QApplication>

#include "tests/ui/ui_fixture.h"
#include "ui/cjk_fonts.h"

int runMainWindowTests(int argc, char** argv);
int runQueriesTests(int argc, char** argv);
int runLinkLabelTests(int argc, char** argv);
int runMapViewerTests(int argc, char** argv);
int runAboutBoxTests(int argc, char** argv);
int runFeedWindowTests(int argc, char** argv);
int runLanguageWindowTests(int argc, char** argv);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A test that closes the main window must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
    kavento::ui::installCjkFonts();
    kavento::ui::test::recordMessageBoxes();
    if (!kavento::ui::test::testRegistry().ok()) {
        std::fprintf(stderr, "set-up failed: %s\n",
                     qPrintable(kavento::ui::test::testRegistry().problem()));
        return 1;
    }
    int status = runMainWindowTests(argc, argv);
    status |= runQueriesTests(argc, argv);
    status |= runLinkLabelTests(argc, argv);
    status |= runMapViewerTests(argc, argv);
    status |= runAboutBoxTests(argc, argv);
    status |= runFeedWindowTests(argc, argv);
    status |= runLanguageWindowTests(argc, argv);
    return status;
}
