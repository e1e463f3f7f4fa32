// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/start_program.h"

#include "platform/shell/command_line.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kavento::shell {

namespace {

// Messages from the children to the caller through the close-on-exec pipe.
struct Report {
    int kind; // kPid or kExecError
    int value;
};
constexpr int kPid = 1;
constexpr int kForkError = 2;
constexpr int kExecError = 3;

// Only async-signal-safe calls from here on: the caller may have other threads.
void sendReport(int fd, int kind, int value) {
    const Report report{kind, value};
    [[maybe_unused]] const ssize_t n = ::write(fd, &report, sizeof report);
}

// In the process that becomes the program: a clean signal state, standard streams on
// /dev/null, no descriptor of ours but the report pipe (closed on exec), then exec.
[[noreturn]] void execProgram(int reportFd, const char* path, char* const* argv) {
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &standard, nullptr);
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2) {
            ::close(null);
        }
    }
    // The program gets none of our other descriptors.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        const long limit = ::sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) {
            if (fd != reportFd) {
                ::close(fd);
            }
        }
    }
    ::execve(path, argv, environ);
    sendReport(reportFd, kExecError, errno);
    ::_exit(127);
}

[[noreturn]] void runDetached(int reportFd, const char* path, char* const* argv) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
        sendReport(reportFd, kForkError, errno);
        ::_exit(1);
    }
    if (grandchild > 0) {
        sendReport(reportFd, kPid, static_cast<int>(grandchild));
        ::_exit(0);
    }
    execProgram(reportFd, path, argv);
}

[[noreturn]] void runAsChild(int reportFd, const char* path, char* const* argv) {
    ::setsid();
    execProgram(reportFd, path, argv);
}

// Reads the children's reports until the pipe closes (exec closed it, or they gave up).
// Returns the error number of a failure, 0 when the program runs.
int readReports(int fd, pid_t* pid) {
    int failure = 0;
    Report report{};
    while (true) {
        const ssize_t n = ::read(fd, &report, sizeof report);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != static_cast<ssize_t>(sizeof report)) {
            break;
        }
        if (report.kind == kPid) {
            *pid = static_cast<pid_t>(report.value);
        } else {
            failure = report.value;
        }
    }
    return failure;
}

// argv for execve over `arguments`, which must outlive it.
std::vector<char*> argumentVector(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

} // namespace

platform::Result findProgram(std::string_view name) {
    auto fail = [](std::string reason) { return platform::failure(std::move(reason)); };
    if (name.empty()) {
        return fail("the command is empty");
    }
    const auto check = [](const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return ENOENT;
        }
        if (!S_ISREG(st.st_mode)) {
            return EISDIR;
        }
        return ::access(path.c_str(), X_OK) == 0 ? 0 : EACCES;
    };
    if (name.find('/') != std::string_view::npos) {
        const std::string path(name);
        switch (check(path)) {
        case 0:
            return platform::success(path);
        case ENOENT:
            return fail("no such program: " + path);
        case EISDIR:
            return fail(path + " is not a program file");
        default:
            return fail(path + " is not executable");
        }
    }
    const char* searchPath = std::getenv("PATH");
    const std::string_view folders =
        searchPath != nullptr ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    std::string notExecutable;
    std::size_t from = 0;
    while (from <= folders.size()) {
        std::size_t end = folders.find(':', from);
        if (end == std::string_view::npos) {
            end = folders.size();
        }
        std::string folder(folders.substr(from, end - from));
        from = end + 1;
        const std::string path =
            (folder.empty() ? std::string(".") : folder) + "/" + std::string(name);
        const int status = check(path);
        if (status == 0) {
            return platform::success(path);
        }
        if (status == EACCES && notExecutable.empty()) {
            notExecutable = path;
        }
    }
    if (!notExecutable.empty()) {
        return fail(notExecutable + " is not executable");
    }
    return fail("no program " + std::string(name) + " on the search path");
}

StartResult startProgram(std::string_view commandLine) {
    return startProgram(splitCommandLine(commandLine));
}

namespace {

// Starts `arguments` detached (a grandchild in its own session, reaped here) or as our own
// child (in its own session, for the caller to reap).
StartResult start(const std::vector<std::string>& arguments, bool detached) {
    StartResult result;
    const auto fail = [&result](std::string reason) {
        result.status = platform::Status::Failed;
        result.detail = std::move(reason);
        return result;
    };
    if (arguments.empty() || arguments[0].empty()) {
        return fail("the command is empty");
    }
    const platform::Result found = findProgram(arguments[0]);
    if (!found.ok()) {
        return fail(found.detail);
    }
    const std::string& path = found.text;
    // Everything the children need is made before fork.
    std::vector<char*> argv = argumentVector(arguments);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return fail(std::string("cannot start ") + path + ": " + std::strerror(errno));
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (detached) {
            runDetached(pipeFds[1], path.c_str(), argv.data());
        }
        runAsChild(pipeFds[1], path.c_str(), argv.data());
    }
    const int forkError = errno;
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        return fail(std::string("cannot start ") + path + ": " + std::strerror(forkError));
    }
    const auto reap = [child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    };
    if (detached) {
        reap(); // the go-between, gone once it has started the program
    }
    // The pipe closes when the program is running (exec closed it) or has failed.
    pid_t grandchild = -1;
    const int failure = readReports(pipeFds[0], &grandchild);
    ::close(pipeFds[0]);
    const pid_t pid = detached ? grandchild : child;
    if (failure != 0 || pid <= 0) {
        if (!detached) {
            reap();
        }
        return fail(std::string("cannot start ") + path + ": " +
                    std::strerror(failure != 0 ? failure : ECHILD));
    }
    result.pid = pid;
    return result;
}

} // namespace

StartResult startProgram(const std::vector<std::string>& arguments) {
    return start(arguments, true);
}

StartResult startChildProgram(const std::vector<std::string>& arguments) {
    return start(arguments, false);
}

} // namespace kavento::shell
