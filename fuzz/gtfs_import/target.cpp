// SPDX-License-Identifier: GPL-3.0-or-later
// The import of a transit feed. The input holds the feed's files one after another, each ended by
// a NUL byte, in this order: stops.txt, routes.txt, trips.txt, stop_times.txt, agency.txt,
// transfers.txt; the files left out are missing from the feed. Whatever the import makes, walks
// and transfer links included, also goes through the network cache's encoding and back.

#include "data/feed_source.h"
#include "data/gtfs_import.h"
#include "data/network_cache.h"
#include "fuzz/fuzz_text.h"
#include "fuzz/network_equal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavento::data;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string, std::less<>> files = kavento::fuzz::feedFiles(input);
    MemoryFeed feed(std::move(files));
    const ImportResult result = importGtfs(feed);
    // A network or a reason, never both or neither.
    FUZZ_CHECK(result.network.has_value() != result.error.has_value() && !result.cancelled);
    if (result.error) {
        FUZZ_CHECK(!result.error->text().empty());
        return 0;
    }
    const Network& network = *result.network;
    FUZZ_CHECK(network.lineCount() >= 1 &&
               network.places.size() == static_cast<std::size_t>(network.lineCount()) + 1);
    const std::optional<Network> cached = decodeNetwork(encodeNetwork(network));
    FUZZ_CHECK(cached.has_value() && kavento::fuzz::sameNetwork(*cached, network));
    return 0;
}
