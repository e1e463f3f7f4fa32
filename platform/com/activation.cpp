// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/activation.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/com/library_trust.h"
#include "platform/com/server_exports.h"
#include "platform/com/server_registration.h"
#include "platform/registry/registry.h"
#include "text/utf8.h"

namespace kavento::com {

namespace reg = kavento::registry;

namespace {

// One entry of the table per server path. getClassObject is never null in a stored entry, while
// canUnloadNow may be null. Callers get copies of the entry, so only the table's own pins value
// counts.
struct LoadedServer {
    void* handle = nullptr;
    DllGetClassObjectFunc getClassObject = nullptr;
    DllCanUnloadNowFunc canUnloadNow = nullptr;
    // Calls in progress into the server: it is not unloaded while any runs.
    int pins = 0;
};

// One table for the process: the program and every server share this library.
std::mutex tableMutex;
// Keyed by the path string exactly as the registry gives it. Nothing here normalises it, so two
// different strings naming one file make two entries.
std::map<std::string, LoadedServer> loadedServers;

// Builds the REGDB_E_READREGDB text from the status and key. For status 5 at
// "CLSID\{...}\InprocServer32" it reads "...InprocServer32 (error 5: <detail>)." The ": <detail>"
// part appears only when regLastErrorText returns something non-empty.
HRESULT registryReadFailure(reg::LStatus status, const std::string& key) {
    std::string text = "The registry could not be read at HKEY_CLASSES_ROOT\\" + key + " (error " +
                       std::to_string(status);
    const std::string detail = reg::regLastErrorText();
    if (!detail.empty())
        text += ": " + detail;
    return reportError(REGDB_E_READREGDB, text + ").");
}

// The registered server path of a class, checked to be absolute.
HRESULT serverPathOf(const Guid& clsid, std::string& path) {
    const std::string name = clsid.toString();
    const std::string key = "CLSID\\" + name + "\\InprocServer32";
    // The empty value name reads the key's default value. A missing key and a value that is not a
    // string both count as "not registered"; any other status is a read failure.
    const reg::LStatus st = reg::regGetString(reg::HKEY_CLASSES_ROOT, key, "", &path);
    if (st == reg::ERROR_FILE_NOT_FOUND || st == reg::ERROR_UNSUPPORTED_TYPE)
        return reportError(REGDB_E_CLASSNOTREG,
                           "The class " + name + " is not registered (no in-process server).",
                           name);
    if (st != reg::ERROR_SUCCESS)
        return registryReadFailure(st, key);
    // A relative path would load whatever file of that name the current folder holds.
    if (path.empty() || path[0] != '/')
        return reportError(REGDB_E_CLASSNOTREG,
                           "The class " + name + " is not registered properly: its server path \"" +
                               path + "\" is not an absolute path.",
                           name);
    return S_OK;
}

// Finds or loads the server; tableMutex is held by the caller.
HRESULT loadServer(const std::string& path, const std::string& className, LoadedServer& out) {
    // For an already loaded server, the pin is taken while the caller still holds tableMutex. This
    // stops freeUnusedLibraries from unloading the server between this point and the ServerPin in
    // getClassObject.
    if (const auto it = loadedServers.find(path); it != loadedServers.end()) {
        ++it->second.pins;
        out = it->second;
        return S_OK;
    }
    // Checked before dlopen so that a missing file gives CO_E_DLLNOTFOUND instead of a generic
    // load error. A folder or any other non-regular file is reported as missing too.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return reportError(CO_E_DLLNOTFOUND,
                           "The server file \"" + path + "\" of the class " + className +
                               " does not exist.",
                           path);
    // The trust check comes before dlopen, because loading a library already runs its
    // initialisers.
    if (const platform::Result trusted = checkLibraryTrust(path); !trusted.ok())
        return reportError(
            E_ACCESSDENIED,
            "The server file \"" + path + "\" of the class " + className +
                " is not loaded, since others could have changed it: " + trusted.detail + ".",
            path);
    // RTLD_NOW resolves every symbol during loading, so an unresolved one fails here rather than
    // in a later call. RTLD_LOCAL keeps the server's symbols out of the lookups of libraries
    // loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror can return null, and then the message carries no detail after the path.
        const char* why = dlerror();
        return reportError(CO_E_ERRORINDLL,
                           "The file \"" + path + "\" cannot be loaded as a component server" +
                               (why ? std::string(": ") + why : std::string()) + ".",
                           path);
    }
    LoadedServer server;
    server.handle = handle;
    server.getClassObject =
        reinterpret_cast<DllGetClassObjectFunc>(dlsym(handle, kDllGetClassObject));
    // A missing DllCanUnloadNow is allowed: such a server stays loaded for the life of the
    // process.
    server.canUnloadNow = reinterpret_cast<DllCanUnloadNowFunc>(dlsym(handle, kDllCanUnloadNow));
    // The handle is closed before reporting, so a library without the entry point leaves nothing
    // loaded and nothing in the table.
    if (!server.getClassObject) {
        dlclose(handle);
        return reportError(CO_E_ERRORINDLL,
                           "The file \"" + path +
                               "\" is not a component server (it has no DllGetClassObject).",
                           path);
    }
    // The single pin belongs to this caller, and the caller's ServerPin gives it back.
    server.pins = 1;
    loadedServers.emplace(path, server);
    out = server;
    return S_OK;
}

// Keeps a server loaded by loadServer from being unloaded until the call into it is over.
class ServerPin {
public:
    // Takes no pin of its own; it only gives back the pin that loadServer took. It must therefore
    // be created only after a successful loadServer for the same path.
    explicit ServerPin(std::string path)
        : path_(std::move(path)) {}
    ServerPin(const ServerPin&) = delete;
    ServerPin& operator=(const ServerPin&) = delete;
    // Decrements under tableMutex. The entry is still there, because freeUnusedLibraries never
    // erases a pinned entry.
    ~ServerPin() {
        const std::lock_guard lock(tableMutex);
        if (const auto it = loadedServers.find(path_); it != loadedServers.end())
            --it->second.pins;
    }

private:
    std::string path_;
};

} // namespace

// The lock is held only while the path is looked up or loaded, and it is released before calling
// into the server. std::mutex is not recursive, so a server that activated a class from inside
// DllGetClassObject would otherwise deadlock.
HRESULT getClassObject(const Guid& clsid, const Guid& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    std::string path;
    if (const HRESULT hr = serverPathOf(clsid, path); FAILED(hr))
        return hr;
    const std::string name = clsid.toString();
    LoadedServer server;
    {
        const std::lock_guard lock(tableMutex);
        if (const HRESULT hr = loadServer(path, name, server); FAILED(hr))
            return hr;
    }
    // Pinned until the server has answered: by then a class factory it handed out keeps it
    // loaded by its own count.
    const ServerPin pin(path);
    const HRESULT hr = guardedCall("DllGetClassObject of " + path,
                                   [&] { return server.getClassObject(clsid, iid, object); });
    if (FAILED(hr)) {
        *object = nullptr;
        // takeErrorInfo removes whatever the server left. CLASS_E_CLASSNOTAVAILABLE always gets
        // this library's own text naming the path and class. For other codes, the server's text is
        // kept only when its code equals hr and its description is non-empty.
        const std::optional<ErrorInfo> info = takeErrorInfo();
        if (hr == CLASS_E_CLASSNOTAVAILABLE)
            reportError(hr, "The server \"" + path + "\" does not provide the class " + name + ".",
                        name);
        else if (info && info->code == hr && !info->description.empty())
            setErrorInfo(*info);
        else
            reportError(hr,
                        "The server \"" + path + "\" refused the class " + name + " (" +
                            describeHResult(hr) + ").",
                        name);
    }
    return hr;
}

// Two steps: getClassObject asks for IClassFactory, then the factory's CreateInstance runs with no
// outer object. The factory reference is released when this function returns.
HRESULT createInstance(const Guid& clsid, const Guid& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    if (const HRESULT hr = getClassObject(clsid, IClassFactory::iid, factory.putVoid()); FAILED(hr))
        return hr;
    // A server can answer S_OK and still store null, so this check keeps the factory from being
    // dereferenced.
    if (!factory)
        return reportError(E_UNEXPECTED,
                           "The server of the class " + clsid.toString() +
                               " handed out no class factory.",
                           clsid.toString());
    const HRESULT hr = guardedCall("CreateInstance of " + clsid.toString(),
                                   [&] { return factory->CreateInstance(nullptr, iid, object); });
    if (FAILED(hr)) {
        *object = nullptr;
        // Keep the server's own description when it gave one.
        std::optional<ErrorInfo> info = takeErrorInfo();
        if (info && info->code == hr && !info->description.empty())
            setErrorInfo(std::move(*info));
        else
            reportError(hr,
                        "An object of the class " + clsid.toString() + " could not be created (" +
                            describeHResult(hr) + ").",
                        clsid.toString());
    }
    return hr;
}

HRESULT classIdFromProgId(std::string_view progId, Guid& clsid) {
    if (!isValidProgId(progId))
        return reportError(CO_E_CLASSSTRING,
                           "\"" + std::string(progId) + "\" is not a valid class name.",
                           std::string(progId));
    const std::string key = std::string(progId) + "\\CLSID";
    std::string text;
    const reg::LStatus st = reg::regGetString(reg::HKEY_CLASSES_ROOT, key, "", &text);
    // A missing key means the class is not registered. A value of the wrong type goes on to the
    // parse step with no result, so it is reported as an invalid class identifier.
    if (st == reg::ERROR_FILE_NOT_FOUND)
        return reportError(REGDB_E_CLASSNOTREG,
                           "The class \"" + std::string(progId) + "\" is not registered.",
                           std::string(progId));
    if (st != reg::ERROR_SUCCESS && st != reg::ERROR_UNSUPPORTED_TYPE)
        return registryReadFailure(st, key);
    // The text is parsed only after a successful read. On ERROR_UNSUPPORTED_TYPE, `text` holds
    // whatever the read left in it, and that text appears in the message.
    const std::optional<Guid> parsed = st == reg::ERROR_SUCCESS ? Guid::parse(text) : std::nullopt;
    if (!parsed)
        return reportError(CO_E_CLASSSTRING,
                           "The class \"" + std::string(progId) +
                               "\" is registered with an invalid class identifier \"" + text +
                               "\".",
                           std::string(progId));
    clsid = *parsed;
    return S_OK;
}

HRESULT classIdFromProgId(std::u16string_view progId, Guid& clsid) {
    // The converted UTF-8 string is a temporary that lives to the end of this full expression,
    // which keeps the string_view valid for the whole call.
    return classIdFromProgId(std::string_view(text::utf8FromUtf16(progId)), clsid);
}

// The whole sweep runs under tableMutex, so no load or pin can happen while servers are being
// asked and unloaded.
void freeUnusedLibraries() {
    const std::lock_guard lock(tableMutex);
    for (auto it = loadedServers.begin(); it != loadedServers.end();) {
        const LoadedServer& server = it->second;
        // The conditions are checked in order. A pinned server is never asked, a server without
        // DllCanUnloadNow is never called, and only S_OK unloads it.
        if (server.pins == 0 && server.canUnloadNow && server.canUnloadNow() == S_OK) {
            dlclose(server.handle);
            // erase returns the next iterator, which keeps the loop valid after removing an entry.
            it = loadedServers.erase(it);
        } else {
            ++it;
        }
    }
}

// Compares the exact path string, so a different spelling of the same file gives false.
bool isServerLoaded(const std::string& path) {
    const std::lock_guard lock(tableMutex);
    return loadedServers.count(path) != 0;
}

} // namespace kavento::com
