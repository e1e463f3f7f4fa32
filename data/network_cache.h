// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The cache of imported networks: one file per feed in the user's cache folder, named after the
// feed's key (its path, size and modification time). A file is trusted only when its format
// version, sizes, checksum and key all agree; anything else reads as "not cached".

#include "data/network.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kavento::data {

// $XDG_CACHE_HOME/kavento, or ~/.cache/kavento; empty when neither can be told.
std::string cacheFolder();

// What makes a feed the same feed: its absolute path, and the size and modification time of the
// archive, or of each file of a folder that the import reads. Empty when the feed cannot be
// examined.
std::string feedKey(const std::string& path);

// The file in `folder` that caches `kind` ("network", "map") for the feed with `key`.
std::string cacheFilePath(const std::string& folder, std::string_view key, std::string_view kind);

// Writes `payload` to `path` with its key and checksum, atomically (a temporary file renamed
// over it), creating the folder. False when it could not be written.
bool writeCacheFile(const std::string& path, std::string_view kind, std::string_view key,
                    std::string_view payload);
// A cache file read whole with one read; its payload is used where it stands.
class CachePayload {
public:
    std::string_view bytes() const { return payload_; }

private:
    friend std::optional<CachePayload> readCachePayload(const std::string&, std::string_view,
                                                        std::string_view);
    std::unique_ptr<char[]> bytes_;
    std::string_view payload_;
};

// The payload of a cache file written for this kind and key by this version, or nothing.
std::optional<CachePayload> readCachePayload(const std::string& path, std::string_view kind,
                                             std::string_view key);
// The same payload as a string of its own.
std::optional<std::string> readCacheFile(const std::string& path, std::string_view kind,
                                         std::string_view key);

// The network as cache bytes and back; decoding checks every count against the bytes there are.
std::string encodeNetwork(const Network& network);
std::optional<Network> decodeNetwork(std::string_view bytes);

} // namespace kavento::data
