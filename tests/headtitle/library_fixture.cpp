// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/headtitle/library_fixture.h"

#include <climits>
#include <cstdlib>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/com/activation.h"
#include "platform/registry/registry.h"

namespace kavento::headtitle::test {

// Returns realpath's absolute form of WIMBREL_PATH, copied out of the stack buffer before it goes
// away, or the path as written if realpath fails.
std::string libraryPath() {
    char resolved[PATH_MAX];
    return realpath(WIMBREL_PATH, resolved) ? resolved : WIMBREL_PATH;
}

// stderr is merged into stdout so output holds both; a run over 30 seconds is killed and reported
// as "did not finish" with exitCode left at ToolRun's default, and a crash gives -1.
ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    process.start(QString::fromStdString(program), args);
    ToolRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        run.output = "did not finish";
        return run;
    }
    run.output = process.readAll().toStdString();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

ToolRun regsvr(bool unregister) {
    if (unregister)
        return runTool(REGSVR_PATH, {"-u", libraryPath()});
    return runTool(REGSVR_PATH, {libraryPath()});
}

void TempRegistry::SetUp() {
    // The final 1 overwrites any value a previous test set, so the registry uses this test's own
    // file.
    setenv("KAVENTO_REGISTRY", registryFile().c_str(), 1);
}

void TempRegistry::TearDown() {
    com::freeUnusedLibraries();
    // Clears the flag even when a failed ASSERT returned before the test turned it off again.
    registry::setRegisteringTool(false);
}

} // namespace kavento::headtitle::test
