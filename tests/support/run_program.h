// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running a program from a test or a benchmark: started as a shell would start it, but without
// a shell (arguments[0] names it; a name without a slash is looked up on PATH).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavento::test {

struct ProgramRun {
    // As a shell shows it: the exit status, or 128 + the signal that ended it; -1 when the
    // program could not be started or did not finish in time.
    int exitCode = -1;
    std::string out; // standard output, and standard error too when merged
    std::string err; // standard error, when kept apart
};

struct RunOptions {
    std::string input; // the program's standard input
    // Standard error into `out`, in the order written (a tool's whole report), or apart.
    bool mergeOutput = true;
    // The program's environment, in place of this process's.
    std::optional<std::vector<std::string>> environment;
    // A program still running after this long is killed.
    std::chrono::seconds patience{120};
};

namespace detail {

inline std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A temporary file, open for reading and writing, removed from the folder once closed.
struct TemporaryFile {
    TemporaryFile() {
        path = (std::filesystem::temp_directory_path() / "kavento-run-XXXXXX").string();
        fd = ::mkostemp(path.data(), O_CLOEXEC);
    }
    ~TemporaryFile() {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    std::string path;
    int fd = -1;
};

// Starts the program with the given descriptors as its standard input, output and error.
inline pid_t spawn(const std::vector<std::string>& arguments, int in, int out, int err,
                   const std::optional<std::vector<std::string>>& environment) {
    if (arguments.empty())
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = environment.value_or(std::vector<std::string>());
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                     environment ? envp.data() : environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace detail

// The exit status of a child as a shell shows it (see ProgramRun), once it has ended.
inline int exitCodeOf(pid_t child) {
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs a program and waits for it to end.
inline ProgramRun runProgram(const std::vector<std::string>& arguments,
                             const RunOptions& options = {}) {
    ProgramRun run;
    detail::TemporaryFile in, out, err;
    if (in.fd < 0 || out.fd < 0 || err.fd < 0 ||
        ::write(in.fd, options.input.data(), options.input.size()) !=
            static_cast<ssize_t>(options.input.size())) {
        run.out = "no temporary files for the program's streams";
        return run;
    }
    ::lseek(in.fd, 0, SEEK_SET);
    const pid_t child = detail::spawn(arguments, in.fd, out.fd,
                                      options.mergeOutput ? out.fd : err.fd, options.environment);
    if (child < 0) {
        run.out = "could not start " + (arguments.empty() ? std::string() : arguments[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + options.patience;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            run.out = "did not finish";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = detail::readWhole(out.path);
    run.err = detail::readWhole(err.path);
    return run;
}

// Starts a program as our child without waiting, its standard output and error going to the
// file `output`, its standard input empty. The caller reaps it (exitCodeOf, or kill).
inline pid_t startChild(const std::vector<std::string>& arguments,
                        const std::string& output = "/dev/null") {
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child =
        in >= 0 && out >= 0 ? detail::spawn(arguments, in, out, out, std::nullopt) : -1;
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ::close(out);
    return child;
}

} // namespace kavento::test
