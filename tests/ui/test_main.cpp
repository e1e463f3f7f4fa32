// SPDX-License-Identifier: GPL-3.0-or-later
// The window's tests run on the offscreen platform unless the caller chose another; message
// boxes go to a recording hook, since a modal box would wait for a user who is not there.
//
//   kavento_ui_tests CLASS [QTEST OPTION...]   runs one test class (each is a ctest of its own)
//   kavento_ui_tests                           runs them all

#include <cstdio>
#include <cstring>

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

namespace {

struct TestClass {
    const char* name;
    int (*run)(int argc, char** argv);
};

// The names are those tests/ui/CMakeLists.txt gives ctest.
constexpr TestClass kTestClasses[] = {
    {"MainWindowTest", runMainWindowTests},
    {"QueriesTest", runQueriesTests},
    {"LinkLabelTest", runLinkLabelTests},
    {"MapViewerTest", runMapViewerTests},
    {"AboutBoxTest", runAboutBoxTests},
    {"FeedWindowTest", runFeedWindowTests},
    {"LanguageWindowTest", runLanguageWindowTests},
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A class named first runs alone; Qt Test sees the remaining arguments.
    const TestClass* chosen = nullptr;
    if (argc > 1 && argv[1][0] != '-') {
        for (const TestClass& test : kTestClasses) {
            if (std::strcmp(argv[1], test.name) == 0)
                chosen = &test;
        }
        if (chosen == nullptr) {
            std::fprintf(stderr, "no test class %s\n", argv[1]);
            return 2;
        }
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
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
    if (chosen != nullptr)
        return chosen->run(argc, argv);
    int status = 0;
    for (const TestClass& test : kTestClasses)
        status |= test.run(argc, argv);
    return status;
}
