// SPDX-License-Identifier: GPL-3.0-or-later
// The registry file's reader and writer: whatever the reader takes, the writer writes in a form
// that reads back to the same keys and values, and writes again unchanged.

#include "fuzz/fuzz_text.h"
#include "platform/registry/registry_file.h"

#include <utility>
#include <vector>

namespace {

using kavento::registry::RegistryTree;
using kavento::registry::StoredKey;

// The same keys (spelling, system mark) and values (spelling, type, data), compared without
// recursion.
bool sameKeys(const StoredKey& a, const StoredKey& b) {
    std::vector<std::pair<const StoredKey*, const StoredKey*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [left, right] = pending.back();
        pending.pop_back();
        if (left->name != right->name || left->system != right->system ||
            left->values.size() != right->values.size() ||
            left->subkeys.size() != right->subkeys.size()) {
            return false;
        }
        for (const auto& [folded, value] : left->values) {
            const auto other = right->values.find(folded);
            if (other == right->values.end() || other->second.name != value.name ||
                other->second.type != value.type || other->second.data != value.data) {
                return false;
            }
        }
        for (const auto& [folded, child] : left->subkeys) {
            const auto other = right->subkeys.find(folded);
            if (other == right->subkeys.end()) {
                return false;
            }
            pending.emplace_back(child.get(), other->second.get());
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavento::registry;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegistryTree tree;
    if (parseRegistryText(text, tree)) {
        return 0; // damaged: refused, with its line
    }
    const std::string written = formatRegistryText(tree);
    RegistryTree again;
    FUZZ_CHECK(!parseRegistryText(written, again).has_value());
    for (std::size_t i = 0; i < tree.roots.size(); ++i) {
        FUZZ_CHECK(sameKeys(tree.roots[i], again.roots[i]));
    }
    FUZZ_CHECK(formatRegistryText(again) == written);
    return 0;
}
