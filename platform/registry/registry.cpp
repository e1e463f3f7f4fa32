#include "platform/registry/registry.h"

#include "platform/registry/registry_file.h"
#include "platform/registry/registry_store.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace kavento::registry {

namespace {

std::atomic<bool> g_registeringTool{false};
thread_local std::string t_lastError;

struct OpenKey {
    int root = 0;
    std::vector<std::string> path;
    std::uint32_t access = 0;
};

std::mutex g_handleMutex;
std::unordered_map<HKey, OpenKey> g_handles;
HKey g_nextHandle = 0x100;

// The last parsed state of the file, reused while the file is unchanged.
struct Snapshot {
    std::string path;
    bool valid = false;
    bool exists = false;
    FileIdentity identity;
    std::shared_ptr<const RegistryTree> tree;
    LStatus status = ERROR_SUCCESS; // of reading it
    std::string problem;            // what is wrong with it, when status says so
};

std::mutex g_cacheMutex;
Snapshot g_cache;

bool isRootHandle(HKey key) {
    return key >= HKEY_CLASSES_ROOT && key <= HKEY_USERS;
}

bool lookupHandle(HKey key, OpenKey& out) {
    if (isRootHandle(key)) {
        out = OpenKey{static_cast<int>(key - HKEY_CLASSES_ROOT), {}, KEY_ALL_ACCESS};
        return true;
    }
    std::lock_guard lock(g_handleMutex);
    const auto it = g_handles.find(key);
    if (it == g_handles.end()) {
        return false;
    }
    out = it->second;
    return true;
}

HKey addHandle(OpenKey key) {
    std::lock_guard lock(g_handleMutex);
    while (g_handles.count(g_nextHandle) != 0 || g_nextHandle == 0 ||
           g_nextHandle >= HKEY_CLASSES_ROOT) {
        g_nextHandle = g_nextHandle >= HKEY_CLASSES_ROOT ? 0x100 : g_nextHandle + 4;
    }
    const HKey handle = g_nextHandle;
    g_nextHandle += 4;
    g_handles.emplace(handle, std::move(key));
    return handle;
}

// A handle to the key at `parts` below the key of `base`.
HKey addHandle(const OpenKey& base, const std::vector<std::string>& parts, std::uint32_t access) {
    OpenKey opened{base.root, base.path, access};
    opened.path.insert(opened.path.end(), parts.begin(), parts.end());
    return addHandle(std::move(opened));
}

// The handle behind `key`, for a call that needs `right` on its key.
LStatus handleWithRight(HKey key, std::uint32_t right, OpenKey& handle) {
    if (!lookupHandle(key, handle)) {
        return ERROR_INVALID_HANDLE;
    }
    return (handle.access & right) == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// Splits a '\'-separated path; empty parts (doubled or outer separators) are skipped.
LStatus splitPath(const char* subKey, std::vector<std::string>& parts) {
    if (subKey == nullptr) {
        return ERROR_SUCCESS;
    }
    const std::string_view path(subKey);
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t next = path.find('\\', from);
        if (next == std::string_view::npos) {
            next = path.size();
        }
        if (next > from) {
            if (next - from > kMaxKeyNameLength) {
                t_lastError = "the key name \"" + std::string(path.substr(from, 40)) + "...\" is " +
                              std::to_string(next - from) + " bytes long; a key name has at most " +
                              std::to_string(kMaxKeyNameLength);
                return ERROR_INVALID_PARAMETER;
            }
            parts.emplace_back(path.substr(from, next - from));
        }
        from = next + 1;
    }
    return ERROR_SUCCESS;
}

std::uint32_t mapAccess(std::uint32_t sam, bool writeAllowed) {
    std::uint32_t access =
        sam & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
    if ((sam & (GENERIC_READ | GENERIC_EXECUTE)) != 0) {
        access |= KEY_READ;
    }
    if ((sam & GENERIC_WRITE) != 0) {
        access |= KEY_WRITE;
    }
    if ((sam & GENERIC_ALL) != 0) {
        access |= KEY_ALL_ACCESS;
    }
    if ((sam & MAXIMUM_ALLOWED) != 0) {
        access |= writeAllowed ? KEY_ALL_ACCESS : KEY_READ;
    }
    return access;
}

bool mayChange(const StoredKey& key) {
    return !key.system || g_registeringTool.load();
}

// The rights of a new handle to `key` for the desired `sam`; a handle that would change a key
// this process may not change is refused.
LStatus grantAccess(const StoredKey& key, std::uint32_t sam, std::uint32_t& access) {
    access = mapAccess(sam, mayChange(key));
    if (!mayChange(key) && (access & KEY_WRITE_RIGHTS) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

template <class Tree>
auto findKey(Tree& tree, int root, const std::vector<std::string>& path,
             const std::vector<std::string>& more = {}) -> decltype(&tree.roots[0]) {
    auto* key = &tree.roots[static_cast<std::size_t>(root)];
    for (const auto* parts : {&path, &more}) {
        for (const std::string& name : *parts) {
            key = key->findSubkey(name);
            if (key == nullptr) {
                return nullptr;
            }
        }
    }
    return key;
}

// What this thread reads: the registry tree, or the reason there is none (then the tree is empty).
struct ReadView {
    std::shared_ptr<const RegistryTree> tree;
    LStatus status = ERROR_SUCCESS;
    std::string problem;
};

// A change of this thread in progress: the file locked and read once, changed in memory by any
// number of calls and written once by the outermost commit.
struct Transaction {
    int depth = 0;
    bool changed = false;
    bool doomed = false; // an inner level was rolled back
    StoreLock lock;
    StoreFile file;
    std::shared_ptr<RegistryTree> tree;
};

thread_local std::unique_ptr<Transaction> t_transaction;

// The registry as this thread sees it now. Without a transaction that is the file, re-read when
// it changed; a damaged or unreadable file gives its status and description.
ReadView currentTree() {
    if (t_transaction) {
        return {t_transaction->tree, ERROR_SUCCESS, {}};
    }
    const std::string path = registryFilePath();
    std::lock_guard lock(g_cacheMutex);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (g_cache.valid && g_cache.path == path && g_cache.exists == exists &&
        (!exists || g_cache.identity == identityOf(st))) {
        return {g_cache.tree, g_cache.status, g_cache.problem};
    }
    Snapshot fresh;
    fresh.path = path;
    fresh.valid = true;
    auto tree = std::make_shared<RegistryTree>();
    StoreFile file;
    fresh.status = loadStoreFile(path, *tree, file, fresh.problem);
    fresh.exists = file.exists;
    fresh.identity = file.identity;
    if (fresh.status == ERROR_CANTREAD) {
        fresh.valid = false; // may be passing; try again next time
    }
    fresh.tree = std::move(tree);
    g_cache = std::move(fresh);
    return {g_cache.tree, g_cache.status, g_cache.problem};
}

LStatus beginTransaction() {
    if (t_transaction) {
        ++t_transaction->depth;
        return ERROR_SUCCESS;
    }
    auto transaction = std::make_unique<Transaction>();
    const std::string path = registryFilePath();
    std::string problem;
    std::string resolved;
    LStatus status = resolveStorePath(path, resolved, problem);
    if (status == ERROR_SUCCESS && !makeFolders(folderOf(resolved))) {
        problem = "cannot create the folder of registry file " + path + ": " + std::strerror(errno);
        status = ERROR_CANTWRITE;
    }
    if (status == ERROR_SUCCESS) {
        status = transaction->lock.acquire(resolved, problem);
    }
    if (status == ERROR_SUCCESS) {
        transaction->tree = std::make_shared<RegistryTree>();
        status = loadStoreFile(path, *transaction->tree, transaction->file, problem);
    }
    if (status != ERROR_SUCCESS) {
        t_lastError = problem;
        return status;
    }
    if (transaction->file.resolved.empty()) {
        transaction->file.resolved = resolved;
    }
    transaction->file.text = std::string(); // parsed; only the tree matters now
    transaction->depth = 1;
    t_transaction = std::move(transaction);
    return ERROR_SUCCESS;
}

LStatus commitTransaction() {
    if (!t_transaction) {
        return ERROR_INVALID_PARAMETER;
    }
    if (--t_transaction->depth > 0) {
        return ERROR_SUCCESS;
    }
    const std::unique_ptr<Transaction> done = std::move(t_transaction);
    if (done->doomed) {
        t_lastError = "part of the change to registry file " + done->file.resolved +
                      " was taken back, so none of it was written";
        return ERROR_CANTWRITE;
    }
    if (!done->changed) {
        return ERROR_SUCCESS;
    }
    std::string problem;
    const LStatus status = replaceStoreFile(done->file, formatRegistryText(*done->tree), problem);
    if (status != ERROR_SUCCESS) {
        t_lastError = problem;
    }
    return status;
}

void rollbackTransaction() {
    if (!t_transaction) {
        return;
    }
    if (--t_transaction->depth > 0) {
        t_transaction->doomed = true;
        return;
    }
    t_transaction.reset();
}

// Runs change(tree, changed) on the registry under the file's lock. Alone, it is a transaction
// of its own: written when it reports a change and succeeds, else nothing is written. Inside a
// transaction it changes the transaction's tree. A change that fails must change nothing.
template <class Change>
LStatus modifyStore(Change&& change) {
    if (t_transaction) {
        bool changed = false;
        const LStatus status = change(*t_transaction->tree, changed);
        t_transaction->changed = t_transaction->changed || changed;
        return status;
    }
    if (const LStatus status = beginTransaction(); status != ERROR_SUCCESS) {
        return status;
    }
    bool changed = false;
    const LStatus status = change(*t_transaction->tree, changed);
    if (status != ERROR_SUCCESS || !changed) {
        t_transaction.reset();
        return status;
    }
    t_transaction->changed = true;
    return commitTransaction();
}

// Runs change(key, changed) on the key of `handle` in the store, unless that key is gone or
// this process may not change it.
template <class Change>
LStatus modifyKey(const OpenKey& handle, Change&& change) {
    return modifyStore([&](RegistryTree& tree, bool& changed) {
        StoredKey* found = findKey(tree, handle.root, handle.path);
        if (found == nullptr) {
            return ERROR_KEY_DELETED;
        }
        if (!mayChange(*found)) {
            return ERROR_ACCESS_DENIED;
        }
        return change(*found, changed);
    });
}

bool isStringType(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

} // namespace

LStatus regOpenKeyEx(HKey key, const char* subKey, std::uint32_t options, std::uint32_t samDesired,
                     HKey* result) {
    t_lastError.clear();
    OpenKey base;
    if (!lookupHandle(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    if (result == nullptr || (options & ~REG_OPTION_OPEN_LINK) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<std::string> parts;
    if (const LStatus status = splitPath(subKey, parts); status != ERROR_SUCCESS) {
        return status;
    }
    const ReadView view = currentTree();
    if (view.status != ERROR_SUCCESS) {
        t_lastError = view.problem;
        return view.status;
    }
    const StoredKey* found = findKey(*view.tree, base.root, base.path, parts);
    if (found == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    std::uint32_t access = 0;
    if (const LStatus status = grantAccess(*found, samDesired, access); status != ERROR_SUCCESS) {
        return status;
    }
    *result = addHandle(base, parts, access);
    return ERROR_SUCCESS;
}

LStatus regQueryValueEx(HKey key, const char* valueName, std::uint32_t* reserved,
                        std::uint32_t* type, std::uint8_t* data, std::uint32_t* cbData) {
    t_lastError.clear();
    OpenKey handle;
    if (!lookupHandle(key, handle)) {
        return ERROR_INVALID_HANDLE;
    }
    if (reserved != nullptr || (data != nullptr && cbData == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    if ((handle.access & KEY_QUERY_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    const ReadView view = currentTree();
    if (view.status != ERROR_SUCCESS) {
        t_lastError = view.problem;
        return view.status;
    }
    const StoredKey* found = findKey(*view.tree, handle.root, handle.path);
    if (found == nullptr) {
        return ERROR_KEY_DELETED;
    }
    const auto it = found->values.find(foldName(valueName == nullptr ? "" : valueName));
    if (it == found->values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const StoredValue& value = it->second;
    const std::size_t size = value.data.size() + (isStringType(value.type) ? 1 : 0);
    if (type != nullptr) {
        *type = value.type;
    }
    if (cbData == nullptr) {
        return ERROR_SUCCESS;
    }
    if (data != nullptr && *cbData < size) {
        *cbData = static_cast<std::uint32_t>(size);
        return ERROR_MORE_DATA;
    }
    if (data != nullptr) {
        std::memcpy(data, value.data.data(), value.data.size());
        if (isStringType(value.type)) {
            data[value.data.size()] = 0;
        }
    }
    *cbData = static_cast<std::uint32_t>(size);
    return ERROR_SUCCESS;
}

LStatus regQueryInfoKey(HKey key, std::uint32_t* subKeys, std::uint32_t* values) {
    t_lastError.clear();
    OpenKey handle;
    if (const LStatus status = handleWithRight(key, KEY_QUERY_VALUE, handle);
        status != ERROR_SUCCESS) {
        return status;
    }
    const ReadView view = currentTree();
    if (view.status != ERROR_SUCCESS) {
        t_lastError = view.problem;
        return view.status;
    }
    const StoredKey* found = findKey(*view.tree, handle.root, handle.path);
    if (found == nullptr) {
        return ERROR_KEY_DELETED;
    }
    if (subKeys != nullptr) {
        *subKeys = static_cast<std::uint32_t>(found->subkeys.size());
    }
    if (values != nullptr) {
        *values = static_cast<std::uint32_t>(found->values.size());
    }
    return ERROR_SUCCESS;
}

LStatus regCloseKey(HKey key) {
    if (isRootHandle(key)) {
        return ERROR_SUCCESS;
    }
    std::lock_guard lock(g_handleMutex);
    return g_handles.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LStatus regCreateKeyEx(HKey key, const char* subKey, std::uint32_t options,
                       std::uint32_t samDesired, HKey* result, std::uint32_t* disposition) {
    t_lastError.clear();
    OpenKey base;
    if (!lookupHandle(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    if (result == nullptr || options != REG_OPTION_NON_VOLATILE) {
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<std::string> parts;
    if (const LStatus status = splitPath(subKey, parts); status != ERROR_SUCCESS) {
        return status;
    }
    const bool tool = g_registeringTool.load();
    bool createdAny = false;
    std::uint32_t access = 0;
    const LStatus status = modifyStore([&](RegistryTree& tree, bool& changed) {
        StoredKey* current = findKey(tree, base.root, base.path);
        if (current == nullptr) {
            return ERROR_KEY_DELETED;
        }
        std::size_t existing = 0;
        for (; existing < parts.size(); ++existing) {
            StoredKey* next = current->findSubkey(parts[existing]);
            if (next == nullptr) {
                break;
            }
            current = next;
        }
        // Everything is checked before the first key is made, so a refusal changes nothing.
        if (existing < parts.size()) {
            if ((base.access & KEY_CREATE_SUB_KEY) == 0 || !mayChange(*current)) {
                return ERROR_ACCESS_DENIED;
            }
            const std::size_t depth = base.path.size() + parts.size();
            if (depth > kMaxKeyDepth) {
                t_lastError = "the key would lie " + std::to_string(depth) +
                              " levels deep; registry keys lie at most " +
                              std::to_string(kMaxKeyDepth) + " levels below their root";
                return ERROR_INVALID_PARAMETER;
            }
            for (std::size_t i = existing; i < parts.size(); ++i) {
                current = &current->subkey(parts[i]);
                current->system = tool && base.root == 0;
            }
            createdAny = true;
        }
        changed = createdAny;
        return grantAccess(*current, samDesired, access);
    });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    *result = addHandle(base, parts, access);
    if (disposition != nullptr) {
        *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LStatus regSetValueEx(HKey key, const char* valueName, std::uint32_t type, const std::uint8_t* data,
                      std::uint32_t cbData) {
    t_lastError.clear();
    OpenKey handle;
    if (!lookupHandle(key, handle)) {
        return ERROR_INVALID_HANDLE;
    }
    if ((data == nullptr && cbData != 0) || (type == REG_DWORD && cbData != 4) ||
        (!isStringType(type) && type != REG_DWORD && type != REG_BINARY)) {
        return ERROR_INVALID_PARAMETER;
    }
    if ((handle.access & KEY_SET_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    StoredValue value;
    value.name = valueName == nullptr ? "" : valueName;
    value.type = type;
    if (cbData != 0) {
        value.data.assign(reinterpret_cast<const char*>(data), cbData);
    }
    if (isStringType(type) && !value.data.empty() && value.data.back() == '\0') {
        value.data.pop_back();
    }
    if (value.name.size() > kMaxValueNameLength) {
        t_lastError = "the value name is " + std::to_string(value.name.size()) +
                      " bytes long; a value name has at most " +
                      std::to_string(kMaxValueNameLength);
        return ERROR_INVALID_PARAMETER;
    }
    if (value.data.size() > kMaxValueSize) {
        t_lastError = "the value is " + std::to_string(value.data.size()) +
                      " bytes long; a registry value holds at most " +
                      std::to_string(kMaxValueSize) + " bytes (1 MiB)";
        return ERROR_INVALID_PARAMETER;
    }
    const bool tool = g_registeringTool.load();
    return modifyKey(handle, [&](StoredKey& found, bool& changed) {
        const bool markSystem = tool && handle.root == 0 && !handle.path.empty();
        StoredValue& slot = found.values[foldName(value.name)];
        changed = slot.name != value.name || slot.type != value.type || slot.data != value.data ||
                  (markSystem && !found.system);
        slot = value;
        found.system = found.system || markSystem;
        return ERROR_SUCCESS;
    });
}

LStatus regDeleteValue(HKey key, const char* valueName) {
    t_lastError.clear();
    OpenKey handle;
    if (const LStatus status = handleWithRight(key, KEY_SET_VALUE, handle);
        status != ERROR_SUCCESS) {
        return status;
    }
    const std::string folded = foldName(valueName == nullptr ? "" : valueName);
    return modifyKey(handle, [&](StoredKey& found, bool& changed) {
        changed = found.values.erase(folded) == 1;
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LStatus regDeleteTree(HKey key, const char* subKey) {
    t_lastError.clear();
    OpenKey handle;
    if (const LStatus status = handleWithRight(key, DELETE, handle); status != ERROR_SUCCESS) {
        return status;
    }
    std::vector<std::string> parts;
    if (const LStatus status = splitPath(subKey, parts); status != ERROR_SUCCESS) {
        return status;
    }
    return modifyStore([&](RegistryTree& tree, bool& changed) {
        StoredKey* parent = findKey(tree, handle.root, handle.path);
        if (parent == nullptr) {
            return ERROR_KEY_DELETED;
        }
        StoredKey* target = parent;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            parent = target;
            target = target->findSubkey(parts[i]);
            if (target == nullptr) {
                return ERROR_FILE_NOT_FOUND;
            }
        }
        if (!g_registeringTool.load() && target->containsSystemKey()) {
            return ERROR_ACCESS_DENIED;
        }
        if (parts.empty()) {
            changed = !target->values.empty() || !target->subkeys.empty();
            target->values.clear();
            target->clearSubkeys();
        } else {
            changed = parent->removeSubkey(parts.back());
        }
        return ERROR_SUCCESS;
    });
}

LStatus regGetString(HKey key, std::string_view subKey, std::string_view valueName,
                     std::string* text, std::uint32_t* type) {
    if (text == nullptr || subKey.find('\0') != std::string_view::npos ||
        valueName.find('\0') != std::string_view::npos) {
        return ERROR_INVALID_PARAMETER;
    }
    HKey opened = 0;
    LStatus status = regOpenKeyEx(key, std::string(subKey).c_str(), 0, KEY_READ, &opened);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::string name(valueName);
    std::vector<std::uint8_t> buffer(256);
    std::uint32_t valueType = REG_NONE;
    std::uint32_t size = 0;
    // The value may grow between two reads; ask again with the size now needed.
    for (int attempt = 0; attempt < 4; ++attempt) {
        size = static_cast<std::uint32_t>(buffer.size());
        status = regQueryValueEx(opened, name.c_str(), nullptr, &valueType, buffer.data(), &size);
        if (status != ERROR_MORE_DATA) {
            break;
        }
        buffer.resize(size);
    }
    regCloseKey(opened);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (type != nullptr) {
        *type = valueType;
    }
    if (!isStringType(valueType)) {
        return ERROR_UNSUPPORTED_TYPE;
    }
    text->assign(reinterpret_cast<const char*>(buffer.data()), size > 0 ? size - 1 : 0);
    return ERROR_SUCCESS;
}

LStatus regSetString(HKey key, std::string_view subKey, std::string_view valueName,
                     std::string_view text, std::uint32_t type) {
    if (!isStringType(type) || subKey.find('\0') != std::string_view::npos ||
        valueName.find('\0') != std::string_view::npos) {
        return ERROR_INVALID_PARAMETER;
    }
    HKey opened = 0;
    LStatus status =
        regCreateKeyEx(key, std::string(subKey).c_str(), 0, KEY_SET_VALUE, &opened, nullptr);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = regSetValueEx(opened, std::string(valueName).c_str(), type,
                           reinterpret_cast<const std::uint8_t*>(text.data()),
                           static_cast<std::uint32_t>(text.size()));
    regCloseKey(opened);
    return status;
}

void setRegisteringTool(bool on) {
    g_registeringTool.store(on);
}

bool isRegisteringTool() {
    return g_registeringTool.load();
}

std::string registryFilePath() {
    if (const char* explicitPath = std::getenv("KAVENTO_REGISTRY");
        explicitPath != nullptr && *explicitPath != '\0') {
        return explicitPath;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return std::string(data) + "/kavento/registry";
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
        home = env;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
        home = entry->pw_dir;
    }
    return home + "/.local/share/kavento/registry";
}

LStatus regCheckStore(std::string* problem) {
    RegistryTree tree;
    StoreFile file;
    std::string description;
    const LStatus status = loadStoreFile(registryFilePath(), tree, file, description);
    if (problem != nullptr) {
        *problem = description;
    }
    return status;
}

LStatus regBeginTransaction() {
    t_lastError.clear();
    return beginTransaction();
}

LStatus regCommitTransaction() {
    t_lastError.clear();
    return commitTransaction();
}

void regRollbackTransaction() {
    rollbackTransaction();
}

std::string regLastErrorText() {
    return t_lastError;
}

} // namespace kavento::registry
