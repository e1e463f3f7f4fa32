// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kavento::cli::testing {

struct BusqResult {
    int status = -1;
    std::string out;
    std::string err;

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream stream(out);
        std::string line;
        while (std::getline(stream, line)) {
            result.push_back(line);
        }
        return result;
    }
};

// The environment of this process without its locale (LANG, LANGUAGE, LC_*), with `locale`
// ("LANG=en_US.UTF-8", ...) in its place.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& locale) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("LANG=") && !entry.starts_with("LANGUAGE=") &&
            !entry.starts_with("LC_")) {
            out.push_back(entry);
        }
    }
    out.insert(out.end(), locale.begin(), locale.end());
    return out;
}

// Runs the busq program with `args` and `input` on its standard input, as a shell would, in the
// locale `locale` (by default the C locale, whatever the caller's).
inline BusqResult runBusq(const std::vector<std::string>& args, const std::string& input = {},
                          const std::vector<std::string>& locale = {"LANG=C.UTF-8"}) {
    char inPath[] = "/tmp/busq-in-XXXXXX";
    char outPath[] = "/tmp/busq-out-XXXXXX";
    char errPath[] = "/tmp/busq-err-XXXXXX";
    const int inFd = mkstemp(inPath);
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    BusqResult result;
    if (inFd < 0 || outFd < 0 || errFd < 0 ||
        write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        return result;
    }
    lseek(inFd, 0, SEEK_SET);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> argv;
    std::string program = BUSQ_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    std::vector<std::string> environment = environmentWith(locale);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto slurp = [](const char* path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    close(inFd);
    close(outFd);
    close(errFd);
    unlink(inPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

} // namespace kavento::cli::testing
