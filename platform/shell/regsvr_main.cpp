// regsvr: registers (regsvr PATH) or unregisters (regsvr -u PATH) an in-process server by
// loading it and calling its DllRegisterServer / DllUnregisterServer as a registering tool.

#include "platform/registry/registry.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "regsvr: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    const char* given = nullptr;
    if (argc == 2 && argv[1][0] != '-') {
        given = argv[1];
    } else if (argc == 3 && std::strcmp(argv[1], "-u") == 0) {
        unregister = true;
        given = argv[2];
    } else {
        std::fprintf(stderr, "usage: regsvr [-u] PATH\n");
        return 2;
    }
    // The server records where it was loaded from, so it is loaded by its absolute path.
    char* resolved = ::realpath(given, nullptr);
    if (resolved == nullptr) {
        return fail(std::string("cannot find ") + given + ": " + std::strerror(errno));
    }
    const std::string path = resolved;
    std::free(resolved);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return fail(path + " is not a file");
    }
    std::string problem;
    if (kavento::registry::regCheckStore(&problem) != kavento::registry::ERROR_SUCCESS) {
        return fail(problem);
    }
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
    if (result < 0) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08" PRIX32, static_cast<std::uint32_t>(result));
        const std::string detail = kavento::registry::regLastErrorText();
        transaction.rollback();
        return fail(std::string(entry) + " in " + path + " failed with HRESULT " + code +
                    (detail.empty() ? "" : ": " + detail) + "; the registry was left as it was");
    }
    if (transaction.commit() != kavento::registry::ERROR_SUCCESS) {
        return fail(std::string(entry) + " in " + path +
                    " succeeded, but the registry could not be saved: " +
                    kavento::registry::regLastErrorText());
    }
    std::printf("regsvr: %s in %s succeeded.\n", entry, path.c_str());
    return 0;
}
