#include "platform/registry/registry.h"

#include "platform/registry/registry_file.h"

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

constexpr std::size_t kMaxKeyNameLength = 255;
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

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

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long mtimeSec = 0;
    long mtimeNsec = 0;
    long ctimeSec = 0;
    long ctimeNsec = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& st) {
    return {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// The last parsed state of the file, reused while the file is unchanged.
struct Snapshot {
    std::string path;
    bool valid = false;
    bool exists = false;
    FileIdentity identity;
    std::shared_ptr<const RegistryTree> tree;
    std::string problem; // non-empty: the file is damaged or unreadable
};

std::mutex g_cacheMutex;
Snapshot g_cache;

std::string errnoText(int error) {
    return std::strerror(error);
}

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

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool makeFolders(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent)) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Reads the whole file. ERROR_FILE_NOT_FOUND when it does not exist.
LStatus readWholeFile(const std::string& path, std::string& text, FileIdentity* identity,
                      mode_t* mode, std::string& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return ERROR_FILE_NOT_FOUND;
        }
        problem = "cannot read registry file " + path + ": " + errnoText(errno);
        return ERROR_CANTREAD;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = "registry file " + path + " is not a regular file";
        return ERROR_CANTREAD;
    }
    if (st.st_size > kMaxFileSize) {
        ::close(fd);
        problem = "registry file " + path + " is damaged: it is implausibly large";
        return ERROR_BADDB;
    }
    if (identity != nullptr) {
        *identity = identityOf(st);
    }
    if (mode != nullptr) {
        *mode = st.st_mode & 07777;
    }
    text.clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = "cannot read registry file " + path + ": " + errnoText(errno);
            ::close(fd);
            return ERROR_CANTREAD;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ERROR_SUCCESS;
}

LStatus parseFile(const std::string& path, const std::string& text, RegistryTree& tree,
                  std::string& problem) {
    if (auto bad = parseRegistryText(text, tree)) {
        problem = "registry file " + path + " is damaged at line " + std::to_string(bad->line) +
                  ": " + bad->reason + "; it is left as it is until repaired or removed";
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

// The registry as it is now, for reading. A damaged or unreadable file reads as empty and
// leaves its description in problem.
std::shared_ptr<const RegistryTree> currentTree(std::string* problem = nullptr) {
    const std::string path = registryFilePath();
    std::lock_guard lock(g_cacheMutex);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (g_cache.valid && g_cache.path == path && g_cache.exists == exists &&
        (!exists || g_cache.identity == identityOf(st))) {
        if (problem != nullptr) {
            *problem = g_cache.problem;
        }
        return g_cache.tree;
    }
    Snapshot fresh;
    fresh.path = path;
    fresh.valid = true;
    auto tree = std::make_shared<RegistryTree>();
    std::string text;
    const LStatus status = readWholeFile(path, text, &fresh.identity, nullptr, fresh.problem);
    fresh.exists = status != ERROR_FILE_NOT_FOUND;
    if (status == ERROR_SUCCESS) {
        parseFile(path, text, *tree, fresh.problem);
    } else if (status == ERROR_CANTREAD) {
        fresh.valid = false; // may be passing; try again next time
    }
    fresh.tree = std::move(tree);
    g_cache = std::move(fresh);
    if (problem != nullptr) {
        *problem = g_cache.problem;
    }
    return g_cache.tree;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

LStatus failWrite(const std::string& text, LStatus status = ERROR_CANTWRITE) {
    t_lastError = text;
    return status;
}

LStatus writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return ERROR_CANTWRITE;
        }
        done += static_cast<std::size_t>(n);
    }
    return ERROR_SUCCESS;
}

// Runs change on the registry as it is on disk, under the exclusive lock, and writes the
// result back atomically when change reports a change. change returns a status; nothing is
// written unless it is ERROR_SUCCESS.
template <class Change>
LStatus modifyStore(Change&& change) {
    const std::string path = registryFilePath();
    const std::string folder = folderOf(path);
    if (!makeFolders(folder)) {
        return failWrite("cannot create the folder of registry file " + path + ": " +
                         errnoText(errno));
    }
    const FileDescriptor lockFile(
        ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lockFile.get() < 0) {
        return failWrite("cannot open the lock file of registry file " + path + ": " +
                         errnoText(errno));
    }
    while (::flock(lockFile.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return failWrite("cannot lock registry file " + path + ": " + errnoText(errno));
        }
    }
    std::string text;
    std::string problem;
    mode_t mode = 0600;
    RegistryTree tree;
    LStatus status = readWholeFile(path, text, nullptr, &mode, problem);
    if (status == ERROR_SUCCESS) {
        status = parseFile(path, text, tree, problem);
    } else if (status == ERROR_FILE_NOT_FOUND) {
        status = ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS) {
        return failWrite(problem, status);
    }
    bool changed = false;
    status = change(tree, changed);
    if (status != ERROR_SUCCESS || !changed) {
        return status;
    }
    text = formatRegistryText(tree);
    const std::size_t slash = path.rfind('/');
    std::string temporary =
        folder + "/." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".XXXXXX";
    const FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0) {
        return failWrite("cannot write registry file " + path + ": " + errnoText(errno));
    }
    if (writeAll(out.get(), text) != ERROR_SUCCESS || ::fchmod(out.get(), mode) != 0 ||
        ::fsync(out.get()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failWrite("cannot write registry file " + path + ": " + errnoText(error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failWrite("cannot replace registry file " + path + ": " + errnoText(error));
    }
    // Make the rename itself durable.
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return ERROR_SUCCESS;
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
    std::string problem;
    const auto tree = currentTree(&problem);
    const StoredKey* found = findKey(*tree, base.root, base.path, parts);
    if (found == nullptr) {
        if (!problem.empty()) {
            t_lastError = problem;
        }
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
    const auto tree = currentTree();
    const StoredKey* found = findKey(*tree, handle.root, handle.path);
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
    const auto tree = currentTree();
    const StoredKey* found = findKey(*tree, handle.root, handle.path);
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
        for (const std::string& name : parts) {
            if (StoredKey* next = current->findSubkey(name)) {
                current = next;
                continue;
            }
            if ((base.access & KEY_CREATE_SUB_KEY) == 0 || !mayChange(*current)) {
                return ERROR_ACCESS_DENIED;
            }
            current = &current->subkey(name);
            current->system = tool && base.root == 0;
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
            target->subkeys.clear();
        } else {
            parent->subkeys.erase(foldName(parts.back()));
            changed = true;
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
    const std::string path = registryFilePath();
    std::string text;
    std::string description;
    LStatus status = readWholeFile(path, text, nullptr, nullptr, description);
    if (status == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (status == ERROR_SUCCESS) {
        RegistryTree tree;
        status = parseFile(path, text, tree, description);
    }
    if (problem != nullptr) {
        *problem = description;
    }
    return status;
}

std::string regLastErrorText() {
    return t_lastError;
}

} // namespace kavento::registry
