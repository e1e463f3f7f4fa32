// SPDX-License-Identifier: GPL-3.0-or-later
// A small in-process server for the regsvr tests: it registers a class the usual way.
#include "platform/registry/registry.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kClassKey[] = "CLSID\\{0B5E1D37-6E2C-4E0A-9A43-2F1C9D6A7B10}";
constexpr char kProgIdKey[] = "Kavento.TestServer";
constexpr std::int32_t kSelfRegClassFailed = static_cast<std::int32_t>(0x80040201u);

std::string ownPath() {
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(&ownPath), &info);
    return info.dli_fname != nullptr ? info.dli_fname : "";
}

// With PAUSE_REGISTRATION the registration stops after its first entry until the test lets it
// go on: it makes KAVENTO_TEST_PAUSE ".paused" and waits (at most a minute) for ".go".
[[maybe_unused]] bool pauseHalfway() {
#ifdef PAUSE_REGISTRATION
    const char* pause = std::getenv("KAVENTO_TEST_PAUSE");
    if (pause == nullptr) {
        return true;
    }
    std::ofstream(std::string(pause) + ".paused") << "paused\n";
    for (int i = 0; i < 6000; ++i) {
        if (::access((std::string(pause) + ".go").c_str(), F_OK) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
#else
    return true;
#endif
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
        pauseHalfway() &&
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
