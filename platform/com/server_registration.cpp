// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/server_registration.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "platform/com/error_info.h"
#include "platform/registry/registry.h"

namespace kavento::com {

namespace reg = kavento::registry;

namespace {

// Builds a sentence from the status, a hint when access is denied and the registry's last error
// text when there is one. It records this with reportError under SELFREG_E_CLASS and returns that
// code.
HRESULT registryFailure(reg::LStatus status, const std::string& what) {
    std::string text = "Could not " + what + " in the registry (error " + std::to_string(status);
    if (status == reg::ERROR_ACCESS_DENIED)
        text += ", access denied: only a registering tool may change class registrations";
    const std::string detail = reg::regLastErrorText();
    if (!detail.empty())
        text += ": " + detail;
    text += ").";
    return reportError(SELFREG_E_CLASS, text);
}

// Removes the class key and the ProgID key when it still names this class.
HRESULT removeClassEntries(const std::string& classKey, const Guid& clsid,
                           std::string_view progId) {
    // A class key that is already gone counts as removed, so unregistering twice succeeds.
    reg::LStatus st = reg::regDeleteTree(reg::HKEY_CLASSES_ROOT, classKey.c_str());
    if (st != reg::ERROR_SUCCESS && st != reg::ERROR_FILE_NOT_FOUND)
        return registryFailure(st, "remove HKEY_CLASSES_ROOT\\" + classKey);
    if (progId.empty())
        return S_OK;
    std::string owner;
    const std::string progKey(progId);
    // The ProgID is deleted only when its CLSID value parses to this class, so a ProgID that names
    // another class is kept. A missing ProgID key is not an error.
    st = reg::regGetString(reg::HKEY_CLASSES_ROOT, progKey + "\\CLSID", "", &owner);
    if (st == reg::ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (st != reg::ERROR_SUCCESS)
        return registryFailure(st, "read HKEY_CLASSES_ROOT\\" + progKey + "\\CLSID");
    if (Guid::parse(owner) != clsid)
        return S_OK;
    st = reg::regDeleteTree(reg::HKEY_CLASSES_ROOT, progKey.c_str());
    if (st != reg::ERROR_SUCCESS && st != reg::ERROR_FILE_NOT_FOUND)
        return registryFailure(st, "remove HKEY_CLASSES_ROOT\\" + progKey);
    return S_OK;
}

} // namespace

bool isValidProgId(std::string_view progId) {
    // A ProgID has 1 to 39 characters, does not start with a digit, and holds only ASCII letters,
    // digits and dots. For example "Sample.Grid.1" passes, while "1Grid" and "My-Grid" fail.
    if (progId.empty() || progId.size() > 39 || (progId[0] >= '0' && progId[0] <= '9'))
        return false;
    for (char c : progId) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

HRESULT registerServerClass(const ServerClass& cls) {
    // Only an absolute server path is written to the registry.
    if (cls.serverPath.empty() || cls.serverPath[0] != '/')
        return reportError(SELFREG_E_CLASS,
                           "The server path \"" + cls.serverPath + "\" is not an absolute path.");
    if (!cls.progId.empty() && !isValidProgId(cls.progId))
        return reportError(SELFREG_E_CLASS, "\"" + cls.progId + "\" is not a valid ProgID.");
    const std::string clsid = cls.clsid.toString();
    const std::string classKey = "CLSID\\" + clsid;
    struct Entry {
        std::string key, name, value;
    };
    // The three class entries are always written. With a ProgID, three more link the class and the
    // ProgID in both directions.
    std::vector<Entry> entries = {
        {classKey, "", cls.description},
        {classKey + "\\InprocServer32", "", cls.serverPath},
        {classKey + "\\InprocServer32", "ThreadingModel", cls.threadingModel},
    };
    if (!cls.progId.empty()) {
        entries.push_back({classKey + "\\ProgID", "", cls.progId});
        entries.push_back({cls.progId, "", cls.description});
        entries.push_back({cls.progId + "\\CLSID", "", clsid});
    }
    // All entries or none.
    reg::RegistryTransaction transaction;
    // If the transaction cannot be opened, nothing is written.
    if (transaction.status() != reg::ERROR_SUCCESS)
        return registryFailure(transaction.status(), "register the class " + clsid);
    // The first failing write returns before commit is reached.
    for (const Entry& e : entries) {
        const reg::LStatus st = reg::regSetString(reg::HKEY_CLASSES_ROOT, e.key, e.name, e.value);
        if (st != reg::ERROR_SUCCESS)
            return registryFailure(st, "write HKEY_CLASSES_ROOT\\" + e.key);
    }
    if (const reg::LStatus st = transaction.commit(); st != reg::ERROR_SUCCESS)
        return registryFailure(st, "register the class " + clsid);
    return S_OK;
}

HRESULT unregisterServerClass(const Guid& clsid, std::string_view progId) {
    // The ProgID is checked before any transaction is opened.
    if (!progId.empty() && !isValidProgId(progId))
        return reportError(SELFREG_E_CLASS,
                           "\"" + std::string(progId) + "\" is not a valid ProgID.");
    const std::string classKey = "CLSID\\" + clsid.toString();
    // The class and its ProgID go together or not at all.
    reg::RegistryTransaction transaction;
    if (transaction.status() != reg::ERROR_SUCCESS)
        return registryFailure(transaction.status(), "unregister the class " + clsid.toString());
    // A failure here returns before commit, so a removed class key is not committed without its
    // ProgID step.
    const HRESULT hr = removeClassEntries(classKey, clsid, progId);
    if (FAILED(hr))
        return hr;
    if (const reg::LStatus st = transaction.commit(); st != reg::ERROR_SUCCESS)
        return registryFailure(st, "unregister the class " + clsid.toString());
    return S_OK;
}

// Finds the loaded object that contains `address` with dladdr, then makes it canonical and
// absolute with realpath. It returns an empty string when either step fails.
std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved))
        return {};
    return resolved;
}

} // namespace kavento::com
