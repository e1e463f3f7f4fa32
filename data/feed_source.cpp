// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/feed_source.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavento::data {

namespace {

std::string systemError(int code) {
    return std::strerror(code);
}

// Reads a file through a descriptor it owns and closes on destruction.
class FileSource final : public ByteSource {
public:
    explicit FileSource(int fd)
        : fd_(fd) {}
    ~FileSource() override { ::close(fd_); }
    // Retries a read interrupted by a signal; any other failure keeps errno for errorText() and
    // returns -1. A short read is returned as it is and the caller reads again.
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        while (true) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0) {
                return n;
            }
            if (errno != EINTR) {
                error_ = errno;
                return -1;
            }
        }
    }
    std::string errorText() const override { return "read error: " + systemError(error_); }

private:
    int fd_;
    int error_ = 0;
};

// A feed whose files are the files of a folder.
class FolderFeed final : public FeedSource {
public:
    explicit FolderFeed(std::string folder)
        : folder_(std::move(folder)) {}

    std::unique_ptr<ByteSource> open(std::string_view name, std::string& error) override {
        const std::string path = folder_ + "/" + std::string(name);
        // O_CLOEXEC keeps the descriptor out of any program this one starts.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // A missing file is no error: null with `error` left empty is how the feed says it has
            // no such file, while any other failure fills `error`.
            if (errno != ENOENT) {
                error = "cannot open " + path + ": " + systemError(errno);
            }
            return nullptr;
        }
        struct stat st {};
        // Only a regular file is read; a folder or device of that name is refused.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            error = path + " is not a file";
            return nullptr;
        }
        return std::make_unique<FileSource>(fd);
    }

    // Looks the name up again by path; a file it cannot stat gives no size, which the importer
    // treats as an unknown size.
    std::optional<std::uint64_t> size(std::string_view name) override {
        struct stat st {};
        if (::stat((folder_ + "/" + std::string(name)).c_str(), &st) != 0) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(st.st_size);
    }

private:
    std::string folder_;
};

// The calls of libzip this file makes, looked up in the library when the first zip is opened:
// a program that never opens one never loads it (nor the compression and crypto libraries it
// pulls in). The types come from the library's own header, so a call that changed shape would
// not compile.
struct ZipCalls {
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_strerror) strerror = nullptr;
    decltype(&::zip_name_locate) nameLocate = nullptr;
    decltype(&::zip_get_num_entries) getNumEntries = nullptr;
    decltype(&::zip_get_name) getName = nullptr;
    decltype(&::zip_stat_index) statIndex = nullptr;
    decltype(&::zip_fopen_index) fopenIndex = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;
    decltype(&::zip_file_get_error) fileGetError = nullptr;
    decltype(&::zip_error_init_with_code) errorInitWithCode = nullptr;
    decltype(&::zip_error_strerror) errorStrerror = nullptr;
    decltype(&::zip_error_fini) errorFini = nullptr;
    // Why the library cannot be used; empty when every call was found.
    std::string problem;
};

// Casts what dlsym found to the exact pointer type of the call; false when the library has no such
// symbol.
template <typename Call>
bool lookUp(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(::dlsym(library, name));
    return call != nullptr;
}

ZipCalls loadZipCalls() {
    ZipCalls calls;
    // Kept loaded for the rest of the run: archives opened later use it again.
    void* library = ::dlopen(KAVENTO_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        calls.problem = "the library " KAVENTO_LIBZIP_SONAME " that reads zip archives cannot be "
                        "loaded (" +
                        std::string(why ? why : "not found") + ")";
        return calls;
    }
    // The && chain stops at the first missing call, so dlerror() then describes that one.
    const bool found =
        lookUp(library, "zip_open", calls.open) && lookUp(library, "zip_discard", calls.discard) &&
        lookUp(library, "zip_strerror", calls.strerror) &&
        lookUp(library, "zip_name_locate", calls.nameLocate) &&
        lookUp(library, "zip_get_num_entries", calls.getNumEntries) &&
        lookUp(library, "zip_get_name", calls.getName) &&
        lookUp(library, "zip_stat_index", calls.statIndex) &&
        lookUp(library, "zip_fopen_index", calls.fopenIndex) &&
        lookUp(library, "zip_fread", calls.fread) && lookUp(library, "zip_fclose", calls.fclose) &&
        lookUp(library, "zip_file_get_error", calls.fileGetError) &&
        lookUp(library, "zip_error_init_with_code", calls.errorInitWithCode) &&
        lookUp(library, "zip_error_strerror", calls.errorStrerror) &&
        lookUp(library, "zip_error_fini", calls.errorFini);
    if (!found) {
        const char* why = ::dlerror();
        // Cleared so no partly filled set survives; a non-empty problem is what tells openFeed not
        // to use the calls.
        calls = ZipCalls{};
        calls.problem = "the library " KAVENTO_LIBZIP_SONAME " that reads zip archives lacks a "
                        "call it needs (" +
                        std::string(why ? why : "unknown") + ")";
    }
    return calls;
}

// Loaded once, by whichever thread opens the first archive.
const ZipCalls& zipCalls() {
    // A function-local static is initialized once even with threads racing; a failed load is kept
    // too, so each later archive gets the same problem without another attempt.
    static const ZipCalls calls = loadZipCalls();
    return calls;
}

// Reads one opened entry of an archive, uncompressed by libzip, and closes it on destruction; made
// only after the calls loaded.
class ZipEntrySource final : public ByteSource {
public:
    explicit ZipEntrySource(zip_file_t* file)
        : file_(file) {}
    ~ZipEntrySource() override { zipCalls().fclose(file_); }
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        // A negative count is libzip's failure; its message is kept for errorText().
        const zip_int64_t n = zipCalls().fread(file_, buffer, size);
        if (n < 0) {
            const zip_error_t* e = zipCalls().fileGetError(file_);
            error_ = zipCalls().errorStrerror(const_cast<zip_error_t*>(e));
            return -1;
        }
        return static_cast<std::ptrdiff_t>(n);
    }
    std::string errorText() const override { return "cannot read the archive: " + error_; }

private:
    zip_file_t* file_;
    std::string error_;
};

// Owns the archive; zip_discard closes it without writing anything back, as fits an archive opened
// read-only. Entries are found through locate().
class ZipFeed final : public FeedSource {
public:
    explicit ZipFeed(zip_t* archive)
        : archive_(archive) {}
    ~ZipFeed() override { zipCalls().discard(archive_); }

    // An entry that is not there gives null with `error` left empty, like a missing file in a
    // folder; one that will not open fills `error`.
    std::unique_ptr<ByteSource> open(std::string_view name, std::string& error) override {
        const zip_int64_t index = locate(name);
        if (index < 0) {
            return nullptr;
        }
        zip_file_t* file = zipCalls().fopenIndex(archive_, static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr) {
            error = "cannot open " + std::string(name) +
                    " in the archive: " + zipCalls().strerror(archive_);
            return nullptr;
        }
        return std::make_unique<ZipEntrySource>(file);
    }

    std::optional<std::uint64_t> size(std::string_view name) override {
        const zip_int64_t index = locate(name);
        zip_stat_t st;
        // No size unless the entry is found, stat succeeds and libzip marks the size as valid.
        if (index < 0 ||
            zipCalls().statIndex(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
            (st.valid & ZIP_STAT_SIZE) == 0) {
            return std::nullopt;
        }
        return st.size;
    }

private:
    // The entry of that name at the top or in one folder; the top wins.
    zip_int64_t locate(std::string_view name) const {
        const std::string wanted(name);
        // An exact match at the top is tried first.
        const zip_int64_t top = zipCalls().nameLocate(archive_, wanted.c_str(), 0);
        if (top >= 0) {
            return top;
        }
        // Otherwise every entry is checked for a path whose part after the first slash is the
        // name: "feed/stops.txt" matches "stops.txt" and the first such in archive order wins,
        // while "a/b/stops.txt" leaves "b/stops.txt" and does not match.
        const zip_int64_t count = zipCalls().getNumEntries(archive_, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* entry = zipCalls().getName(archive_, static_cast<zip_uint64_t>(i), 0);
            if (entry == nullptr) {
                continue;
            }
            const std::string_view path(entry);
            const std::size_t slash = path.find('/');
            if (slash != std::string_view::npos && path.substr(slash + 1) == name) {
                return i;
            }
        }
        return -1;
    }

    zip_t* archive_;
};

} // namespace

// The MemorySource views the string held in files_, so the MemoryFeed must outlive any source it
// opens.
std::unique_ptr<ByteSource> MemoryFeed::open(std::string_view name, std::string&) {
    const auto it = files_.find(name);
    if (it == files_.end()) {
        return nullptr;
    }
    return std::make_unique<MemorySource>(it->second);
}

std::optional<std::uint64_t> MemoryFeed::size(std::string_view name) {
    const auto it = files_.find(name);
    if (it == files_.end()) {
        return std::nullopt;
    }
    return it->second.size();
}

// A folder is read as files; any other path is tried as a zip archive, which loads libzip on the
// first such call.
std::unique_ptr<FeedSource> openFeed(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot open " + path + ": " + systemError(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        return std::make_unique<FolderFeed>(path);
    }
    const ZipCalls& zip = zipCalls();
    if (!zip.problem.empty()) {
        error = "cannot open " + path + ": " + zip.problem;
        return nullptr;
    }
    int code = 0;
    // On failure `code` receives libzip's error code, turned into text below through a zip_error_t
    // that is then released.
    zip_t* archive = zip.open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        zip_error_t e;
        zip.errorInitWithCode(&e, code);
        error = path + " is neither a folder nor a readable zip archive (" + zip.errorStrerror(&e) +
                ")";
        zip.errorFini(&e);
        return nullptr;
    }
    return std::make_unique<ZipFeed>(archive);
}

} // namespace kavento::data
