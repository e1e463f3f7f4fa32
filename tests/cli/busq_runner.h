// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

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
    std::vector<std::string> arguments = {BUSQ_PATH};
    arguments.insert(arguments.end(), args.begin(), args.end());
    kavento::test::RunOptions options;
    options.input = input;
    options.mergeOutput = false;
    options.environment = environmentWith(locale);
    kavento::test::ProgramRun run = kavento::test::runProgram(arguments, options);
    return BusqResult{run.exitCode, std::move(run.out), std::move(run.err)};
}

} // namespace kavento::cli::testing
