// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/url_bridge.h"

#include "platform/registry/registry.h"
#include "platform/shell/command_line.h"
#include "platform/shell/start_program.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kavento::shell {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The end of one opener: a thread waits for it and then writes to a pipe that the server
// watches. The thread keeps its own reference, so the pipe stays open while it may write.
struct OpenerWait {
    // The pipe's read end, which the deferred reply hands on as its ready descriptor; -1 until the
    // pipe exists, so the destructor skips an end that was never opened.
    int readFd = -1;
    int writeFd = -1;
    // Set by the waiting thread only after status is stored; finish reads status only when this is
    // true.
    std::atomic<bool> ended{false};
    int status = 0;

    // Runs when the last owner lets go (the waiting thread's copy or the finish callback's), so
    // neither end is closed while the thread may still write.
    ~OpenerWait() {
        for (const int fd : {readFd, writeFd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

// Words for a waitpid status: the exit code when the opener exited, the signal number when a
// signal ended it, else the raw number. Example: a status whose WEXITSTATUS is 4 gives "exit
// status 4".
std::string describeEnd(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

} // namespace

std::string_view addressOfItem(std::string_view item) {
    return item.substr(0, item.find(",,"));
}

platform::Result checkWebAddress(std::string_view address) {
    auto refuse = [](const char* why) { return platform::failure(why); };
    std::string_view rest;
    if (startsWithNoCase(address, "http://")) {
        rest = address.substr(7);
    } else if (startsWithNoCase(address, "https://")) {
        rest = address.substr(8);
    } else {
        return refuse("only http and https addresses are opened");
    }
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
        return refuse("the address has no host");
    }
    // The whole address is scanned, scheme included; bytes up to 0x20 cover space and the C0
    // control characters and 0x7F is DEL, while bytes from 0x80 up and percent escapes pass.
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return refuse("the address holds blanks or control characters");
        }
        if (std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
            return refuse("the address holds characters that an address never holds as they are");
        }
    }
    return platform::success();
}

// Failures before the child runs are answered at once with accepted false; once it runs, a
// detached thread reaps it and writes a byte to the pipe, and the deferred reply's finish builds
// the answer.
dde::Reply openAddress(const std::string& item, std::chrono::milliseconds patience) {
    const std::string address(addressOfItem(item));
    if (const platform::Result checked = checkWebAddress(address); !checked.ok()) {
        return dde::Reply{false, checked.detail};
    }
    // Looked up for each request, so an opener installed after the bridge started is still found.
    const platform::Result found = findProgram(kOpener);
    if (!found.ok()) {
        return dde::Reply{false, "cannot open addresses: " + found.detail};
    }
    const std::string& opener = found.text;
    auto wait = std::make_shared<OpenerWait>();
    int pipeFds[2];
    // O_CLOEXEC keeps the pipe out of the opener's exec, and O_NONBLOCK makes a read of the empty
    // pipe fail instead of waiting.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return dde::Reply{false,
                          "cannot wait for the opener: " + std::string(std::strerror(errno))};
    }
    // Stored in wait at once, so the early return below closes both ends through OpenerWait's
    // destructor.
    wait->readFd = pipeFds[0];
    wait->writeFd = pipeFds[1];
    // The address is the opener's only argument and passes through no shell.
    const StartResult started = startChildProgram(std::vector<std::string>{opener, address});
    if (!started.ok()) {
        return dde::Reply{false, started.detail};
    }
    const pid_t pid = started.pid;
    // The thread holds its own copy of wait, so the pipe outlives a dropped reply; waitpid is
    // retried only on EINTR, and this reaping is what startChildProgram asks of its caller.
    std::thread([wait, pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // status is written before the atomic ended is set, so a finish that sees ended true also
        // sees this status.
        wait->status = status;
        wait->ended = true;
        const char byte = 1;
        // The byte's value does not matter; it only makes readFd readable. A failed write is
        // ignored, and the deadline still ends the wait.
        [[maybe_unused]] const ssize_t n = ::write(wait->writeFd, &byte, 1);
    }).detach();

    // ready and deadline tell the server when to call finish: on the pipe's byte, or once patience
    // has passed.
    auto later = std::make_shared<dde::DeferredReply>();
    later->ready = wait->readFd;
    later->deadline = std::chrono::steady_clock::now() + patience;
    // finish ignores its argument and goes by ended: a still-running opener is taken as having
    // handed the address on, exit 0 is success, and any other exit or a signal is a refusal naming
    // it, as "... could not open the address (exit status 4)".
    later->finish = [wait, opener](bool) {
        if (!wait->ended) {
            return dde::Reply{true, "opened; " + opener + " is still running"};
        }
        if (WIFEXITED(wait->status) && WEXITSTATUS(wait->status) == 0) {
            return dde::Reply{true, "opened"};
        }
        return dde::Reply{false, opener + " could not open the address (" +
                                     describeEnd(wait->status) + ")"};
    };
    return dde::Reply(std::move(later));
}

namespace {

// Only the file name of a command's program is compared with this, so a bridge in any directory
// counts as a Kavento bridge.
inline constexpr std::string_view kBridgeFileName = "kavento-url-bridge";

// The text after the last slash, or the whole path when it has none: "/a/b/kavento-url-bridge"
// gives "kavento-url-bridge".
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program a command line starts.
std::string programOf(const std::string& command) {
    // Split as startProgram splits a command line, so a quoted path with blanks is one word; no
    // words give an empty program.
    const std::vector<std::string> words = splitCommandLine(command);
    return words.empty() ? std::string() : words.front();
}

// Only an absolute path naming an existing regular file this process may execute counts; a bare
// name is not looked up on PATH here.
bool isProgramFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Whether a command starts a URL bridge (this one or another Kavento's) that still exists.
bool startsExistingBridge(const std::string& command) {
    const std::string program = programOf(command);
    return fileNameOf(program) == kBridgeFileName && isProgramFile(program);
}

// The status number, then the registry's last error text when there is any: "(error N): text".
std::string describe(registry::LStatus status) {
    const std::string detail = registry::regLastErrorText();
    return "(error " + std::to_string(status) + ")" + (detail.empty() ? "" : ": " + detail);
}

// A path that is empty, relative, or holds a quote, newline, carriage return or tab is refused,
// since bridgeCommand only wraps it in quotes and it would not read back as one word; the reason
// becomes the report's last line.
bool checkBridgePath(const std::string& bridgePath, const char* what, std::string& out) {
    if (bridgePath.empty() || bridgePath.front() != '/' ||
        bridgePath.find_first_of("\"\n\r\t") != std::string::npos) {
        out += std::string("cannot ") + what + " the http handler: the bridge's path " +
               bridgePath + " cannot be written as a command line\n";
        return false;
    }
    return true;
}

// A registration's result: its report (what was written, kept or removed, one line each) and,
// when it failed, the report's last line, which says why.
platform::Result registrationResult(bool done, std::string report) {
    // On failure the detail is the report's last line without its trailing newline (a one-line
    // report gives that line); text keeps the whole report either way.
    if (done) {
        return platform::success(std::move(report));
    }
    std::string_view lines(report);
    if (lines.ends_with('\n')) {
        lines.remove_suffix(1);
    }
    const std::size_t start = lines.rfind('\n');
    platform::Result result = platform::failure(
        std::string(start == std::string_view::npos ? lines : lines.substr(start + 1)));
    result.text = std::move(report);
    return result;
}

} // namespace

// Quoted so a path with blanks stays one word; checkBridgePath keeps quotes out of the path, so
// nothing needs escaping.
std::string bridgeCommand(const std::string& bridgePath) {
    return "\"" + bridgePath + "\"";
}

// Every read and write runs inside one registry transaction, with each entry's outcome added to
// out; any failure returns before commit, and finish turns out into the result, code 0 meaning
// success.
platform::Result registerHttpHandler(const std::string& bridgePath) {
    using namespace registry;
    std::string out;
    auto finish = [&](int code) { return registrationResult(code == 0, std::move(out)); };
    if (!checkBridgePath(bridgePath, "register", out)) {
        return finish(1);
    }
    std::string problem;
    // The store is checked before anything is read or written, so an unusable store fails with its
    // own reason.
    if (regCheckStore(&problem) != ERROR_SUCCESS) {
        out += "cannot register the http handler: " + problem + "\n";
        return finish(1);
    }
    setRegisteringTool(true);
    // What is read and what is written stay one change, so nothing written beside us is lost.
    RegistryTransaction transaction;
    if (transaction.status() != ERROR_SUCCESS) {
        out += "cannot register the http handler: " + regLastErrorText() + "\n";
        return finish(1);
    }
    // The command comes first because its check sets replacingStale, which the application and
    // topic entries after it depend on; in another order a stale entry's service and topic would
    // be kept.
    const std::pair<std::string_view, std::string> entries[] = {
        {kHttpCommandKey, bridgeCommand(bridgePath)},
        {kHttpApplicationKey, std::string(kBridgeService)},
        {kHttpTopicKey, std::string(kBridgeTopic)},
    };
    // Set when the command was a bridge's that no longer exists: the whole entry was ours and
    // is stale, so its other parts are brought up to date too.
    bool replacingStale = false;
    for (const auto& [key, wanted] : entries) {
        std::string existing;
        std::uint32_t type = REG_NONE;
        const LStatus found = regGetString(HKEY_CLASSES_ROOT, key, "", &existing, &type);
        const std::string where = "HKEY_CLASSES_ROOT\\" + std::string(key);
        // An unsupported type counts as present: a value of another type is someone's entry and is
        // kept, never overwritten.
        if (found != ERROR_SUCCESS && found != ERROR_UNSUPPORTED_TYPE &&
            found != ERROR_FILE_NOT_FOUND) {
            out += "cannot read " + where + " " + describe(found) + "\n";
            return finish(1);
        }
        const bool present = found != ERROR_FILE_NOT_FOUND;
        // Only the command is ever judged stale: a readable string that differs from ours and
        // names a file called kavento-url-bridge that is no longer an executable. After that,
        // application and topic are rewritten unless they already hold the wanted value.
        if (present && key == kHttpCommandKey && found == ERROR_SUCCESS && existing != wanted &&
            fileNameOf(programOf(existing)) == kBridgeFileName &&
            !isProgramFile(programOf(existing))) {
            replacingStale = true;
            out += "replacing " + where + " = " + existing + ": that bridge no longer exists\n";
        } else if (present && (!replacingStale || existing == wanted)) {
            // This bridge's entry already, or someone's own choice: kept.
            out += "kept " + where + " = " + existing + "\n";
            continue;
        }
        // Reached for a missing value or one being replaced; writes the key's default value.
        const LStatus written = regSetString(HKEY_CLASSES_ROOT, key, "", wanted);
        if (written != ERROR_SUCCESS) {
            out += "cannot write " + where + " " + describe(written) + "\n";
            return finish(1);
        }
        out += "wrote " + where + " = " + wanted + "\n";
    }
    if (transaction.commit() != ERROR_SUCCESS) {
        out += "cannot register the http handler: " + regLastErrorText() + "\n";
        return finish(1);
    }
    return finish(0);
}

// The same store check and transaction as registerHttpHandler; the command is removed first, then
// the service and topic only when no existing bridge's command is left.
platform::Result unregisterHttpHandler(const std::string& bridgePath) {
    using namespace registry;
    std::string out;
    auto finish = [&](int code) { return registrationResult(code == 0, std::move(out)); };
    if (!checkBridgePath(bridgePath, "unregister", out)) {
        return finish(1);
    }
    std::string problem;
    if (regCheckStore(&problem) != ERROR_SUCCESS) {
        out += "cannot unregister the http handler: " + problem + "\n";
        return finish(1);
    }
    setRegisteringTool(true);
    RegistryTransaction transaction;
    if (transaction.status() != ERROR_SUCCESS) {
        out += "cannot unregister the http handler: " + regLastErrorText() + "\n";
        return finish(1);
    }
    // Removes the default value of `key` when it is `ours`, then the keys on the way to it
    // that are left with nothing (the registration made them).
    const auto removeOwn = [&](std::string_view key, const std::string& ours) -> LStatus {
        std::string existing;
        // A missing value, one of another type or someone else's is left without a report line.
        if (regGetString(HKEY_CLASSES_ROOT, key, "", &existing) != ERROR_SUCCESS ||
            existing != ours) {
            return ERROR_SUCCESS;
        }
        HKey opened = 0;
        LStatus status =
            regOpenKeyEx(HKEY_CLASSES_ROOT, std::string(key).c_str(), 0, KEY_ALL_ACCESS, &opened);
        if (status == ERROR_SUCCESS) {
            status = regDeleteValue(opened, nullptr);
            regCloseKey(opened);
        }
        const std::string where = "HKEY_CLASSES_ROOT\\" + std::string(key);
        if (status == ERROR_FILE_NOT_FOUND) {
            // Only the machine-wide registration holds it; that one is not the user's to remove.
            out +=
                "kept " + where + " = " + existing + ": it is registered for the whole machine\n";
            return ERROR_SUCCESS;
        }
        if (status != ERROR_SUCCESS) {
            out += "cannot remove " + where + " " + describe(status) + "\n";
            return status;
        }
        out += "removed " + where + " = " + existing + "\n";
        // Walks up from key: a key with no subkeys and no values is deleted and its parent tried
        // next; a key that cannot be opened, still holds something or cannot be deleted stops the
        // walk. For http\shell\open\command, open stays while ddeexec holds its keys.
        for (std::string path(key); !path.empty();) {
            HKey node = 0;
            // Start at 1 so that a query that fills nothing counts as not empty and stops the
            // walk.
            std::uint32_t subKeys = 1;
            std::uint32_t values = 1;
            if (regOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &node) !=
                ERROR_SUCCESS) {
                break;
            }
            regQueryInfoKey(node, &subKeys, &values);
            regCloseKey(node);
            if (subKeys != 0 || values != 0 ||
                regDeleteTree(HKEY_CLASSES_ROOT, path.c_str()) != ERROR_SUCCESS) {
                break;
            }
            const std::size_t separator = path.rfind('\\');
            // Drops the last component; once no separator is left the top key was handled, path
            // becomes empty and the loop ends.
            path = separator == std::string::npos ? std::string() : path.substr(0, separator);
        }
        return ERROR_SUCCESS;
    };
    // A failed removal of the command stops here, before the service and topic are touched.
    if (removeOwn(kHttpCommandKey, bridgeCommand(bridgePath)) != ERROR_SUCCESS) {
        return finish(1);
    }
    // The service and topic name every Kavento bridge; they stay while the command starts one.
    std::string command;
    // Read after the command's removal: a remaining command that starts an existing bridge still
    // needs the shared service and topic, while a missing or unreadable one lets them go.
    if (regGetString(HKEY_CLASSES_ROOT, kHttpCommandKey, "", &command) != ERROR_SUCCESS ||
        !startsExistingBridge(command)) {
        if (removeOwn(kHttpApplicationKey, std::string(kBridgeService)) != ERROR_SUCCESS ||
            removeOwn(kHttpTopicKey, std::string(kBridgeTopic)) != ERROR_SUCCESS) {
            return finish(1);
        }
    }
    // An empty report means none of the entries were ours, so the report says so instead of being
    // blank.
    if (out.empty()) {
        out += "nothing to remove: no http handler entry of " + bridgePath + " is registered\n";
    }
    if (transaction.commit() != ERROR_SUCCESS) {
        out += "cannot unregister the http handler: " + regLastErrorText() + "\n";
        return finish(1);
    }
    return finish(0);
}

} // namespace kavento::shell
