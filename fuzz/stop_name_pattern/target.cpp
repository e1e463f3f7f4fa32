// SPDX-License-Identifier: GPL-3.0-or-later
// The completion's wildcard pattern: the box text, a newline, then the name it is matched with.

#include "fuzz/fuzz_text.h"
#include "query/stop_name_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kavento::fuzz::fuzzText;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::u16string text = fuzzText(input.substr(0, split));
    const std::u16string name =
        split == std::string_view::npos ? std::u16string() : fuzzText(input.substr(split + 1));

    kavento::query::StopNamePattern pattern(text);
    const bool matched = pattern.matches(name);
    // Plain text matches the names that contain it.
    if (pattern.isPlainText()) {
        FUZZ_CHECK(matched == (name.find(text) != std::u16string::npos));
    }
    // Every name matches its own text taken as plain characters when it has no wildcards.
    FUZZ_CHECK(!pattern.isPlainText() || pattern.matches(text));
    // A pattern reused for another text and back answers as a fresh one.
    pattern.assign(name);
    pattern.matches(text);
    pattern.assign(text);
    FUZZ_CHECK(pattern.matches(name) == matched);
    return 0;
}
