// A small in-process server for the regsvr tests: it registers a class the usual way.
#include "platform/registry/registry.h"

#include <cstdint>
#include <dlfcn.h>
#include <string>

namespace {

constexpr char kClassKey[] = "CLSID\\{0B5E1D37-6E2C-4E0A-9A43-2F1C9D6A7B10}";
constexpr char kProgIdKey[] = "Kavento.TestServer";
constexpr std::int32_t kSelfRegClassFailed = static_cast<std::int32_t>(0x80040201u);

std::string ownPath() {
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(&ownPath), &info);
    return info.dli_fname != nullptr ? info.dli_fname : "";
}

} // namespace

extern "C" std::int32_t DllRegisterServer() {
#ifdef FAIL_REGISTRATION
    return kSelfRegClassFailed;
#else
    using namespace kavento::registry;
    const std::string classKey = kClassKey;
    const bool ok =
        regSetString(HKEY_CLASSES_ROOT, classKey, "", "Kavento test server") == ERROR_SUCCESS &&
        regSetString(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "", ownPath()) ==
            ERROR_SUCCESS &&
        regSetString(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "ThreadingModel",
                     "Apartment") == ERROR_SUCCESS &&
        regSetString(HKEY_CLASSES_ROOT, std::string(kProgIdKey) + "\\CLSID", "",
                     "{0B5E1D37-6E2C-4E0A-9A43-2F1C9D6A7B10}") == ERROR_SUCCESS;
    return ok ? 0 : kSelfRegClassFailed;
#endif
}

extern "C" std::int32_t DllUnregisterServer() {
    using namespace kavento::registry;
    for (const char* key : {kClassKey, kProgIdKey}) {
        const LStatus status = regDeleteTree(HKEY_CLASSES_ROOT, key);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            return kSelfRegClassFailed;
        }
    }
    return 0;
}
