// SPDX-License-Identifier: GPL-3.0-or-later
// regsvr: registers (regsvr PATH) or unregisters (regsvr -u PATH) an in-process server by
// loading it and calling its DllRegisterServer / DllUnregisterServer as a registering tool.

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "usage: regsvr [--machine] [-u] PATH\n"
    "       regsvr --help | --version\n"
    "\n"
    "Registers the in-process server (such as Kavento's control library Wimbrel.ocx) at PATH in\n"
    "the Kavento registry by calling its DllRegisterServer, or with -u removes its registration\n"
    "by calling its DllUnregisterServer. The registration goes to the user's registry file;\n"
    "with --machine, to the machine-wide file installed with Kavento, which needs write access\n"
    "to it (an administrator).\n";

// Prints the message prefixed with the tool's name and gives exit status 1, which sets a failure
// apart from a usage error.
int fail(const std::string& message) {
    std::fprintf(stderr, "regsvr: %s\n", message.c_str());
    return 1;
}

// Exit status 2 marks a usage error.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

// Parses the arguments and, with --machine, confirms the machine file is writable. It then
// resolves the server's path, checks the registry store, loads the library and calls its entry
// point inside one transaction that is committed only on success.
int main(int argc, char** argv) {
    bool unregister = false;
    bool machine = false;
    const char* given = nullptr;
    // Help and version are recognised only as the sole argument; mixed with others they end in
    // usage().
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        // A failed flush, such as to a closed stdout, turns the exit status into 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("regsvr " KAVENTO_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Each option counts at most once. A repeated option, any other argument starting with '-', an
    // empty argument or a second path all give usage(), so a path starting with '-' must be
    // written as ./-name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 && !unregister) {
            unregister = true;
        } else if (std::strcmp(argv[i], "--machine") == 0 && !machine) {
            machine = true;
        } else if (argv[i][0] != '-' && given == nullptr && argv[i][0] != '\0') {
            given = argv[i];
        } else {
            return usage();
        }
    }
    if (given == nullptr) {
        return usage();
    }
    if (machine) {
        const std::string file = kavento::registry::machineRegistryFilePath();
        // An empty path means no machine-wide file is installed.
        if (file.empty()) {
            return fail("no machine-wide registry file is installed with this program");
        }
        // Said plainly up front, rather than as the lock file's or the rename's failure.
        if (::access(kavento::registry::folderOf(file).c_str(), W_OK) != 0 ||
            (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0)) {
            return fail("the machine-wide registry " + file +
                        " cannot be changed by this user: registering for the whole machine "
                        "needs write access to it (an administrator)");
        }
        // Set before any registry call below, so the check, the transaction and the server's own
        // calls all work on the machine layer.
        kavento::registry::setMachineLayerOnly(true);
    }
    // The server records where it was loaded from, so it is loaded by its absolute path.
    char* resolved = ::realpath(given, nullptr);
    // realpath fails when the file is missing, so errno names that case.
    if (resolved == nullptr) {
        return fail(std::string("cannot find ") + given + ": " + std::strerror(errno));
    }
    const std::string path = resolved;
    // realpath with a null buffer allocates its result with malloc, so it is freed once copied.
    std::free(resolved);
    struct stat st {};
    // stat follows links; a directory or device at the path is refused before it is loaded.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return fail(path + " is not a file");
    }
    std::string problem;
    // Checked before loading, so the library's constructors never run against a registry that
    // cannot be used.
    if (kavento::registry::regCheckStore(&problem) != kavento::registry::ERROR_SUCCESS) {
        return fail(problem);
    }
    // RTLD_NOW resolves every symbol now, so a missing dependency fails here rather than halfway
    // through a registration.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        return fail(path + " is not a loadable shared object: " + (why != nullptr ? why : "?"));
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using EntryPoint = std::int32_t (*)();
    const auto function = reinterpret_cast<EntryPoint>(::dlsym(library, entry));
    if (function == nullptr) {
        return fail(path + " has no " + entry + "; it is not a self-registering server");
    }
    kavento::registry::setRegisteringTool(true);
    // The whole registration is one change of the registry: another regsvr running at the same
    // time waits, and a failure leaves the registry as it was.
    kavento::registry::RegistryTransaction transaction;
    if (transaction.status() != kavento::registry::ERROR_SUCCESS) {
        return fail(kavento::registry::regLastErrorText());
    }
    const std::int32_t result = function();
    // An HRESULT with its high bit set is negative as int32_t and is a failure; zero and positive
    // codes count as success.
    if (result < 0) {
        // Sixteen bytes hold "0x", eight hex digits and the terminating null.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08" PRIX32, static_cast<std::uint32_t>(result));
        // Read before rollback, which is itself a registry call.
        const std::string detail = kavento::registry::regLastErrorText();
        transaction.rollback();
        return fail(std::string(entry) + " in " + path + " failed with HRESULT " + code +
                    (detail.empty() ? "" : ": " + detail) + "; the registry was left as it was");
    }
    // The entry point's changes become visible only here.
    if (transaction.commit() != kavento::registry::ERROR_SUCCESS) {
        return fail(std::string(entry) + " in " + path +
                    " succeeded, but the registry could not be saved: " +
                    kavento::registry::regLastErrorText());
    }
    std::printf("regsvr: %s in %s succeeded.\n", entry, path.c_str());
    return 0;
}
