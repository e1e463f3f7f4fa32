// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry/registry_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kavento::registry {

namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMaxLinks = 40;

// Builds a failure with an empty text part and the message a caller shows.
StoreResult storeFailure(LStatus status, std::string problem) {
    return StoreResult{status, {}, std::move(problem)};
}

std::string errnoText(int error) {
    return std::strerror(error);
}

// write may accept only part of the text, so the loop continues until every byte is out. EINTR is
// retried; any other error or a zero-byte write gives ERROR_CANTWRITE.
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

// Owns one descriptor and closes it when it leaves scope, so every early return below releases it.
// A negative value holds nothing.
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

// Counts whole mebibytes, rounded down: kMaxFileSize gives "64 MiB".
std::string sizeText(std::size_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

} // namespace

// Collects the device and inode, which change when the file is replaced, and the size and
// modification and status-change times, which change when it is rewritten.
FileIdentity identityOf(const struct stat& st) {
    return {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".", so the result always names a
// folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool makeFolders(const std::string& folder) {
    // Every prefix ending before a '/', then the folder itself.
    std::vector<std::string> prefixes;
    // Starting at 1 skips a leading '/', so "/x/y/z" yields "/x", then "/x/y", then "/x/y/z"
    // itself.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        prefixes.push_back(folder.substr(0, slash));
    }
    prefixes.push_back(folder);
    for (const std::string& prefix : prefixes) {
        struct stat st {};
        if (::stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        // EEXIST is accepted because another process may create the folder between stat and mkdir.
        // New folders get mode 0700.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

// Follows symbolic links one at a time. The result's text is the first path reached that is not a
// link or does not exist yet.
StoreResult resolveStorePath(const std::string& path) {
    std::string resolved = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return StoreResult{ERROR_SUCCESS, resolved, {}}; // the file, or nothing yet
        }
        if (links == kMaxLinks) {
            return storeFailure(ERROR_CANTREAD,
                                "cannot read registry file " + path + ": too many symbolic links");
        }
        // A link's st_size is the length of its target. One extra byte reveals truncation, and 255
        // is used when the size reports zero.
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(resolved.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            return storeFailure(ERROR_CANTREAD, "cannot read the symbolic link " + resolved +
                                                    " of registry file " + path);
        }
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (next.empty()) {
            return storeFailure(ERROR_CANTREAD, "cannot read the symbolic link " + resolved +
                                                    " of registry file " + path);
        }
        // A relative target is resolved from the link's own folder: a link "/d/reg" pointing to
        // "sub/r" gives "/d/sub/r".
        if (next.front() != '/') {
            next = folderOf(resolved) + "/" + next;
        }
        resolved = std::move(next);
    }
}

StoreResult readStoreFile(const std::string& path, StoreFile& file) {
    // Reset first, so a failure leaves no fields from an earlier read.
    file = StoreFile{};
    StoreResult found = resolveStorePath(path);
    if (!found.ok()) {
        return found;
    }
    file.resolved = std::move(found.text);
    const std::string& resolved = file.resolved;
    struct stat before {};
    if (::lstat(resolved.c_str(), &before) != 0) {
        if (errno == ENOENT) {
            // A missing file gives ERROR_FILE_NOT_FOUND with no message; loadStoreFile treats that
            // as an empty registry.
            return StoreResult{ERROR_FILE_NOT_FOUND, {}, {}};
        }
        return storeFailure(ERROR_CANTREAD,
                            "cannot read registry file " + path + ": " + errnoText(errno));
    }
    // Checked before it is opened: opening a FIFO waits for a writer, a device may act.
    if (!S_ISREG(before.st_mode)) {
        return storeFailure(ERROR_CANTREAD, "registry file " + path + " is not a regular file");
    }
    if (static_cast<std::size_t>(before.st_size) > kMaxFileSize) {
        return storeFailure(ERROR_BADDB,
                            "registry file " + path + " is damaged: it is larger than " +
                                sizeText(kMaxFileSize) + ", more than the registry ever writes");
    }
    // O_NOFOLLOW refuses a link put in place after resolving, and O_NONBLOCK keeps the open from
    // waiting.
    const FileDescriptor fd(
        ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        return storeFailure(error == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_CANTREAD,
                            "cannot read registry file " + path + ": " + errnoText(error));
    }
    struct stat st {};
    // Comparing the device and inode with the lstat result detects a different file put at the
    // path between the two calls.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != before.st_ino ||
        st.st_dev != before.st_dev) {
        return storeFailure(ERROR_CANTREAD,
                            "registry file " + path + " changed while it was opened; try again");
    }
    file.exists = true;
    file.identity = identityOf(st);
    // Keeps the permission bits, setuid, setgid and sticky included; replaceStoreFile gives them
    // to the new file.
    file.mode = st.st_mode & 07777;
    file.owner = st.st_uid;
    file.group = st.st_gid;
    file.text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return storeFailure(ERROR_CANTREAD,
                                "cannot read registry file " + path + ": " + errnoText(errno));
        }
        if (n == 0) {
            break;
        }
        file.text.append(buffer, static_cast<std::size_t>(n));
        // The file can grow after fstat, so the limit is checked again after every chunk.
        if (file.text.size() > kMaxFileSize) { // grew while read
            return storeFailure(
                ERROR_BADDB, "registry file " + path + " is damaged: it is larger than " +
                                 sizeText(kMaxFileSize) + ", more than the registry ever writes");
        }
    }
    return {};
}

StoreResult loadStoreFile(const std::string& path, RegistryTree& tree, StoreFile& file) {
    tree = RegistryTree{};
    StoreResult read = readStoreFile(path, file);
    if (read.status == ERROR_FILE_NOT_FOUND) {
        return {};
    }
    if (!read.ok()) {
        return read;
    }
    if (auto bad = parseRegistryText(file.text, tree)) {
        return storeFailure(ERROR_BADDB, "registry file " + path + " is damaged at line " +
                                             std::to_string(bad->line) + ": " + bad->reason +
                                             "; it is left as it is until repaired or removed");
    }
    return {};
}

// Predicts from the saved mode whether a write would be allowed, so a read-only file is reported
// instead of being replaced. A file that does not exist yet counts as writable.
bool writableByMode(const StoreFile& file) {
    if (!file.exists) {
        return true;
    }
    const uid_t user = ::geteuid();
    if (file.owner == user) {
        return (file.mode & S_IWUSR) != 0;
    }
    // For the superuser, any write bit is enough.
    if (user == 0) {
        return (file.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }
    // Not the owner: the group's bit for a member, else the others' bit; the kernel would let
    // no write through otherwise either.
    const int count = ::getgroups(0, nullptr);
    // getgroups(0, nullptr) returns the number of supplementary groups. If the second call fails,
    // only the effective group is compared.
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0 && ::getgroups(count, groups.data()) < 0) {
        groups.clear();
    }
    bool member = ::getegid() == file.group;
    for (const gid_t group : groups) {
        member = member || group == file.group;
    }
    return (file.mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

StoreResult replaceStoreFile(const StoreFile& file, const std::string& text) {
    const std::string& path = file.resolved;
    if (!writableByMode(file)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(file.mode));
        return storeFailure(ERROR_CANTWRITE, "registry file " + path + " is read-only (mode " +
                                                 mode +
                                                 "); it is left as it is, and nothing was changed");
    }
    if (text.size() > kMaxFileSize) {
        return storeFailure(ERROR_CANTWRITE, "the change would make registry file " + path +
                                                 " larger than " + sizeText(kMaxFileSize) +
                                                 "; nothing was changed");
    }
    // The temporary file lies in the same folder, so rename replaces the file in one step and
    // readers see either the old text or the new.
    const std::string folder = folderOf(path);
    const std::size_t slash = path.rfind('/');
    // For "/d/reg" this gives "/d/.reg.XXXXXX"; mkostemp replaces the X's and creates a new unique
    // file.
    std::string temporary =
        folder + "/." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".XXXXXX";
    const FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0) {
        return storeFailure(ERROR_CANTWRITE,
                            "cannot write registry file " + path + ": " + errnoText(errno));
    }
    // The mode is copied, then fsync runs before rename, so the name never points at unwritten
    // data. On any failure the temporary file is removed and the original is left untouched.
    if (writeAll(out.get(), text) != ERROR_SUCCESS || ::fchmod(out.get(), file.mode) != 0 ||
        ::fsync(out.get()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return storeFailure(ERROR_CANTWRITE,
                            "cannot write registry file " + path + ": " + errnoText(error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return storeFailure(ERROR_CANTWRITE,
                            "cannot replace registry file " + path + ": " + errnoText(error));
    }
    // Make the rename itself durable.
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened is not an error, because the replacement has already
    // happened.
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return {};
}

StoreLock::~StoreLock() {
    release();
}

// fd_ is set to -1 after closing, so a second call does nothing.
void StoreLock::release() {
    if (fd_ >= 0) {
        ::close(fd_); // closing drops the lock
        fd_ = -1;
    }
}

// The lock lives on a separate file because replaceStoreFile puts a new inode at resolved on every
// write. The lock lasts until release or destruction.
StoreResult StoreLock::acquire(const std::string& resolved) {
    release();
    const std::string lockPath = resolved + ".lock";
    // O_NOFOLLOW refuses a lock path that is a link. A missing lock file is created with mode
    // 0600.
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        StoreResult failed =
            storeFailure(ERROR_CANTWRITE, "cannot open the lock file " + lockPath + ": " +
                                              (fd_ < 0 ? errnoText(errno)
                                                       : std::string("it is not a regular file")));
        release();
        return failed;
    }
    // flock with LOCK_EX blocks until no other process holds the lock; an interrupted wait is
    // retried.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            StoreResult failed = storeFailure(
                ERROR_CANTWRITE, "cannot lock registry file " + resolved + ": " + errnoText(errno));
            release();
            return failed;
        }
    }
    return {};
}

} // namespace kavento::registry
