// SPDX-License-Identifier: GPL-3.0-or-later
// The library's four entry points: the class factory of HeadTitle, the unload check, and the
// registration of the class and its type library.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headtitle/head_title.h"
#include "headtitle/identity.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/server_registration.h"
#include "platform/registry/registry.h"

// The four entry points are the only symbols the library exports (see wimbrel.map); everything
// else is compiled hidden.
#pragma GCC visibility push(default)
#include "platform/com/server_exports.h"
#pragma GCC visibility pop

using namespace kavento::com;
namespace reg = kavento::registry;
namespace ht = kavento::headtitle;

namespace {

// Counts live controls, class factories and server locks.
ServerModule module;

inline constexpr HRESULT SELFREG_E_TYPELIB = makeHResult(0x80040200);

std::string serverPath() {
    return modulePathOf(reinterpret_cast<const void*>(&DllGetClassObject));
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

const std::string& classKey() {
    static const std::string key = "CLSID\\" + ht::kClassId.toString();
    return key;
}
const std::string& libraryKey() {
    static const std::string key = "TypeLib\\" + ht::kLibraryId.toString();
    return key;
}
std::string interfaceKey(const Guid& iid) {
    return "Interface\\" + iid.toString();
}

// One value to write: a text, or only the key when `keyOnly`.
struct Entry {
    std::string key;
    std::string name;
    std::string value;
    bool keyOnly = false;
};

// What an in-process control registers beyond the entries every class has, and its type
// library with the two interfaces. No proxy/stub is named for the interfaces: the platform
// calls a control only inside the process that loaded it.
std::vector<Entry> controlEntries(const std::string& path) {
    const std::string cls = classKey();
    const std::string lib = libraryKey() + "\\" + ht::kLibraryVersion;
    const std::string libId = ht::kLibraryId.toString();
    std::vector<Entry> entries = {
        {cls + "\\Control", "", "", true},
        {cls + "\\MiscStatus", "", "0"},
        {cls + "\\MiscStatus\\1", "", std::to_string(ht::kMiscStatus)},
        {cls + "\\ToolboxBitmap32", "", path + ", " + std::to_string(ht::kToolboxBitmapId)},
        {cls + "\\TypeLib", "", libId},
        {cls + "\\Version", "", ht::kLibraryVersion},
        {lib, "", ht::kLibraryHelpString},
        {lib + "\\0\\linux", "", path},
        {lib + "\\FLAGS", "", "0"},
        {lib + "\\HELPDIR", "", folderOf(path)},
    };
    const std::pair<Guid, const char*> interfaces[] = {
        {ht::kInterfaceId, ht::kInterfaceName},
        {ht::kSourceInterfaceId, ht::kSourceInterfaceName},
    };
    for (const auto& [iid, name] : interfaces) {
        const std::string key = interfaceKey(iid);
        entries.push_back({key, "", name});
        entries.push_back({key + "\\TypeLib", "", libId});
        entries.push_back({key + "\\TypeLib", "Version", ht::kLibraryVersion});
    }
    return entries;
}

reg::LStatus writeEntry(const Entry& e) {
    if (!e.keyOnly)
        return reg::regSetString(reg::HKEY_CLASSES_ROOT, e.key, e.name, e.value);
    reg::HKey key = 0;
    const reg::LStatus st =
        reg::regCreateKeyEx(reg::HKEY_CLASSES_ROOT, e.key.c_str(), reg::REG_OPTION_NON_VOLATILE,
                            reg::KEY_WRITE, &key, nullptr);
    if (st == reg::ERROR_SUCCESS)
        reg::regCloseKey(key);
    return st;
}

HRESULT registryFailure(HRESULT code, reg::LStatus status, const std::string& what) {
    std::string text = "Could not " + what + " in the registry (error " + std::to_string(status);
    const std::string detail = reg::regLastErrorText();
    if (!detail.empty())
        text += ": " + detail;
    return reportError(code, text + ").", ht::kProgId);
}

// Whether an interface key now belongs to another library or another version of ours, which
// registered the interface after us: that registration stays.
bool interfaceTakenOver(const std::string& key) {
    std::string library, version;
    if (reg::regGetString(reg::HKEY_CLASSES_ROOT, key + "\\TypeLib", "", &library) !=
        reg::ERROR_SUCCESS)
        return false;
    if (Guid::parse(library) != ht::kLibraryId)
        return true;
    return reg::regGetString(reg::HKEY_CLASSES_ROOT, key + "\\TypeLib", "Version", &version) ==
               reg::ERROR_SUCCESS &&
           version != ht::kLibraryVersion;
}

// Whether the type library's key is left with nothing: no other version, no value.
bool libraryKeyEmpty() {
    reg::HKey key = 0;
    if (reg::regOpenKeyEx(reg::HKEY_CLASSES_ROOT, libraryKey().c_str(), 0, reg::KEY_READ, &key) !=
        reg::ERROR_SUCCESS)
        return false;
    std::uint32_t subKeys = 0, values = 0;
    const bool empty = reg::regQueryInfoKey(key, &subKeys, &values) == reg::ERROR_SUCCESS &&
                       subKeys == 0 && values == 0;
    reg::regCloseKey(key);
    return empty;
}

// Removes what DllRegisterServer writes and nothing more: of the type library only the version
// this library is (its key goes when no other version is left), and the interfaces unless a
// later registration took them over.
HRESULT removeEntries() {
    HRESULT result = unregisterServerClass(ht::kClassId, ht::kProgId);
    const auto remove = [&](const std::string& key) {
        const reg::LStatus st = reg::regDeleteTree(reg::HKEY_CLASSES_ROOT, key.c_str());
        if (st != reg::ERROR_SUCCESS && st != reg::ERROR_FILE_NOT_FOUND && SUCCEEDED(result))
            result = registryFailure(SELFREG_E_TYPELIB, st, "remove HKEY_CLASSES_ROOT\\" + key);
    };
    remove(libraryKey() + "\\" + ht::kLibraryVersion);
    if (libraryKeyEmpty())
        remove(libraryKey());
    for (const Guid& iid : {ht::kInterfaceId, ht::kSourceInterfaceId}) {
        const std::string key = interfaceKey(iid);
        if (!interfaceTakenOver(key))
            remove(key);
    }
    return result;
}

} // namespace

extern "C" HRESULT DllGetClassObject(const Guid& clsid, const Guid& iid, void** object) {
    return serveClassObject(clsid, iid, object, ht::kClassId, module,
                            [] { return makeObject<ht::HeadTitle>(module).as<IUnknown>(); });
}

extern "C" HRESULT DllCanUnloadNow() {
    return module.canUnload() ? S_OK : S_FALSE;
}

namespace {

HRESULT registerServer() {
    const std::string path = serverPath();
    if (path.empty())
        return reportError(SELFREG_E_CLASS, "The control library cannot find its own file.",
                           ht::kProgId);
    const ServerClass cls{ht::kClassId, ht::kProgId, ht::kProgId, path, ht::kThreadingModel};
    HRESULT hr = registerServerClass(cls);
    if (SUCCEEDED(hr)) {
        for (const Entry& e : controlEntries(path)) {
            if (const reg::LStatus st = writeEntry(e); st != reg::ERROR_SUCCESS) {
                const bool library = e.key.rfind("CLSID\\", 0) != 0;
                hr = registryFailure(library ? SELFREG_E_TYPELIB : SELFREG_E_CLASS, st,
                                     "write HKEY_CLASSES_ROOT\\" + e.key);
                break;
            }
        }
    }
    // Half a registration would name a class that cannot be used: take back what was written.
    if (FAILED(hr)) {
        const std::optional<ErrorInfo> info = takeErrorInfo();
        removeEntries();
        if (info)
            setErrorInfo(*info);
    }
    return hr;
}

} // namespace

extern "C" HRESULT DllRegisterServer() {
    return guardedCall("DllRegisterServer", registerServer);
}

extern "C" HRESULT DllUnregisterServer() {
    return guardedCall("DllUnregisterServer", removeEntries);
}
