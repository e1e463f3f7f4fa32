// SPDX-License-Identifier: GPL-3.0-or-later
// The network cache's decoder, given any bytes as a cache file's payload: what it accepts encodes
// back to a payload that decodes to the same network.

#include "data/network_cache.h"
#include "fuzz/fuzz_text.h"
#include "fuzz/network_equal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavento::data;
    const std::optional<Network> decoded =
        decodeNetwork(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!decoded) {
        return 0;
    }
    const std::optional<Network> again = decodeNetwork(encodeNetwork(*decoded));
    FUZZ_CHECK(again.has_value() && kavento::fuzz::sameNetwork(*again, *decoded));
    return 0;
}
