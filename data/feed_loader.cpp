// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/feed_loader.h"

#include "data/feed_source.h"
#include "data/network_cache.h"

#include <cerrno>
#include <cstring>

namespace kavento::data {

// Reads the cache first when a cache folder is given; a cache payload that cannot be read or
// decoded falls through to a fresh import. An empty key means the feed could not be opened,
// reported with errno's text.
FeedLoad loadFeed(const std::string& path, const std::string& cacheFolder,
                  const ProgressCallback& progress, double walkMetres) {
    FeedLoad load;
    load.key = feedKey(path);
    if (load.key.empty()) {
        load.error = FeedError{"", 0, "cannot open " + path + ": " + std::strerror(errno)};
        return load;
    }
    load.cacheFolder = cacheFolder;
    const std::string cached =
        cacheFolder.empty() ? std::string() : cacheFilePath(cacheFolder, load.key, "network");
    if (!cached.empty()) {
        if (const auto payload = readCachePayload(cached, "network", load.key)) {
            if (auto network = decodeNetwork(payload->bytes())) {
                // The cache holds the network as imported, so walk reach is added on every load
                // with this run's distance.
                if (walkMetres > 0) {
                    ensureWalkReach(*network, walkMetres);
                }
                load.network = std::move(network);
                load.fromCache = true;
                return load;
            }
        }
    }
    std::string error;
    const std::unique_ptr<FeedSource> feed = openFeed(path, error);
    if (!feed) {
        load.error = FeedError{"", 0, error};
        return load;
    }
    ImportResult imported = importGtfs(*feed, progress);
    load.cancelled = imported.cancelled;
    load.error = std::move(imported.error);
    if (imported.network && !cached.empty()) {
        // A cache that cannot be written costs the next start its speed, nothing else.
        (void)writeCacheFile(cached, "network", load.key, encodeNetwork(*imported.network));
    }
    // Added only after the network was encoded for the cache, so the cache file stays the same
    // whatever walkMetres a run asks for.
    if (imported.network && walkMetres > 0) {
        ensureWalkReach(*imported.network, walkMetres);
    }
    load.network = std::move(imported.network);
    return load;
}

} // namespace kavento::data
