#include "platform/shell/url_bridge.h"

#include "platform/registry/registry.h"
#include "platform/shell/start_program.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    int readFd = -1;
    int writeFd = -1;
    std::atomic<bool> ended{false};
    int status = 0;

    ~OpenerWait() {
        for (const int fd : {readFd, writeFd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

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

bool isWebAddress(std::string_view address, std::string* reason) {
    auto refuse = [&](const char* why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return false;
    };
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
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return refuse("the address holds blanks or control characters");
        }
        if (std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
            return refuse("the address holds characters that an address never holds as they are");
        }
    }
    return true;
}

dde::Reply openAddress(const std::string& item, std::chrono::milliseconds patience) {
    const std::string address(addressOfItem(item));
    std::string reason;
    if (!isWebAddress(address, &reason)) {
        return dde::Reply{false, reason};
    }
    std::string error;
    const std::string opener = findProgram(kOpener, &error);
    if (opener.empty()) {
        return dde::Reply{false, "cannot open addresses: " + error};
    }
    auto wait = std::make_shared<OpenerWait>();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return dde::Reply{false,
                          "cannot wait for the opener: " + std::string(std::strerror(errno))};
    }
    wait->readFd = pipeFds[0];
    wait->writeFd = pipeFds[1];
    const StartResult started = startChildProgram(std::vector<std::string>{opener, address});
    if (!started.started) {
        return dde::Reply{false, started.error};
    }
    const pid_t pid = started.pid;
    std::thread([wait, pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        wait->status = status;
        wait->ended = true;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wait->writeFd, &byte, 1);
    }).detach();

    auto later = std::make_shared<dde::DeferredReply>();
    later->ready = wait->readFd;
    later->deadline = std::chrono::steady_clock::now() + patience;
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

int registerHttpHandler(const std::string& bridgePath, std::string* report) {
    using namespace registry;
    std::string out;
    auto finish = [&](int code) {
        if (report != nullptr) {
            *report = out;
        }
        return code;
    };
    if (bridgePath.empty() || bridgePath.front() != '/' ||
        bridgePath.find_first_of("\"\n\r\t") != std::string::npos) {
        out += "cannot register the http handler: the bridge's path " + bridgePath +
               " cannot be written as a command line\n";
        return finish(1);
    }
    std::string problem;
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
    const std::pair<std::string_view, std::string> entries[] = {
        {kHttpCommandKey, "\"" + bridgePath + "\""},
        {kHttpApplicationKey, std::string(kBridgeService)},
        {kHttpTopicKey, std::string(kBridgeTopic)},
    };
    for (const auto& [key, wanted] : entries) {
        std::string existing;
        std::uint32_t type = REG_NONE;
        const LStatus found = regGetString(HKEY_CLASSES_ROOT, key, "", &existing, &type);
        const std::string where = "HKEY_CLASSES_ROOT\\" + std::string(key);
        if (found == ERROR_SUCCESS || found == ERROR_UNSUPPORTED_TYPE) {
            out += "kept " + where + " = " + existing + "\n"; // someone's own choice
            continue;
        }
        if (found != ERROR_FILE_NOT_FOUND) {
            out += "cannot read " + where + " (error " + std::to_string(found) + ")\n";
            return finish(1);
        }
        const LStatus written = regSetString(HKEY_CLASSES_ROOT, key, "", wanted);
        if (written != ERROR_SUCCESS) {
            const std::string detail = regLastErrorText();
            out += "cannot write " + where + " (error " + std::to_string(written) + ")" +
                   (detail.empty() ? "" : ": " + detail) + "\n";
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

} // namespace kavento::shell
