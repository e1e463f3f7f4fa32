// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dde/dde_client.h"
#include "platform/dde/dde_wire.h"
#include "platform/registry/registry.h"
#include "platform/shell/command_line.h"
#include "platform/shell/start_program.h"
#include "platform/shell/url_bridge.h"
#include "tests/support/lock_waiters.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kavento;
using namespace std::chrono_literals;
using kavento::test::exitCodeOf;
using kavento::test::ProgramRun;
using kavento::test::runProgram;
using kavento::test::startChild;

namespace {

// Reads the whole file as bytes. A missing or empty file gives an empty string rather than an
// error, so the polling checks below can call it before another process has written anything.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file's contents, then sets its mode. The temporary stream is flushed and closed at
// the end of its statement, before chmod runs. Scripts written with 0755 can therefore be run as
// programs straight away.
void writeText(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// Waits (bounded) for something that another process does.
template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 10s) {
    // The deadline is fixed once. The condition is tested before each sleep, so a condition that
    // is already true returns at once. With the default 10s limit and 20ms sleeps, the condition
    // is checked about 500 times before the function gives up and returns false.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Resolves symlinks and relative parts, and throws if the path does not exist. The tests compare
// registry values against this form of the path.
std::string realPath(const char* path) {
    return std::filesystem::canonical(path).string();
}

// Gives each test its own scratch folder. The registry file and the DDE folder are pointed at it
// through environment variables, which the programs started by the tests inherit.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Falls back to a minimal search path when PATH is unset, so the value restored in
        // TearDown is always a usable string.
        oldPath_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
        // Tests read this file directly to compare its bytes before and after a tool runs.
        registryPath_ = folder_ + "/registry";
        ::setenv("KAVENTO_REGISTRY", registryPath_.c_str(), 1);
        ::setenv("KAVENTO_DDE_DIR", (folder_ + "/dde").c_str(), 1);
        // Makes this test process an ordinary, non-registering process. Entries written by the
        // registering tools are then read-only to it, which several tests check through
        // ERROR_ACCESS_DENIED.
        registry::setRegisteringTool(false);
    }
    // Only PATH needs restoring: the KAVENTO_ variables are set again by every SetUp.
    void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }
    // Puts a folder of stand-in programs first on PATH.
    std::string addStandInFolder() {
        // Prepends to the saved oldPath_, not to the current PATH. Calling this twice in one test
        // therefore gives the same PATH instead of stacking the folder twice.
        const std::string bin = folder_ + "/bin";
        std::filesystem::create_directories(bin);
        ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
        return bin;
    }

    // Declared before folder_, which is initialised from it. Members are initialised in
    // declaration order, so moving this line below folder_ would read an unconstructed object.
    kavento::test::ScratchFolder scratch_{"kavento-shell-test"};
    const std::string folder_ = scratch_.path();
    std::string oldPath_;
    std::string registryPath_;
};

// ---- Command lines ----

TEST(SplitCommandLine, FollowsTheRulesOfTheOriginalPlatform) {
    using Words = std::vector<std::string>;
    // Each pair is a command line and the words it must split into. Whitespace separates words,
    // and double quotes group text and are dropped. For example, in prog a"b c"d the quote opens
    // after a, the space inside is kept, and the quote closes before d, giving the single word ab
    // cd. Backslashes only matter directly before a quote.
    const std::vector<std::pair<std::string, Words>> cases = {
        {"", {}},
        {"  \t ", {}},
        {"\"/abs/path/kavento-url-bridge\"", {"/abs/path/kavento-url-bridge"}},
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"  prog  ", {"prog"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\"", {"prog", ""}},
        {"prog \"unterminated arg", {"prog", "unterminated arg"}},
        {R"(prog a\\b c\d)", {"prog", R"(a\\b)", R"(c\d)"}}, // backslashes stay
        {R"(prog a\"b)", {"prog", R"(a"b)"}},                // 1 backslash: literal quote
        {R"(prog a\\"b c")", {"prog", R"(a\b c)"}},          // 2: one backslash, quote groups
        {R"(prog a\\\"b)", {"prog", R"(a\"b)"}},             // 3: one backslash, literal quote
        {R"(prog a\\\\"b")", {"prog", R"(a\\b)"}},           // 4: two backslashes, groups
        {R"(prog "a""b" c)", {"prog", R"(a"b)", "c"}},       // "" inside quotes
        {R"(prog "a\"b")", {"prog", R"(a"b)"}},
        {R"(prog "C:\dir\\")", {"prog", R"(C:\dir\)"}},
        // The program: a path whose backslashes and quotes are taken as they are.
        {R"("C:\Program Files\b.exe" -new "x")", {R"(C:\Program Files\b.exe)", "-new", "x"}},
        {R"(C:\dir\b.exe\"x y)", {R"(C:\dir\b.exe\"x)", "y"}},
        {R"("/no close)", {"/no close"}},
        // No shell: nothing is expanded, substituted or redirected.
        {"prog $HOME *.txt `id` ; rm -rf / | cat > out",
         {"prog", "$HOME", "*.txt", "`id`", ";", "rm", "-rf", "/", "|", "cat", ">", "out"}},
    };
    // The failure message names the command line, since a table row has no name of its own.
    for (const auto& [line, words] : cases) {
        EXPECT_EQ(shell::splitCommandLine(line), words) << "command line: " << line;
    }
}

// ---- Starting programs ----

class StartProgramTest : public TempFolder {};

// The child shell writes its own PID ($$) and then execs sleep. Because exec keeps the process ID,
// the file must hold exactly result.pid, and the same process is still alive for the checks below.
TEST_F(StartProgramTest, StartsADetachedChildAndReturnsWhileItRuns) {
    const std::string pidFile = folder_ + "/pid";
    const shell::StartResult result =
        shell::startProgram("/bin/sh -c \"echo $$ > '" + pidFile + "'; exec sleep 30\"");
    ASSERT_TRUE(result.ok()) << result.detail;
    ASSERT_GT(result.pid, 0);
    // echo appends a newline, hence the "\n". The check polls because the child runs on its own
    // after startProgram returns.
    ASSERT_TRUE(eventually([&] { return readText(pidFile) == std::to_string(result.pid) + "\n"; }))
        << readText(pidFile);
    // It still runs (the call did not wait for it), in a session of its own, not as our
    // child (nothing left for us to reap), with its standard input on /dev/null.
    EXPECT_EQ(::kill(result.pid, 0), 0);
    // A different session ID from this process shows the child was started in a new session.
    EXPECT_NE(::getsid(result.pid), ::getsid(0));
    // The command name in /proc/<pid>/stat is in parentheses and may itself contain spaces or ')',
    // so the last ')' is searched for. In "1234 (sleep) S 1 ...", afterName is "S 1 ...", and
    // skipping the state letter and its space leaves the parent PID, 1.
    const std::string stat = readText("/proc/" + std::to_string(result.pid) + "/stat");
    const std::string afterName = stat.substr(stat.rfind(')') + 2);
    const int parent = std::stoi(afterName.substr(2));
    EXPECT_NE(parent, ::getpid());
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(result.pid) + "/fd/0"),
              "/dev/null");
    ::kill(result.pid, SIGKILL);
    int status = 0;
    // With no children at all, waitpid(-1, WNOHANG) returns -1. With a live or zombie child it
    // would return 0 or that child's PID. So -1 proves nothing was left for this process to reap.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1); // no child of ours at all
}

TEST_F(StartProgramTest, FindsTheProgramOnPathAndPassesWordsUnchanged) {
    const std::string bin = addStandInFolder();
    const std::string out = folder_ + "/args";
    // The script prints every argument followed by '|'. Tracing the words "a b", c"d, $HOME and
    // the empty one gives a b|c"d|$HOME||, where the final '|' belongs to the empty argument.
    writeText(bin + "/kv-record-args", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + out + "'\n", 0755);
    const shell::StartResult result = shell::startProgram(R"(kv-record-args "a b" c\"d $HOME "")");
    ASSERT_TRUE(result.ok()) << result.detail;
    // The argument file appears only once the started script has run, so the check waits for it.
    ASSERT_TRUE(eventually([&] { return !readText(out).empty(); }));
    EXPECT_EQ(readText(out), "a b|c\"d|$HOME||");
}

TEST_F(StartProgramTest, ReportsWhyAProgramCannotStart) {
    const std::string bin = addStandInFolder();
    // Found on PATH but without execute bits, so it must be reported as not executable rather than
    // as missing.
    writeText(bin + "/kv-not-executable", "#!/bin/sh\n", 0644);
    // Executable bits but no valid program format. The expected text is the standard message for
    // ENOEXEC, so the failure of the exec call itself has to reach result.detail.
    writeText(folder_ + "/garbage", std::string("\x01\x02\x03 not a program"), 0755);
    // Each pair is a command line and a substring its failure detail must contain. A quoted empty
    // first word counts as empty, and a directory is not a program file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty"},
        {"   ", "empty"},
        {"\"\" arg", "empty"},
        {"/nonexistent/program", "no such program"},
        {"kv-no-such-program", "search path"},
        {"kv-not-executable", "not executable"},
        {folder_, "not a program file"},
        {folder_ + "/garbage", "Exec format error"}, // only exec itself can tell
    };
    for (const auto& [line, reason] : cases) {
        SCOPED_TRACE(line);
        const shell::StartResult result = shell::startProgram(line);
        EXPECT_FALSE(result.ok());
        // A failed start never reports a process ID.
        EXPECT_EQ(result.pid, -1);
        EXPECT_NE(result.detail.find(reason), std::string::npos) << result.detail;
    }
}

// ---- regsvr ----

class RegsvrTest : public TempFolder {
protected:
    // The class key the test server registers. Its GUID is the same one asserted as the ProgID's
    // clsid value below.
    static constexpr const char* kClassKey = "CLSID\\{0B5E1D37-6E2C-4E0A-9A43-2F1C9D6A7B10}";
};

TEST_F(RegsvrTest, RegistersAndUnregistersAServerAsARegisteringTool) {
    // The tool writes to the registry file named in KAVENTO_REGISTRY, which this process then
    // reads back through the registry functions.
    ProgramRun run = runProgram({REGSVR_PATH, TEST_SERVER_PATH});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("DllRegisterServer"), std::string::npos);

    using namespace registry;
    std::string text;
    ASSERT_EQ(
        regGetString(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\InprocServer32", "", &text),
        ERROR_SUCCESS);
    // The server path is stored in canonical form, so the comparison goes through realPath.
    EXPECT_EQ(text, realPath(TEST_SERVER_PATH));
    // Read in lower case here but deleted and opened as Kavento.TestServer further down: key
    // lookups ignore case.
    ASSERT_EQ(regGetString(HKEY_CLASSES_ROOT, "kavento.testserver\\clsid", "", &text),
              ERROR_SUCCESS);
    EXPECT_EQ(text, "{0B5E1D37-6E2C-4E0A-9A43-2F1C9D6A7B10}");
    // Written by a registering tool: this ordinary process may read but not change them.
    HKey key = 0;
    // Opening the class key for change, opening CLSID with KEY_WRITE and deleting the ProgID tree
    // are all refused, because this process is not a registering tool.
    EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, kClassKey, 0, 0x000F0063, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regDeleteTree(HKEY_CLASSES_ROOT, "Kavento.TestServer"), ERROR_ACCESS_DENIED);

    // Registering again changes nothing; unregistering removes the entries.
    const std::string before = readText(registryPath_);
    // Comparing the file byte for byte shows that a repeated registration rewrote nothing at all.
    ASSERT_EQ(runProgram({REGSVR_PATH, TEST_SERVER_PATH}).exitCode, 0);
    EXPECT_EQ(readText(registryPath_), before);
    run = runProgram({REGSVR_PATH, "-u", TEST_SERVER_PATH});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // After -u, both the class key and the ProgID key are gone, not merely emptied.
    EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, kClassKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "Kavento.TestServer", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegsvrTest, FailsClearlyOnFilesThatAreNoWorkingServer) {
    writeText(folder_ + "/notes.ocx", "just text\n");
    // One run of the tool: its argument list, the exit code it must give, and a substring its
    // output must contain.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    // Files that cannot be registered exit with 1, while a missing file argument or an unknown
    // option such as -x exits with 2. The plain library exports a function but neither
    // registration entry point, so both directions fail on the missing symbol.
    const std::vector<Case> cases = {
        {{REGSVR_PATH, folder_ + "/missing.ocx"}, 1, "cannot find " + folder_ + "/missing.ocx"},
        {{REGSVR_PATH, folder_}, 1, "is not a file"},
        {{REGSVR_PATH, folder_ + "/notes.ocx"}, 1, "is not a loadable shared object"},
        {{REGSVR_PATH, PLAIN_LIBRARY_PATH}, 1, "has no DllRegisterServer"},
        {{REGSVR_PATH, "-u", PLAIN_LIBRARY_PATH}, 1, "has no DllUnregisterServer"},
        {{REGSVR_PATH, FAILING_SERVER_PATH}, 1, "failed with HRESULT 0x80040201"},
        {{REGSVR_PATH}, 2, "usage"},
        {{REGSVR_PATH, "-x", TEST_SERVER_PATH}, 2, "usage"},
    };
    for (const Case& c : cases) {
        // The last argument is enough to tell the rows apart in a failure.
        SCOPED_TRACE(c.arguments.back());
        const ProgramRun run = runProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
    // None of the failing runs may create the registry file.
    EXPECT_FALSE(std::filesystem::exists(registryPath_)); // nothing was written

    // A damaged registry is reported and left alone.
    writeText(registryPath_, "[HKEY_CLASSES_ROOT\\x]\nbroken line\n");
    const ProgramRun run = runProgram({REGSVR_PATH, TEST_SERVER_PATH});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find(registryPath_ + " is damaged at line 2"), std::string::npos) << run.out;
    EXPECT_EQ(readText(registryPath_), "[HKEY_CLASSES_ROOT\\x]\nbroken line\n");
}

TEST_F(RegsvrTest, RegisteringAndUnregisteringAtOnceLeaveAllOrNothing) {
    // The registration stops after its first entry; the unregistration starts right then.
    const std::string pause = folder_ + "/pause";
    ::setenv("KAVENTO_TEST_PAUSE", pause.c_str(), 1);
    // The pausing server is given the path in KAVENTO_TEST_PAUSE. The test treats <pause>.paused
    // as the sign that the registration has stopped, and <pause>.go as its release.
    const pid_t registering = startChild({REGSVR_PATH, PAUSING_SERVER_PATH}, folder_ + "/out1");
    // A longer limit than usual, since the child must load the server before it pauses.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(pause + ".paused"); }, 60s));
    const pid_t unregistering =
        startChild({REGSVR_PATH, "-u", PAUSING_SERVER_PATH}, folder_ + "/out2");
    // It either waits for the registration to end or, were there no transaction, runs through.
    int status = 0;
    bool unregisteringEnded = false;
    // Waits until the unregistering child is either blocked on a lock or has already exited. An
    // exit is reaped here, so its status is kept in status and the later blocking waitpid is
    // skipped: a reaped child cannot be waited for again.
    kavento::test::untilWaitingForALock(unregistering, [&] {
        unregisteringEnded = ::waitpid(unregistering, &status, WNOHANG) == unregistering;
        return unregisteringEnded;
    });
    // The registration is released only after the unregistration is in place, so the two runs are
    // forced to overlap.
    writeText(pause + ".go", "go\n");
    ::unsetenv("KAVENTO_TEST_PAUSE");
    EXPECT_EQ(exitCodeOf(registering), 0) << readText(folder_ + "/out1");
    if (!unregisteringEnded) {
        ::waitpid(unregistering, &status, 0);
    }
    // status comes from either the early WNOHANG reap or the blocking wait just above.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(folder_ + "/out2");

    using namespace registry;
    const std::string classKey = kClassKey;
    // Key and value-name pairs written by the registration. An empty name is the key's default
    // value.
    const std::pair<std::string, std::string> entries[] = {
        {classKey, ""},
        {classKey + "\\InprocServer32", ""},
        {classKey + "\\InprocServer32", "ThreadingModel"},
        {"Kavento.TestServer\\CLSID", ""},
    };
    // Any count other than 0 means the runs interleaved. For example, an unregistration that ran
    // between the first entry and the rest would leave every entry written after it.
    int present = 0;
    for (const auto& [key, name] : entries) {
        std::string text;
        present += regGetString(HKEY_CLASSES_ROOT, key, name, &text) == ERROR_SUCCESS ? 1 : 0;
    }
    EXPECT_EQ(present, 0) << "the unregistration came second, after the whole registration:\n"
                          << readText(registryPath_);
}

TEST_F(RegsvrTest, WritesTheMachineLayerOnlyWhenAskedTo) {
    // Stays set until the unsetenv at the end. The test uses only EXPECT checks, so that line is
    // always reached.
    const std::string machine = folder_ + "/machine-registry";
    ::setenv("KAVENTO_MACHINE_REGISTRY", machine.c_str(), 1);
    // Without the option the user's file gets the registration, even with a machine layer.
    ProgramRun run = runProgram({REGSVR_PATH, TEST_SERVER_PATH});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Without --machine the registration goes to the user's file, and the machine file is not even
    // created.
    EXPECT_NE(readText(registryPath_).find(realPath(TEST_SERVER_PATH)), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(machine));
    run = runProgram({REGSVR_PATH, "-u", TEST_SERVER_PATH});
    EXPECT_EQ(run.exitCode, 0) << run.out;

    // Kept to show that a --machine registration leaves the user's file untouched.
    const std::string userBefore = readText(registryPath_);
    run = runProgram({REGSVR_PATH, "--machine", TEST_SERVER_PATH});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(readText(machine).find(realPath(TEST_SERVER_PATH)), std::string::npos);
    EXPECT_EQ(readText(registryPath_), userBefore);
    // Every user sees it; a user's -u cannot take it away.
    std::string text;
    // The user's file no longer holds the class, so this lookup can only succeed through the
    // machine file.
    EXPECT_EQ(registry::regGetString(registry::HKEY_CLASSES_ROOT,
                                     std::string(kClassKey) + "\\InprocServer32", "", &text),
              registry::ERROR_SUCCESS);
    const std::string machineBefore = readText(machine);
    // The exit code of this run is not checked; only the unchanged machine file matters.
    run = runProgram({REGSVR_PATH, "-u", TEST_SERVER_PATH});
    EXPECT_EQ(readText(machine), machineBefore);
    // The options are accepted in either order: here -u comes before --machine.
    EXPECT_EQ(runProgram({REGSVR_PATH, "-u", "--machine", TEST_SERVER_PATH}).exitCode, 0);
    EXPECT_EQ(readText(machine).find(kClassKey), std::string::npos);

    // Making the folder read-only stops the machine file being created in it. The mode is restored
    // before any check, so the folder stays writable even if a check fails.
    if (::geteuid() != 0) { // root may write anything
        ::chmod(folder_.c_str(), 0555);
        run = runProgram({REGSVR_PATH, "--machine", TEST_SERVER_PATH});
        ::chmod(folder_.c_str(), 0755);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.out.find("needs write access"), std::string::npos) << run.out;
    }
    ::unsetenv("KAVENTO_MACHINE_REGISTRY");
}

// ---- The URL bridge and the http handler ----

TEST(UrlBridgeAddresses, OnlyPlainHttpAndHttpsAddressesPass) {
    EXPECT_EQ(shell::addressOfItem("http://a.org/x,,-1"), "http://a.org/x");
    EXPECT_EQ(shell::addressOfItem("http://a.org/x"), "http://a.org/x");
    EXPECT_EQ(shell::addressOfItem("http://a.org/a,b,,-1,,0"), "http://a.org/a,b");
    // Upper-case schemes, ports, queries, fragments, IPv6 hosts and non-ASCII hosts pass. So does
    // $(id), because the address is later passed as one argument with no shell.
    for (const char* good : {"http://example.org/traffic/bus/index.asp", "HTTPS://Example.org",
                             "hTTp://example.org:8080/a?b=c&d=e#f", "http://[::1]/x",
                             "https://例子.测试/路径", "http://example.org/$(id);x"}) {
        EXPECT_TRUE(shell::checkWebAddress(good).ok()) << good;
    }
    // Refused: other schemes, a missing or empty host, a leading space, spaces, control
    // characters, double quotes, backquotes, '|', braces and backslashes.
    for (const char* bad :
         {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/", "http:", "http://",
          "http:///etc/passwd", "httpx://a.org", "mailto:a@b.org", " http://a.org",
          "http://a.org/a b", "http://a.org/\n", "http://a.org/\x7f", "http://a.org/\"x",
          "http://a.org/`id`", "http://a.org/x|y", "http://a.org/${IFS}", "http://a.org\\x"}) {
        const platform::Result checked = shell::checkWebAddress(bad);
        EXPECT_FALSE(checked.ok()) << bad;
        // Every refusal carries a reason.
        EXPECT_FALSE(checked.detail.empty());
    }
}

class UrlBridgeTest : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        // Each call of the xdg-open script appends one line, "<argument count>|<first argument>",
        // to this file.
        record_ = folder_ + "/opened";
        const std::string bin = addStandInFolder();
        // The desktop's opener, standing in: records how many arguments it got and the first.
        writeText(bin + "/xdg-open",
                  "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + record_ + "'\n", 0755);
    }
    // Stops a bridge that a test left running before the scratch folder goes away. -1 means no
    // bridge was started.
    void TearDown() override {
        if (bridgePid_ > 0) {
            ::kill(bridgePid_, SIGTERM);
        }
        TempFolder::TearDown();
    }

    std::string record_;
    pid_t bridgePid_ = -1;
};

TEST_F(UrlBridgeTest, RegistersTheHandlerWhereMissingAndKeepsAUsersChoice) {
    using namespace registry;
    ProgramRun run = runProgram({URL_BRIDGE_PATH, "register"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::string text;
    ASSERT_EQ(regGetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", &text),
              ERROR_SUCCESS);
    // The command is only the quoted bridge path, with no %1: the address reaches the bridge later
    // through DDE, as the opening test shows.
    EXPECT_EQ(text, "\"" + realPath(URL_BRIDGE_PATH) + "\"");
    ASSERT_EQ(regGetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\ddeexec\\Application", "", &text),
              ERROR_SUCCESS);
    EXPECT_EQ(text, "KaventoBrowser");
    ASSERT_EQ(regGetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\ddeexec\\Topic", "", &text),
              ERROR_SUCCESS);
    EXPECT_EQ(text, "WWW_OpenURL");
    HKey key = 0;
    // Written by a registering tool, so this ordinary process cannot change it.
    EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_SET_VALUE, &key),
              ERROR_ACCESS_DENIED);
    // A second run keeps everything.
    const std::string before = readText(registryPath_);
    // A repeated registration leaves the file byte for byte.
    run = runProgram({URL_BRIDGE_PATH, "register"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(readText(registryPath_), before);

    // A user's own browser command is kept; the missing entries are added.
    writeText(registryPath_,
              "[HKEY_CLASSES_ROOT\\HTTP\\Shell\\Open\\Command]\n@=sz:\"\\\"/opt/web/b\\\" %1\"\n");
    run = runProgram({URL_BRIDGE_PATH, "register"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    ASSERT_EQ(regGetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", &text),
              ERROR_SUCCESS);
    EXPECT_EQ(text, "\"/opt/web/b\" %1");
    // The user's command stays, but the missing DDE entries are still added.
    EXPECT_EQ(regGetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\ddeexec\\Topic", "", &text),
              ERROR_SUCCESS);

    // A damaged registry is reported and left as it is.
    writeText(registryPath_, "[HKEY_CLASSES_ROOT\\http]\n@=sz:\"bad \\q escape\"\n");
    run = runProgram({URL_BRIDGE_PATH, "register"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find(registryPath_ + " is damaged at line 2"), std::string::npos) << run.out;
    EXPECT_EQ(readText(registryPath_), "[HKEY_CLASSES_ROOT\\http]\n@=sz:\"bad \\q escape\"\n");
}

TEST_F(UrlBridgeTest, RegisterReplacesOnlyItsOwnStaleEntry) {
    using namespace registry;
    const std::string ours = "\"" + realPath(URL_BRIDGE_PATH) + "\"";
    // Another Kavento's bridge that exists, and a browser that does not (not ours to judge).
    std::filesystem::create_directories(folder_ + "/other");
    writeText(folder_ + "/other/kavento-url-bridge", "#!/bin/sh\n", 0755);
    const std::string otherBridge = "\"" + folder_ + "/other/kavento-url-bridge\"";
    const std::string goneBridge = "\"" + folder_ + "/moved-away/kavento-url-bridge\"";
    struct Case {
        std::string command;
        std::string application;
        std::string expectedCommand;
        std::string expectedApplication;
        const char* said;
    };
    // Only a command naming a kavento-url-bridge that no longer exists is replaced, together with
    // its Application value, even a different one such as OldName. A missing non-bridge program
    // and an existing other bridge are kept, and each row expects the matching word in the output.
    const Case cases[] = {
        {goneBridge, "KaventoBrowser", ours, "KaventoBrowser", "replacing"},
        {goneBridge, "OldName", ours, "KaventoBrowser", "replacing"},
        {otherBridge, "KaventoBrowser", otherBridge, "KaventoBrowser", "kept"},
        {"/opt/gone/browser %1", "Browser", "/opt/gone/browser %1", "Browser", "kept"},
        {ours, "KaventoBrowser", ours, "KaventoBrowser", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " | " + c.application);
        // "x" becomes \"x\" as the file format escapes quotes.
        std::string command; // as the file writes it
        for (const char ch : c.command) {
            command += ch == '"' ? "\\\"" : std::string(1, ch);
        }
        // ".." is taken from the previous section's key. After http\shell\open\command it gives
        // http\shell\open, so the second section is http\shell\open\ddeexec\Application, which the
        // check on kHttpApplicationKey reads back.
        writeText(registryPath_, "[HKEY_CLASSES_ROOT\\http\\shell\\open\\command] system\n@=sz:\"" +
                                     command + "\"\n[..\\ddeexec\\Application] system\n@=sz:\"" +
                                     c.application + "\"\n");
        const ProgramRun run = runProgram({URL_BRIDGE_PATH, "register"});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        std::string text;
        EXPECT_EQ(regGetString(HKEY_CLASSES_ROOT, shell::kHttpCommandKey, "", &text),
                  ERROR_SUCCESS);
        EXPECT_EQ(text, c.expectedCommand);
        EXPECT_EQ(regGetString(HKEY_CLASSES_ROOT, shell::kHttpApplicationKey, "", &text),
                  ERROR_SUCCESS);
        EXPECT_EQ(text, c.expectedApplication);
    }
}

TEST_F(UrlBridgeTest, UnregisterRemovesExactlyItsOwnEntries) {
    using namespace registry;
    // Someone else's entries, beside and below the http key, stay byte for byte (in the form
    // the registry writes its file).
    const std::string others = "# Kavento registry. Format: see platform/registry/registry_file.h\n"
                               "[HKEY_CLASSES_ROOT\\http\\DefaultIcon]\n@=sz:\"web.png\"\n"
                               "[HKEY_CURRENT_USER\\Software\\Other]\n\"n\"=dword:0x00000001\n";
    writeText(registryPath_, others);
    ASSERT_EQ(runProgram({URL_BRIDGE_PATH, "register"}).exitCode, 0);
    ProgramRun run = runProgram({URL_BRIDGE_PATH, "unregister"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("removed HKEY_CLASSES_ROOT\\http\\shell\\open\\command"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(readText(registryPath_), others);

    // Without a file before, nothing of the http key is left.
    std::filesystem::remove(registryPath_);
    ASSERT_EQ(runProgram({URL_BRIDGE_PATH, "register"}).exitCode, 0);
    ASSERT_EQ(runProgram({URL_BRIDGE_PATH, "unregister"}).exitCode, 0);
    HKey key = 0;
    EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "http", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // Another program's command, and the service and topic that another existing bridge
    // uses, are not this bridge's to remove.
    std::filesystem::create_directories(folder_ + "/other");
    writeText(folder_ + "/other/kavento-url-bridge", "#!/bin/sh\n", 0755);
    // The second command is escaped as the file writes it. Only the command differs between the
    // rounds; the Application value is KaventoBrowser in both.
    for (const std::string& command :
         {std::string("/usr/bin/firefox %1"), "\\\"" + folder_ + "/other/kavento-url-bridge\\\""}) {
        const std::string theirs = "[HKEY_CLASSES_ROOT\\http\\shell\\open\\command]\n@=sz:\"" +
                                   command +
                                   "\"\n[..\\ddeexec\\Application]\n@=sz:\"KaventoBrowser\"\n";
        writeText(registryPath_, theirs);
        run = runProgram({URL_BRIDGE_PATH, "unregister"});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        const bool bridge = command.find("kavento-url-bridge") != std::string::npos;
        // The KaventoBrowser entry is removed beside a browser's command, but kept while an
        // existing bridge's command still uses it.
        EXPECT_EQ(readText(registryPath_).find("KaventoBrowser") != std::string::npos, bridge)
            << readText(registryPath_);
        // The command itself is never removed.
        EXPECT_NE(readText(registryPath_).find(command), std::string::npos);
    }

    // The machine-wide registration stays; the user is told so.
    const std::string machine = folder_ + "/machine-registry";
    ::setenv("KAVENTO_MACHINE_REGISTRY", machine.c_str(), 1);
    std::filesystem::remove(registryPath_);
    // register accepts --machine after the subcommand.
    ASSERT_EQ(runProgram({URL_BRIDGE_PATH, "register", "--machine"}).exitCode, 0);
    const std::string machineText = readText(machine);
    EXPECT_NE(machineText.find(realPath(URL_BRIDGE_PATH)), std::string::npos);
    // Everything is already in the machine file, so the user's file is not created.
    run = runProgram({URL_BRIDGE_PATH, "register"});
    EXPECT_EQ(run.exitCode, 0) << run.out; // all kept: nothing for the user's file
    EXPECT_FALSE(std::filesystem::exists(registryPath_));
    run = runProgram({URL_BRIDGE_PATH, "unregister"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // unregister leaves the machine file unchanged and says why.
    EXPECT_NE(run.out.find("registered for the whole machine"), std::string::npos) << run.out;
    EXPECT_EQ(readText(machine), machineText);
    ::unsetenv("KAVENTO_MACHINE_REGISTRY");
}

TEST_F(UrlBridgeTest, OpensWebAddressesRequestedLikeTheBrowserLauncherDoes) {
    using namespace registry;
    ASSERT_EQ(runProgram({URL_BRIDGE_PATH, "register"}).exitCode, 0);
    std::string command;
    std::string application;
    std::string topic;
    ASSERT_EQ(regGetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", &command), 0);
    ASSERT_EQ(regGetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\ddeexec\\Application", "",
                           &application),
              0);
    ASSERT_EQ(regGetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\ddeexec\\Topic", "", &topic), 0);
    // The service name is used in upper case. The idle-connection test also initiates with
    // KAVENTOBROWSER.
    std::transform(application.begin(), application.end(), application.begin(), ::toupper);

    // Nothing serves yet; the registered command starts the bridge.
    dde::Conversation conversation;
    // Before the bridge starts, nothing answers on its service.
    EXPECT_EQ(conversation.initiate(application, topic).status, dde::Status::NoAnswer);
    // Started through the registered command, the same way a launcher would start it. bridgePid_
    // lets TearDown stop it.
    const shell::StartResult started = shell::startProgram(command);
    ASSERT_TRUE(started.ok()) << started.detail;
    bridgePid_ = started.pid;
    ASSERT_TRUE(eventually([&] { return conversation.initiate(application, topic).ok(); }));

    // Any shell expansion of a requested address would create this file; it must never exist.
    const std::string marker = folder_ + "/marker";
    // Items with other schemes, spaces, a newline or backquotes are each refused, and never reach
    // the opener.
    const std::vector<std::string> refused = {
        "file:///etc/passwd,,-1",
        "javascript:alert(document.cookie),,-1",
        "http://example.org/ && touch " + marker + ",,-1",
        "http://example.org/x\ntouch " + marker + ",,-1",
        "http://example.org/`touch${IFS}" + marker + "`,,-1",
    };
    for (const std::string& item : refused) {
        const dde::Result reply = conversation.request(item);
        EXPECT_EQ(reply.status, dde::Status::Refused) << item;
    }
    // The "$(...)" item is allowed through: the check further down proves no shell ran it.
    const std::vector<std::string> accepted = {
        "http://example.org/traffic/bus/index.asp,,-1", "HTTPS://example.org/a?b=1&c=2",
        "http://example.org/$(touch$IFS" + marker + "),,-1", // one plain argument, no shell
    };
    for (const std::string& item : accepted) {
        const dde::Result reply = conversation.request(item);
        EXPECT_EQ(reply.status, dde::Status::Ok) << item << ": " << reply.detail;
    }
    // Three lines are expected because only the three accepted items call the opener.
    ASSERT_TRUE(eventually([&] {
        const std::string text = readText(record_);
        return std::count(text.begin(), text.end(), '\n') >= 3;
    }));
    std::string opened = readText(record_);
    std::vector<std::string> lines;
    std::istringstream stream(opened);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    // Openers run concurrently and append in any order, so the lines are sorted before comparing.
    std::sort(lines.begin(), lines.end()); // the openers run side by side
    // Each opener gets exactly one argument: the address without its ",,-1" part and with its case
    // kept.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "1|HTTPS://example.org/a?b=1&c=2",
                         "1|http://example.org/$(touch$IFS" + marker + ")",
                         "1|http://example.org/traffic/bus/index.asp",
                     }));
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Starting it again while it serves leaves the running one alone.
    const ProgramRun second = runProgram({URL_BRIDGE_PATH});
    EXPECT_EQ(second.exitCode, 0) << second.out;
    ASSERT_TRUE(conversation.initiate(application, topic).ok());
    EXPECT_TRUE(conversation.request("http://example.org/again").ok());
}

TEST_F(UrlBridgeTest, KeepsServingWhileIdleConnectionsHoldAllItsPlaces) {
    // A long idle timeout so the bridge cannot end by itself during the test.
    const pid_t child = startChild({URL_BRIDGE_PATH, "--idle-timeout", "60"});
    bridgePid_ = child;
    dde::Conversation conversation;
    ASSERT_TRUE(
        eventually([&] { return conversation.initiate("KaventoBrowser", "WWW_OpenURL").ok(); }));
    // Ends the first conversation so it does not hold one of the bridge's places.
    conversation.terminate();
    // Peers of the same user that connect and then say nothing, some after their initiate.
    const std::string socket = folder_ + "/dde/" + dde::socketFileName("KaventoBrowser");
    const std::string initiate = dde::wire::encode(
        dde::wire::kInitiate, dde::wire::initiatePayload("KaventoBrowser", "WWW_OpenURL"));
    std::vector<int> idle;
    // 40 raw connections. Odd-numbered ones send an initiate and then stay silent; even-numbered
    // ones send nothing at all.
    for (int i = 0; i < 40; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // address was zero-filled and at most size-1 bytes are copied, so sun_path always ends
        // with a zero byte.
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (i % 2 == 1) {
            // MSG_NOSIGNAL turns a write to a socket the bridge has closed into an error instead
            // of a SIGPIPE.
            ASSERT_EQ(::send(fd, initiate.data(), initiate.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(initiate.size()));
        }
        idle.push_back(fd);
    }
    // Dropped after a few seconds each, they keep nobody waiting for long.
    const dde::Result initiated = conversation.initiate("KAVENTOBROWSER", "WWW_OpenURL", 20s);
    ASSERT_TRUE(initiated.ok()) << initiated.detail;
    const dde::Result reply = conversation.request("http://example.org/traffic/bus/index.asp,,-1");
    EXPECT_TRUE(reply.ok()) << reply.detail;
    // The idle sockets are closed only after the real request, so they held places the whole time.
    for (const int fd : idle) {
        ::close(fd);
    }
}

// The bridge answers from the opener's exit status, and serves other requests while an opener
// is still at work.
TEST_F(UrlBridgeTest, AnswersFromTheOpenersExitStatusAndKeepsServingMeanwhile) {
    const std::string release = folder_ + "/release";
    // The opener script exits with 3 for addresses containing "fail". For "hold" it polls for the
    // release file at most 600 times, 0.05s apart, which gives up after about 30s. Every other
    // address exits with 0.
    writeText(addStandInFolder() + "/xdg-open",
              "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_ +
                  "'\n"
                  "case \"$1\" in\n"
                  "*fail*) exit 3 ;;\n"
                  "*hold*) n=0; while [ ! -e '" +
                  release +
                  "' ] && [ $n -lt 600 ]; do\n"
                  "    sleep 0.05; n=$((n+1)); done ;;\n"
                  "esac\nexit 0\n",
              0755);
    const pid_t bridge = startChild({URL_BRIDGE_PATH, "--idle-timeout", "60"});
    bridgePid_ = bridge;
    // This conversation is made on the main thread before the holder thread starts.
    dde::Conversation second;
    ASSERT_TRUE(eventually([&] { return second.initiate("KaventoBrowser", "WWW_OpenURL").ok(); }));

    // firstAnswered is written by the holder thread while the main thread reads it, so it is
    // atomic. first is read only after join.
    std::atomic<bool> firstAnswered{false};
    dde::Result first;
    std::thread holder([&] {
        dde::Conversation conversation;
        if (conversation.initiate("KaventoBrowser", "WWW_OpenURL").ok()) {
            first = conversation.request("http://example.org/hold,,-1", 20s);
        }
        firstAnswered = true;
    });
    // Once "hold" is recorded, its opener is running and waiting for the release file.
    ASSERT_TRUE(eventually([&] { return readText(record_).find("hold") != std::string::npos; }));

    // Well within the time the first request may still wait for its opener.
    const dde::Result failed = second.request("http://example.org/fail,,-1", 2500ms);
    // The refusal is decided from the opener's exit status, 3 here, and the detail reports it.
    EXPECT_EQ(failed.status, dde::Status::Refused) << failed.detail;
    EXPECT_NE(failed.detail.find("exit status 3"), std::string::npos) << failed.detail;
    const dde::Result opened = second.request("http://example.org/fine,,-1", 2500ms);
    EXPECT_EQ(opened.status, dde::Status::Ok) << opened.detail;
    // Still unanswered, the first request shows that the other two were served while its opener
    // was running.
    EXPECT_FALSE(firstAnswered) << "the bridge waited for the first opener before the others";

    // The hold opener then exits with 0, so the first request ends with Ok.
    writeText(release, "");
    holder.join();
    EXPECT_EQ(first.status, dde::Status::Ok) << first.detail;
}

TEST_F(UrlBridgeTest, EndsByItselfAfterItsIdleTime) {
    const pid_t child = startChild({URL_BRIDGE_PATH, "--idle-timeout", "1"});
    dde::Conversation conversation;
    EXPECT_TRUE(
        eventually([&] { return conversation.initiate("KaventoBrowser", "WWW_OpenURL").ok(); }));
    // An open conversation could count as activity, so it is ended before waiting for the idle
    // timeout.
    conversation.terminate();
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    // The bridge is killed and reaped if it did not end, so no process outlives the test.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Its socket is gone with it.
    EXPECT_EQ(conversation.initiate("KaventoBrowser", "WWW_OpenURL").status, dde::Status::NoAnswer);
    // A timeout that is not a number is a usage error, exit code 2.
    EXPECT_EQ(runProgram({URL_BRIDGE_PATH, "--idle-timeout", "soon"}).exitCode, 2);
}

} // namespace
