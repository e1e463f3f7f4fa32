// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files of a transit feed: a zip archive, a folder, or (for tests and fuzzing) files held in
// memory.

#include "data/csv_reader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kavento::data {

class FeedSource {
public:
    virtual ~FeedSource() = default;
    // The named file (e.g. "stops.txt"), null when the feed has none. A file that is there but
    // cannot be opened is reported through `error`.
    virtual std::unique_ptr<ByteSource> open(std::string_view name, std::string& error) = 0;
    // The file's size in bytes once read, when known.
    virtual std::optional<std::uint64_t> size(std::string_view name) = 0;
};

// Opens the feed at `path`: a folder, or a zip archive (its files may sit in one folder inside
// it). Null, with `error` set, when it is neither or cannot be read.
std::unique_ptr<FeedSource> openFeed(const std::string& path, std::string& error);

class MemoryFeed final : public FeedSource {
public:
    explicit MemoryFeed(std::map<std::string, std::string, std::less<>> files)
        : files_(std::move(files)) {}
    std::unique_ptr<ByteSource> open(std::string_view name, std::string& error) override;
    std::optional<std::uint64_t> size(std::string_view name) override;

private:
    std::map<std::string, std::string, std::less<>> files_;
};

} // namespace kavento::data
