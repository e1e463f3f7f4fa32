// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A registry file on disk: finding the file a path stands for, reading it without surprises,
// replacing it atomically, and the lock that serialises its writers. Nothing here assumes the
// file is the user's own: a read-only file installed elsewhere is read the same way.

#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"
#include "platform/result.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace kavento::registry {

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

FileIdentity identityOf(const struct stat& st);

// What was found at a registry path.
struct StoreFile {
    std::string resolved; // the file itself: the path with its symbolic links followed
    bool exists = false;
    FileIdentity identity;
    mode_t mode = 0600; // permission bits; those of a new file when it does not exist
    uid_t owner = 0;
    gid_t group = 0;
    std::string text;
};

// How a step on a registry file ended: a registry status (the one the registry's call then
// returns), and the problem, which becomes the call's last error text.
using StoreResult = platform::BasicResult<LStatus>;

// Follows the symbolic links at `path` (the last part; the folders above are the kernel's
// business) to the file they name (text), which need not exist. ERROR_CANTREAD for a loop or an
// unreadable link.
StoreResult resolveStorePath(const std::string& path);

// Reads the file at `path` (links followed). Only a regular file is opened, so a FIFO or a
// device there cannot hang or disturb the reader. ERROR_FILE_NOT_FOUND when there is none,
// ERROR_CANTREAD when it cannot be read or is no regular file, ERROR_BADDB when it is over
// kMaxFileSize; the detail then names the file.
StoreResult readStoreFile(const std::string& path, StoreFile& file);

// readStoreFile, then parses. A missing file is an empty tree (ERROR_SUCCESS, file.exists
// false). ERROR_BADDB for a damaged file, its line named in the detail.
StoreResult loadStoreFile(const std::string& path, RegistryTree& tree, StoreFile& file);

// Whether this process may rewrite the file, judged by its mode alone (the rename that replaces
// it would not ask): the owner's write bit for its owner, any write bit for root, else the
// group's or others' bit as the kernel would choose it.
bool writableByMode(const StoreFile& file);

// Replaces file.resolved with `text` through a temporary file in its folder, keeping its mode.
// Refuses a file that writableByMode says is read-only. ERROR_CANTWRITE, with the reason.
StoreResult replaceStoreFile(const StoreFile& file, const std::string& text);

// Creates the missing folders of `folder` (mode 0700). False with errno set on failure.
bool makeFolders(const std::string& folder);

std::string folderOf(const std::string& path);

// The exclusive lock of a registry file, held while it lives (a file beside it, ".lock").
class StoreLock {
public:
    StoreLock() = default;
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    StoreResult acquire(const std::string& resolved);
    void release();

private:
    int fd_ = -1;
};

} // namespace kavento::registry
