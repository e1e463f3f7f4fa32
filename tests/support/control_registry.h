// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace kavento::test {

// A registry of its own for a test (or a whole test run, or a benchmark): a file in a fresh
// scratch folder, made the registry of this process and of the programs it starts
// (KAVENTO_REGISTRY) for the object's life. The control library is registered into it by the
// real regsvr, as an installer does, when asked: the target defines REGSVR_PATH and
// WIMBREL_PATH. When it goes, the servers loaded meanwhile are unloaded.
class ControlRegistry {
public:
    explicit ControlRegistry(const std::string& prefix)
        : scratch_(prefix) {
        use(file());
    }
    ~ControlRegistry() {
        com::freeUnusedLibraries();
        registry::setRegisteringTool(false);
    }
    ControlRegistry(const ControlRegistry&) = delete;
    ControlRegistry& operator=(const ControlRegistry&) = delete;

    const std::filesystem::path& folder() const { return scratch_.path(); }
    std::filesystem::path file() const { return folder() / "registry"; }

    // Points this process and its programs at another registry file for a while.
    static void use(const std::filesystem::path& file) {
        ::setenv("KAVENTO_REGISTRY", file.c_str(), 1);
    }

    // regsvr [-u] <server>, run as an installer runs it.
    static ProgramRun registerServer(const std::string& regsvr, const std::string& server,
                                     bool unregister = false) {
        if (unregister)
            return runProgram({regsvr, "-u", server});
        return runProgram({regsvr, server});
    }

#if defined(REGSVR_PATH) && defined(WIMBREL_PATH)
    // The built control library, by its absolute path (as it registers itself).
    static std::string controlLibraryPath() {
        char resolved[PATH_MAX];
        return ::realpath(WIMBREL_PATH, resolved) ? resolved : WIMBREL_PATH;
    }

    static ProgramRun registerControl(bool unregister = false) {
        return registerServer(REGSVR_PATH, controlLibraryPath(), unregister);
    }
#endif

private:
    ScratchFolder scratch_;
};

} // namespace kavento::test
