// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dde/dde.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kavento::dde {

namespace {

using FolderResult = platform::BasicResult<FolderStatus>;

FolderResult folderFound(std::string path) {
    return FolderResult{FolderStatus::Ok, std::move(path), {}};
}

FolderResult folderMissing() {
    return FolderResult{FolderStatus::Missing, {}, {}};
}

FolderResult folderFailure(std::string detail) {
    return FolderResult{FolderStatus::Failed, {}, std::move(detail)};
}

// This user's cache folder, where the link to the fallback folder lives; empty when unknown.
std::string cacheFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        return cache;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home) + "/.cache";
    }
    return {};
}

// The link to the fallback folder: one per machine, since a home folder may be shared between
// machines that each have their own /tmp.
std::string fallbackLinkPath() {
    const std::string cache = cacheFolder();
    if (cache.empty()) {
        return {};
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        std::strcpy(host, "localhost");
    }
    std::string name = "dde-";
    for (const char* c = host; *c != '\0'; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                           (*c >= '0' && *c <= '9') || *c == '-' || *c == '.';
        name += plain ? *c : '_';
    }
    return cache + "/kavento/" + name;
}

std::string readLink(const std::string& path) {
    std::vector<char> target(4096);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        return {};
    }
    return std::string(target.data(), static_cast<std::size_t>(n));
}

// Why `path` is no folder private to this user, or empty when it is. Anyone who could enter the
// folder could pose as a service.
std::string privacyProblem(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? std::string("missing") : std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        return "it must be a folder of this user that no one else may use (mode 0700)";
    }
    return {};
}

bool makeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// Without XDG_RUNTIME_DIR: a folder in /tmp under a name no one can guess, so no other user can
// make it first, found through a link in this user's cache folder. A link that no longer leads
// to a private folder of ours (say /tmp was cleaned) is replaced, under a lock so that two
// processes starting together agree on one folder.
FolderResult fallbackFolder(bool create) {
    const std::string link = fallbackLinkPath();
    if (link.empty()) {
        return folderFailure("cannot place the DDE folder: neither XDG_RUNTIME_DIR, "
                             "XDG_CACHE_HOME nor HOME is set");
    }
    if (!create) {
        const std::string target = readLink(link);
        if (target.empty()) {
            return folderMissing(); // nobody made one yet
        }
        if (const std::string problem = privacyProblem(target); !problem.empty()) {
            return problem == "missing"
                       ? folderMissing()
                       : folderFailure("refusing the DDE folder " + target + ": " + problem);
        }
        return folderFound(target);
    }
    const std::string folder = link.substr(0, link.rfind('/'));
    if (!makeFolders(folder)) {
        return folderFailure("cannot create " + folder + ": " + std::strerror(errno));
    }
    const int lock =
        ::open((link + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        FolderResult failed =
            folderFailure("cannot lock " + link + ".lock: " + std::strerror(errno));
        if (lock >= 0) {
            ::close(lock);
        }
        return failed;
    }
    FolderResult result;
    std::string target = readLink(link);
    if (!target.empty() && target.front() == '/' && privacyProblem(target).empty()) {
        result = folderFound(target);
    } else {
        std::string made = "/tmp/kavento-dde-" + std::to_string(::geteuid()) + "-XXXXXX";
        struct stat st {};
        if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            result = folderFailure("cannot use " + link +
                                   " as the link to the DDE folder: it is no link");
        } else if (::mkdtemp(made.data()) == nullptr) {
            result = folderFailure("cannot create a DDE folder in /tmp: " +
                                   std::string(std::strerror(errno)));
        } else if ((::unlink(link.c_str()) != 0 && errno != ENOENT) ||
                   ::symlink(made.c_str(), link.c_str()) != 0) {
            result = folderFailure("cannot link " + link +
                                   " to the DDE folder: " + std::strerror(errno));
            ::rmdir(made.c_str());
        } else {
            result = folderFound(made);
        }
    }
    ::close(lock);
    return result;
}

} // namespace

std::string folderPath() {
    if (const char* dir = std::getenv("KAVENTO_DDE_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/kavento-dde";
    }
    const std::string link = fallbackLinkPath();
    const std::string target = link.empty() ? std::string() : readLink(link);
    return target.empty() ? link : target;
}

platform::BasicResult<FolderStatus> privateFolder(bool create) {
    const char* dir = std::getenv("KAVENTO_DDE_DIR");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((dir == nullptr || *dir == '\0') && (runtime == nullptr || runtime[0] != '/')) {
        return fallbackFolder(create);
    }
    std::string path = folderPath();
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return folderFailure("cannot create the DDE folder " + path + ": " + std::strerror(errno));
    }
    const std::string problem = privacyProblem(path);
    if (problem == "missing") {
        return folderMissing();
    }
    if (!problem.empty()) {
        return folderFailure("refusing the DDE folder " + path + ": " + problem);
    }
    return folderFound(path);
}

} // namespace kavento::dde
