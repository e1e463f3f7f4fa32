// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The network of a feed as the programs open it: from the cache when the cache holds this very
// feed, else imported and then cached. Nothing is cached from a failed or cancelled import.

#include "data/gtfs_import.h"
#include "data/network.h"

#include <optional>
#include <string>

namespace kavento::data {

struct FeedLoad {
    std::optional<Network> network;
    std::optional<FeedError> error;
    bool cancelled = false;
    bool fromCache = false;
    // The feed's cache key, and the folder of the cache (empty: no cache); a program keeps other
    // things of the same feed (its map) under the same key.
    std::string key;
    std::string cacheFolder;
};

// `cacheFolder` empty: neither read nor write a cache. The network comes with the stops within
// reach of each other for walks of up to `walkMetres` (none at 0).
FeedLoad loadFeed(const std::string& path, const std::string& cacheFolder,
                  const ProgressCallback& progress = {}, double walkMetres = kImportedWalkMetres);

} // namespace kavento::data
