// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry/registry.h"

#include "platform/registry/registry_file.h"
#include "platform/registry/registry_store.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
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

// When set, system keys may be changed and deleted. Keys and values made under root 0 are then
// marked as system keys.
std::atomic<bool> g_registeringTool{false};
// Each thread has its own text. Most public calls clear it on entry, and regLastErrorText reads
// it.
thread_local std::string t_lastError;

// A handle's target: the root's index (key minus HKEY_CLASSES_ROOT), the key names below it, and
// the rights granted. Only the path is kept, so a key deleted later makes calls through the handle
// fail with ERROR_KEY_DELETED.
struct OpenKey {
    int root = 0;
    std::vector<std::string> path;
    std::uint32_t access = 0;
};

// Guards g_handles and g_nextHandle, which any thread may use.
std::mutex g_handleMutex;
std::unordered_map<HKey, OpenKey> g_handles;
// Handles step by 4 from 0x100 and stay below the range of root handles.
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
Snapshot g_cache;        // of the file changes go to: the user's, or the machine's alone
Snapshot g_machineCache; // of the machine layer beneath the user's file

// The last view of both layers together, reused while neither changed.
struct MergedView {
    std::shared_ptr<const RegistryTree> user;
    std::shared_ptr<const RegistryTree> machine;
    std::shared_ptr<const RegistryTree> merged;
};
MergedView g_merged;

// When set, both reads and changes use the machine file alone, and no layer is merged beneath it.
std::atomic<bool> g_machineOnly{false};

// The roots whose keys the machine layer adds to every user's view.
constexpr int kMachineRoots[] = {0 /* HKEY_CLASSES_ROOT */, 2 /* HKEY_LOCAL_MACHINE */};

// The root handles form one contiguous range of predefined values.
bool isRootHandle(HKey key) {
    return key >= HKEY_CLASSES_ROOT && key <= HKEY_USERS;
}

bool lookupHandle(HKey key, OpenKey& out) {
    if (isRootHandle(key)) {
        // Root handles are never stored and always carry full access. Changes are still limited by
        // mayChange on the keys themselves.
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
    // Skips numbers that are in use, zero, or inside the root range, wrapping back to 0x100 at
    // that range. For example, if 0x100 and 0x104 are taken, the next handle is 0x108.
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
    // The new handle's path is the base path followed by the parts, with the requested rights.
    OpenKey opened{base.root, base.path, access};
    opened.path.insert(opened.path.end(), parts.begin(), parts.end());
    return addHandle(std::move(opened));
}

// The handle behind `key`, for a call that needs `right` on its key.
LStatus handleWithRight(HKey key, std::uint32_t right, OpenKey& handle) {
    if (!lookupHandle(key, handle)) {
        return ERROR_INVALID_HANDLE;
    }
    // A handle without the right gives ERROR_ACCESS_DENIED. An unknown handle gives
    // ERROR_INVALID_HANDLE.
    return (handle.access & right) == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// Splits a '\'-separated path; empty parts (doubled or outer separators) are skipped.
LStatus splitPath(const char* subKey, std::vector<std::string>& parts) {
    // A null subKey gives no parts, so the call refers to the handle's own key.
    if (subKey == nullptr) {
        return ERROR_SUCCESS;
    }
    const std::string_view path(subKey);
    std::size_t from = 0;
    // After the last separator, from becomes size plus 1, which ends the loop. For example,
    // "\A\\B\" gives A and B, and "" gives no parts.
    while (from <= path.size()) {
        std::size_t next = path.find('\\', from);
        if (next == std::string_view::npos) {
            next = path.size();
        }
        if (next > from) {
            if (next - from > kMaxKeyNameLength) {
                // The message shows at most the first 40 bytes of the name.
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
    // Generic bits are removed and replaced by key rights. For example, GENERIC_READ with
    // KEY_SET_VALUE gives KEY_READ with KEY_SET_VALUE.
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
        // MAXIMUM_ALLOWED adapts to the key: all rights where it may be changed, read rights
        // otherwise.
        access |= writeAllowed ? KEY_ALL_ACCESS : KEY_READ;
    }
    return access;
}

bool mayChange(bool system) {
    // Only system keys are protected, and only while the registering tool flag is off.
    return !system || g_registeringTool.load();
}

bool mayChange(const StoredKey& key) {
    return mayChange(key.system);
}

// The rights of a new handle to a key (a system key or not) for the desired `sam`; a handle that
// would change a key this process may not change is refused.
LStatus grantAccess(bool system, std::uint32_t sam, std::uint32_t& access) {
    // Because writeAllowed is passed in, MAXIMUM_ALLOWED on a protected key quietly becomes read
    // access. Write rights asked for explicitly are refused.
    access = mapAccess(sam, mayChange(system));
    if (!mayChange(system) && (access & KEY_WRITE_RIGHTS) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

LStatus grantAccess(const StoredKey& key, std::uint32_t sam, std::uint32_t& access) {
    return grantAccess(key.system, sam, access);
}

// Works on const and mutable trees alike, returning a matching pointer. It walks path and then
// more. With both empty it returns the root key itself.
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

// Adds the keys and values of `from` to `into`; a value `into` already has stays unless
// `fromWins`. A key is a system key when either has it as one. Iterative, as deep as trees go.
void overlayKey(StoredKey& into, const StoredKey& from, bool fromWins) {
    // An explicit stack is used instead of recursion, so a deep tree cannot exhaust the call
    // stack.
    std::vector<std::pair<StoredKey*, const StoredKey*>> pending{{&into, &from}};
    while (!pending.empty()) {
        const auto [target, source] = pending.back();
        pending.pop_back();
        // A key stays a system key once either layer marks it as one.
        target->system = target->system || source->system;
        for (const auto& [folded, value] : source->values) {
            // emplace leaves an existing value alone, so when fromWins is false the value already
            // in into is kept.
            if (fromWins) {
                target->values[folded] = value;
            } else {
                target->values.emplace(folded, value);
            }
        }
        for (const auto& [folded, child] : source->subkeys) {
            // subkey finds the child of that name in the target or makes it, so keys present in
            // only one tree are added.
            pending.emplace_back(&target->subkey(child->name), child.get());
        }
    }
}

// Only roots 0 and 2 count. A machine file with keys only under other roots is treated as adding
// nothing.
bool holdsMachineKeys(const RegistryTree& machine) {
    for (const int root : kMachineRoots) {
        const StoredKey& key = machine.roots[static_cast<std::size_t>(root)];
        if (!key.subkeys.empty() || !key.values.empty()) {
            return true;
        }
    }
    return false;
}

// The user's tree with the machine layer's keys beneath it.
std::shared_ptr<const RegistryTree> mergeLayers(const RegistryTree& user,
                                                const RegistryTree& machine) {
    auto merged = std::make_shared<RegistryTree>();
    // The user's tree is copied first. The machine layer is then added without overwriting, so a
    // value in both keeps the user's data.
    for (std::size_t root = 0; root < merged->roots.size(); ++root) {
        overlayKey(merged->roots[root], user.roots[root], true);
    }
    for (const int root : kMachineRoots) {
        const auto index = static_cast<std::size_t>(root);
        // Only the machine roots take anything from the machine layer; its other roots are
        // ignored.
        overlayKey(merged->roots[index], machine.roots[index], false);
    }
    return merged;
}

// The path of the file that changes go to.
std::string storePath() {
    // In machine-only mode this is the machine file, which may be an empty path when none is
    // installed or named.
    return g_machineOnly.load() ? machineRegistryFilePath() : registryFilePath();
}

const char* const kNoMachineFile =
    "no machine registry file is installed with this program (KAVENTO_MACHINE_REGISTRY can name "
    "one)";

// The parsed file at `path`, from `cache` while the file is unchanged. Called with
// g_cacheMutex held.
ReadView loadSnapshot(Snapshot& cache, const std::string& path) {
    struct stat st {};
    // The file's identity is taken from stat, so an unchanged file is not parsed again. The cache
    // is reused only for the same path, the same existence, and, if the file exists, the same
    // identity.
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (cache.valid && cache.path == path && cache.exists == exists &&
        (!exists || cache.identity == identityOf(st))) {
        return {cache.tree, cache.status, cache.problem};
    }
    Snapshot fresh;
    fresh.path = path;
    fresh.valid = true;
    auto tree = std::make_shared<RegistryTree>();
    StoreFile file;
    StoreResult loaded = loadStoreFile(path, *tree, file);
    fresh.status = loaded.status;
    fresh.problem = std::move(loaded.detail);
    fresh.exists = file.exists;
    fresh.identity = file.identity;
    // Other failures, such as a damaged file, stay cached with their description until the file
    // changes.
    if (fresh.status == ERROR_CANTREAD) {
        fresh.valid = false; // may be passing; try again next time
    }
    fresh.tree = std::move(tree);
    cache = std::move(fresh);
    return {cache.tree, cache.status, cache.problem};
}

// The machine layer beneath the user's file: its tree (null when there is none to add) or the
// reason it cannot be read.
ReadView machineLayer() {
    // No layer is not a failure: the status is success and the tree is null.
    if (g_machineOnly.load()) {
        return {};
    }
    const std::string path = machineRegistryFilePath();
    if (path.empty()) {
        return {};
    }
    std::lock_guard lock(g_cacheMutex);
    ReadView view = loadSnapshot(g_machineCache, path);
    // A machine file that adds nothing gives a null tree, so reads skip the merge.
    if (view.status == ERROR_SUCCESS && !holdsMachineKeys(*view.tree)) {
        view.tree = nullptr;
    }
    return view;
}

// A change of this thread in progress: the file locked and read once, changed in memory by any
// number of calls and written once by the outermost commit.
struct Transaction {
    // depth counts nested begins. changed records whether any call changed the tree.
    int depth = 0;
    bool changed = false;
    bool doomed = false; // an inner level was rolled back
    // Held from begin until the transaction object is destroyed, by commit, rollback, or
    // modifyStore discarding it.
    StoreLock lock;
    StoreFile file;
    std::shared_ptr<RegistryTree> tree;
    std::shared_ptr<const RegistryTree> machine; // the machine layer beneath it, if any
    std::shared_ptr<const RegistryTree> merged;  // both, made when read; dropped on a change
};

thread_local std::unique_ptr<Transaction> t_transaction;

// The registry as this thread sees it now. Without a transaction that is the file, re-read when
// it changed; a damaged or unreadable file gives its status and description.
// The machine layer, when there is one, lies beneath the user's file in what is read.
ReadView currentTree() {
    // Inside a transaction, reads see its own unwritten tree. The merge with the machine layer is
    // made lazily and reused until modifyStore drops it on a change.
    if (t_transaction) {
        Transaction& transaction = *t_transaction;
        if (!transaction.machine) {
            return {transaction.tree, ERROR_SUCCESS, {}};
        }
        if (!transaction.merged) {
            transaction.merged = mergeLayers(*transaction.tree, *transaction.machine);
        }
        return {transaction.merged, ERROR_SUCCESS, {}};
    }
    const ReadView machine = machineLayer();
    // An unreadable machine layer makes every read fail, with an empty tree.
    if (machine.status != ERROR_SUCCESS) {
        return {std::make_shared<RegistryTree>(), machine.status, machine.problem};
    }
    const std::string path = storePath();
    if (path.empty()) {
        return {std::make_shared<RegistryTree>(), ERROR_CANTREAD, kNoMachineFile};
    }
    std::lock_guard lock(g_cacheMutex);
    const ReadView user = loadSnapshot(g_cache, path);
    // A failing user file is reported even when a machine layer exists. With no layer, the user's
    // tree is returned as it is.
    if (user.status != ERROR_SUCCESS || !machine.tree) {
        return user;
    }
    // The merge is cached by the two trees' pointers. A reload of either file makes new trees,
    // which forces a fresh merge.
    if (g_merged.user != user.tree || g_merged.machine != machine.tree) {
        g_merged = {user.tree, machine.tree, mergeLayers(*user.tree, *machine.tree)};
    }
    return {g_merged.merged, ERROR_SUCCESS, {}};
}

LStatus beginTransaction() {
    // A nested begin only deepens the running transaction. Nothing is read again.
    if (t_transaction) {
        ++t_transaction->depth;
        return ERROR_SUCCESS;
    }
    auto transaction = std::make_unique<Transaction>();
    const ReadView machine = machineLayer();
    if (machine.status != ERROR_SUCCESS) {
        t_lastError = machine.problem;
        return machine.status;
    }
    transaction->machine = machine.tree;
    const std::string path = storePath();
    if (path.empty()) {
        t_lastError = kNoMachineFile;
        return ERROR_CANTREAD;
    }
    // The order matters: the path is resolved, its folder made and the file locked, and only then
    // read. What is written later therefore starts from what the lock protected.
    StoreResult step = resolveStorePath(path);
    const std::string resolved = step.text;
    if (step.ok() && !makeFolders(folderOf(resolved))) {
        step = StoreResult{ERROR_CANTWRITE,
                           {},
                           "cannot create the folder of registry file " + path + ": " +
                               std::strerror(errno)};
    }
    if (step.ok()) {
        step = transaction->lock.acquire(resolved);
    }
    if (step.ok()) {
        transaction->tree = std::make_shared<RegistryTree>();
        step = loadStoreFile(path, *transaction->tree, transaction->file);
    }
    // On any failure the new Transaction is discarded and t_transaction stays null.
    if (!step.ok()) {
        t_lastError = step.detail;
        return step.status;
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
    // An inner commit only steps out one level. Nothing is written until the outermost commit.
    if (--t_transaction->depth > 0) {
        return ERROR_SUCCESS;
    }
    // Moved out first, so the thread leaves the transaction whatever the write's outcome.
    const std::unique_ptr<Transaction> done = std::move(t_transaction);
    // After an inner rollback, the outer commit writes none of the changes and reports
    // ERROR_CANTWRITE.
    if (done->doomed) {
        t_lastError = "part of the change to registry file " + done->file.resolved +
                      " was taken back, so none of it was written";
        return ERROR_CANTWRITE;
    }
    // When no call reported a change, nothing is written and the file stays as it was.
    if (!done->changed) {
        return ERROR_SUCCESS;
    }
    const StoreResult written = replaceStoreFile(done->file, formatRegistryText(*done->tree));
    if (!written.ok()) {
        t_lastError = written.detail;
    }
    return written.status;
}

void rollbackTransaction() {
    if (!t_transaction) {
        return;
    }
    // An inner rollback cannot undo the shared tree's changes. It marks the whole transaction
    // doomed instead, and the outer level discards it.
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
    // Inside a transaction, the change goes to the transaction's tree. A change drops the cached
    // merge, so the next read re-merges.
    if (t_transaction) {
        bool changed = false;
        const LStatus status = change(*t_transaction->tree, changed);
        t_transaction->changed = t_transaction->changed || changed;
        if (changed) {
            t_transaction->merged = nullptr;
        }
        return status;
    }
    // Alone, it starts a transaction, which locks and reads the file. If the change fails or
    // reports no change, the transaction is discarded without writing.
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

// The key at `path` below `root` in `tree`, made with its missing parents (as plain keys).
StoredKey& makeKey(RegistryTree& tree, int root, const std::vector<std::string>& path) {
    // subkey makes each missing level as it goes. The new keys are plain, not system keys.
    StoredKey* key = &tree.roots[static_cast<std::size_t>(root)];
    for (const std::string& name : path) {
        key = &key->subkey(name);
    }
    return *key;
}

// Runs change(key, changed) on the key of `handle` in the file changes go to, unless that key
// is gone or this process may not change it. A key only the machine layer holds is copied into
// the user's file first when `copyMachineKey`, else the call fails with `machineOnlyStatus`.
template <class Change>
LStatus modifyKey(const OpenKey& handle, bool copyMachineKey, LStatus machineOnlyStatus,
                  Change&& change) {
    return modifyStore([&](RegistryTree& tree, bool& changed) {
        StoredKey* found = findKey(tree, handle.root, handle.path);
        // A key missing from the user's file may still exist in the machine layer. It is checked
        // there for existence and for protection before any copy is made.
        if (found == nullptr && t_transaction->machine) {
            const StoredKey* below = findKey(*t_transaction->machine, handle.root, handle.path);
            if (below == nullptr) {
                return ERROR_KEY_DELETED;
            }
            if (!mayChange(*below)) {
                return ERROR_ACCESS_DENIED;
            }
            if (!copyMachineKey) {
                return machineOnlyStatus;
            }
            // The copy counts as a change, so the copied key is written even when the change
            // itself alters nothing.
            found = &makeKey(tree, handle.root, handle.path);
            changed = true;
        }
        // Without a machine layer, a key missing from the user's file is reported as deleted.
        if (found == nullptr) {
            return ERROR_KEY_DELETED;
        }
        if (!mayChange(*found)) {
            return ERROR_ACCESS_DENIED;
        }
        bool changedHere = false;
        const LStatus status = change(*found, changedHere);
        changed = changed || changedHere;
        return status;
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
    // The handle is checked before the parameters, so a bad handle with a null result gives
    // ERROR_INVALID_HANDLE.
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
    // The lookup uses the merged view, so keys held only by the machine layer can be opened. The
    // granted rights depend on the found key's system flag.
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
    // Names are matched after foldName. A null name means the value named "".
    const auto it = found->values.find(foldName(valueName == nullptr ? "" : valueName));
    if (it == found->values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const StoredValue& value = it->second;
    // String types report one extra byte for the terminator. For example, a REG_SZ holding "abc"
    // has size 4.
    const std::size_t size = value.data.size() + (isStringType(value.type) ? 1 : 0);
    if (type != nullptr) {
        *type = value.type;
    }
    // With cbData null, only the type is reported.
    if (cbData == nullptr) {
        return ERROR_SUCCESS;
    }
    // A buffer that is too small gets the size it needs and ERROR_MORE_DATA. With data null, only
    // the size is reported.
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

// Counts the merged view's direct subkeys and values. The handle needs KEY_QUERY_VALUE.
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
    // Root handles are never stored, so closing one always succeeds. A second close of the same
    // stored handle gives ERROR_INVALID_HANDLE.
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
    // Read once, so the whole change marks new keys consistently even if the flag is switched
    // meanwhile.
    const bool tool = g_registeringTool.load();
    bool createdAny = false;
    std::uint32_t access = 0;
    const LStatus status = modifyStore([&](RegistryTree& tree, bool& changed) {
        // What exists is judged by the view (the machine layer's keys included); what is made
        // goes to the file changes go to.
        const ReadView view = currentTree();
        const StoredKey* seen = findKey(*view.tree, base.root, base.path);
        // This may be null when the base key exists only in the machine layer.
        StoredKey* current = findKey(tree, base.root, base.path);
        if (seen == nullptr) {
            return ERROR_KEY_DELETED;
        }
        std::size_t existing = 0;
        // Counts how many leading parts already exist. For example, if the base has A but no B,
        // the parts A, B and C give existing 1.
        for (; existing < parts.size(); ++existing) {
            const StoredKey* next = seen->findSubkey(parts[existing]);
            if (next == nullptr) {
                break;
            }
            seen = next;
        }
        // Everything is checked before the first key is made, so a refusal changes nothing.
        if (existing < parts.size()) {
            // Creating needs KEY_CREATE_SUB_KEY on the base handle. The deepest existing key must
            // also be one this process may change.
            if ((base.access & KEY_CREATE_SUB_KEY) == 0 || !mayChange(*seen)) {
                return ERROR_ACCESS_DENIED;
            }
            const std::size_t depth = base.path.size() + parts.size();
            if (depth > kMaxKeyDepth) {
                t_lastError = "the key would lie " + std::to_string(depth) +
                              " levels deep; registry keys lie at most " +
                              std::to_string(kMaxKeyDepth) + " levels below their root";
                return ERROR_INVALID_PARAMETER;
            }
            // The keys only the machine layer holds are copied as plain keys on the way.
            if (current == nullptr) {
                current = &makeKey(tree, base.root, base.path);
            }
            // subkey finds each level or makes it. Only levels from existing onward get the system
            // flag, so keys that already existed keep theirs.
            for (std::size_t i = 0; i < parts.size(); ++i) {
                current = &current->subkey(parts[i]);
                if (i >= existing) {
                    current->system = tool && base.root == 0;
                }
            }
            createdAny = true;
            changed = true;
            // The new handle's rights depend on the key just made.
            return grantAccess(current->system, samDesired, access);
        }
        // When nothing is made, the existing key is opened as regOpenKeyEx would open it.
        return grantAccess(*seen, samDesired, access);
    });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    *result = addHandle(base, parts, access);
    // disposition tells whether any key along the path was made.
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
    // Only the string types, REG_DWORD (exactly 4 bytes) and REG_BINARY are accepted.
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
    // One trailing NUL is dropped, because a query adds it back. For example, "abc" with its
    // terminator, cbData 4, is stored as "abc".
    if (isStringType(type) && !value.data.empty() && value.data.back() == '\0') {
        value.data.pop_back();
    }
    if (value.name.size() > kMaxValueNameLength) {
        t_lastError = "the value name is " + std::to_string(value.name.size()) +
                      " bytes long; a value name has at most " +
                      std::to_string(kMaxValueNameLength);
        return ERROR_INVALID_PARAMETER;
    }
    // The limit is checked after the NUL is removed.
    if (value.data.size() > kMaxValueSize) {
        t_lastError = "the value is " + std::to_string(value.data.size()) +
                      " bytes long; a registry value holds at most " +
                      std::to_string(kMaxValueSize) + " bytes (1 MiB)";
        return ERROR_INVALID_PARAMETER;
    }
    const bool tool = g_registeringTool.load();
    // Setting a value on a key held only by the machine layer first copies that key into the
    // user's file.
    return modifyKey(handle, true, ERROR_SUCCESS, [&](StoredKey& found, bool& changed) {
        // Under the registering tool, a value set on a key below root 0 marks that key as a system
        // key. The root itself is never marked.
        const bool markSystem = tool && handle.root == 0 && !handle.path.empty();
        StoredValue& slot = found.values[foldName(value.name)];
        // Storing the same name, type and data reports no change, so nothing is written.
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
    // A key held only by the machine layer is not copied, and the call reports
    // ERROR_FILE_NOT_FOUND. A value that exists only in the machine layer also gives
    // ERROR_FILE_NOT_FOUND and stays visible.
    return modifyKey(handle, false, ERROR_FILE_NOT_FOUND, [&](StoredKey& found, bool& changed) {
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
        // The lookup runs in the user's file only, so machine-layer keys can never be removed.
        StoredKey* parent = findKey(tree, handle.root, handle.path);
        if (parent == nullptr) {
            // Only what the user's file holds is removed; the machine layer stays.
            const bool machineOnly =
                t_transaction->machine &&
                findKey(*t_transaction->machine, handle.root, handle.path) != nullptr;
            return machineOnly ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        }
        StoredKey* target = parent;
        // parent trails one level behind target, so the last part can be removed from it.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            parent = target;
            target = target->findSubkey(parts[i]);
            if (target == nullptr) {
                return ERROR_FILE_NOT_FOUND;
            }
        }
        // The whole subtree is checked, so one system key anywhere below protects all of it.
        if (!g_registeringTool.load() && target->containsSystemKey()) {
            return ERROR_ACCESS_DENIED;
        }
        // Without a subkey, the handle's key is emptied but kept.
        if (parts.empty()) {
            changed = !target->values.empty() || !target->subkeys.empty();
            target->values.clear();
            target->clearSubkeys();
        } else {
            // Reports a change only when a subkey was actually removed.
            changed = parent->removeSubkey(parts.back());
        }
        return ERROR_SUCCESS;
    });
}

LStatus regGetString(HKey key, std::string_view subKey, std::string_view valueName,
                     std::string* text, std::uint32_t* type) {
    // Embedded NULs are refused, because the names are passed on as C strings and would be cut
    // short.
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
    // Starts with 256 bytes and asks again up to 4 times, each time with the size last reported.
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
    // Closed before the status is checked, so a failed query does not leak the handle.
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
    // The size includes the terminator that the query adds, so one byte is left off.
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
    // Creates the key if needed, asking only for KEY_SET_VALUE.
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

namespace {

// Where this library lies: the installed layout puts the machine file at a fixed place
// relative to it.
std::string installedMachineFile() {
#if defined(KAVENTO_PRIVATE_DIR) && defined(KAVENTO_MACHINE_FILE)
    // Computed once per process. dladdr gives the file that holds this function, and a relative or
    // unknown name gives no path.
    static const std::string path = [] {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<const void*>(&installedMachineFile), &info) == 0 ||
            info.dli_fname == nullptr || info.dli_fname[0] != '/') {
            return std::string();
        }
        const std::string folder = folderOf(info.dli_fname);
        const std::string privateDir = std::string("/") + KAVENTO_PRIVATE_DIR;
        // The library's folder must end in "/" followed by KAVENTO_PRIVATE_DIR. The prefix before
        // that is joined with a relative KAVENTO_MACHINE_FILE, while an absolute one is used as it
        // stands.
        if (folder.size() <= privateDir.size() ||
            folder.compare(folder.size() - privateDir.size(), privateDir.size(), privateDir) != 0) {
            return std::string(); // not installed: a build tree
        }
        const std::string file = KAVENTO_MACHINE_FILE;
        if (!file.empty() && file.front() == '/') {
            return file;
        }
        return folder.substr(0, folder.size() - privateDir.size()) + "/" + file;
    }();
    return path;
#else
    return {};
#endif
}

} // namespace

std::string machineRegistryFilePath() {
    // A set but empty variable gives an empty path, which means no machine layer. KAVENTO_REGISTRY
    // instead ignores an empty value.
    if (const char* explicitPath = std::getenv("KAVENTO_MACHINE_REGISTRY")) {
        return explicitPath;
    }
    return installedMachineFile();
}

void setMachineLayerOnly(bool on) {
    g_machineOnly.store(on);
}

bool isMachineLayerOnly() {
    return g_machineOnly.load();
}

// Tried in order: a non-empty KAVENTO_REGISTRY, an absolute XDG_DATA_HOME, an absolute HOME, then
// the passwd entry. With none of them, the path starts at "/".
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
    // Bypasses the caches: each file is parsed again here.
    std::vector<std::string> paths{storePath()};
    if (paths.front().empty()) {
        if (problem != nullptr) {
            *problem = kNoMachineFile;
        }
        return ERROR_CANTREAD;
    }
    if (!g_machineOnly.load() && !machineRegistryFilePath().empty()) {
        // The machine file is checked first, and the loop stops at the first failure. The status
        // and description are those of the last file loaded.
        paths.insert(paths.begin(), machineRegistryFilePath());
    }
    StoreResult loaded;
    for (const std::string& path : paths) {
        RegistryTree tree;
        StoreFile file;
        loaded = loadStoreFile(path, tree, file);
        if (!loaded.ok()) {
            break;
        }
    }
    if (problem != nullptr) {
        *problem = loaded.detail;
    }
    return loaded.status;
}

LStatus regBeginTransaction() {
    // Clears the thread's last error text before beginning, so regLastErrorText reports only this
    // call's failure.
    t_lastError.clear();
    return beginTransaction();
}

LStatus regCommitTransaction() {
    t_lastError.clear();
    return commitTransaction();
}

void regRollbackTransaction() {
    // Unlike the other calls, this leaves the thread's last error text as it was.
    rollbackTransaction();
}

std::string regLastErrorText() {
    // Returns a copy of this thread's text from the last call that set it.
    return t_lastError;
}

} // namespace kavento::registry
