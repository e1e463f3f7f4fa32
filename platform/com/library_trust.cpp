// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/library_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

namespace kavento::com {

namespace {

// The most symbolic links followed for one path. A link that names itself would otherwise
// re-append its own target without end.
constexpr int kMaxLinks = 40;

// Gives the permission bits as four octal digits; masking with 07777 drops the file-type bits, so
// a folder of mode 040755 gives "0755".
std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why `what` at `path` cannot be trusted, or empty.
std::string ownershipProblem(const std::string& path, const struct stat& st, const char* what) {
    // The owner must be the effective user or root (uid 0). Any other owner fails, however strict
    // the permission bits are.
    const uid_t user = ::geteuid();
    if (st.st_uid != user && st.st_uid != 0)
        return "the " + std::string(what) + " \"" + path + "\" belongs to another user (uid " +
               std::to_string(st.st_uid) + ")";
    const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // Group or other write access is tolerated only on a folder with the sticky bit. A folder with
    // mode 01777 passes, while 0777 fails, and a group-writable file always fails.
    const bool stickyFolder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
    if (othersMayWrite && !stickyFolder)
        return "the " + std::string(what) + " \"" + path + "\" may be written by others (mode " +
               modeText(st.st_mode) + ")";
    return {};
}

// Splits `path` on '/' and drops empty pieces, so "/a//b/" yields "a" and "b". With atFront the
// pieces go before the pending parts, so a link's target takes the link's place and the rest of
// the path follows it.
void appendParts(std::deque<std::string>& parts, std::string_view path, bool atFront) {
    std::vector<std::string> found;
    std::size_t from = 0;
    // The `<=` makes the loop take the piece after the last slash; `from` then passes the end and
    // the loop stops.
    while (from <= path.size()) {
        std::size_t next = path.find('/', from);
        if (next == std::string_view::npos)
            next = path.size();
        if (next > from)
            found.emplace_back(path.substr(from, next - from));
        from = next + 1;
    }
    if (atFront)
        parts.insert(parts.begin(), found.begin(), found.end());
    else
        parts.insert(parts.end(), found.begin(), found.end());
}

} // namespace

platform::Result checkLibraryTrust(const std::string& path) {
    // Relative paths are refused because the walk starts at "/".
    if (path.empty() || path.front() != '/')
        return platform::failure("\"" + path + "\" is not an absolute path");
    // Resolves the path part by part as the kernel does, checking each folder it passes.
    std::deque<std::string> parts;
    appendParts(parts, path, false);
    std::string current = "/";
    struct stat st {};
    // Root is checked like any folder. Every later step relies on its parent having passed.
    if (::stat("/", &st) != 0)
        return platform::failure("the root folder cannot be examined");
    if (std::string problem = ownershipProblem("/", st, "folder"); !problem.empty())
        return platform::failure(problem);
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            // ".." trims the last component of `current` as text. `current` only ever holds "/" or
            // folders that passed, so the parent needs no second check. At "/", rfind gives 0 and
            // the result stays "/".
            const std::size_t slash = current.rfind('/');
            current = slash == 0 ? "/" : current.substr(0, slash); // a folder checked already
            continue;
        }
        const std::string next = current == "/" ? "/" + part : current + "/" + part;
        // lstat rather than stat, so that a link is seen as a link and its target is walked part
        // by part.
        if (::lstat(next.c_str(), &st) != 0)
            return platform::failure("\"" + next +
                                     "\" cannot be examined: " + std::strerror(errno));
        if (S_ISLNK(st.st_mode)) {
            // The link lies in a folder checked already; what it names is checked in turn.
            if (++links > kMaxLinks)
                return platform::failure("\"" + path + "\" passes through too many symbolic links");
            // The buffer is the link's reported size plus one, or 256 when that size is zero. A
            // result that fills the buffer may be truncated, so it is refused.
            std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) +
                                     1);
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
                return platform::failure("the symbolic link \"" + next + "\" cannot be read");
            const std::string_view to(target.data(), static_cast<std::size_t>(n));
            // An absolute target restarts at "/". A relative target resolves against the folder
            // holding the link, which `current` still is.
            if (to.front() == '/')
                current = "/";
            appendParts(parts, to, true);
            continue;
        }
        // Link targets are pushed onto the front, so "last" means the last part once every link
        // has been expanded. That part must be a regular file, and every earlier part must be a
        // folder.
        const bool last = parts.empty();
        if (!last && !S_ISDIR(st.st_mode))
            return platform::failure("\"" + next + "\" is not a folder");
        if (last && !S_ISREG(st.st_mode))
            return platform::failure("\"" + next + "\" is not a regular file");
        if (std::string problem = ownershipProblem(next, st, last ? "file" : "folder");
            !problem.empty())
            return platform::failure(problem);
        // Only a part that passed every check becomes the folder the next part is resolved in.
        current = next;
    }
    return platform::success();
}

} // namespace kavento::com
