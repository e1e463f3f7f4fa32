// SPDX-License-Identifier: GPL-3.0-or-later
// The UTF-8 codec's reading and writing, busq's display width and the unescaping of its session
// fields.

#include "cli/busq_app.h"
#include "cli/display_width.h"
#include "fuzz/fuzz_text.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavento::cli;
    using namespace kavento::text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string text = utf16FromUtf8(bytes);
    const std::string written = utf8FromUtf16(text);
    // What was read writes back as it came, but for pieces read as U+FFFD; and reads again the
    // same.
    FUZZ_CHECK(written == bytes || text.find(u'\uFFFD') != std::u16string::npos);
    FUZZ_CHECK(utf16FromUtf8(written) == text);

    // Any UTF-16, lone surrogates included, is written as valid UTF-8.
    const std::u16string units = kavento::fuzz::fuzzText(bytes);
    const std::u16string again = utf16FromUtf8(utf8FromUtf16(units));
    std::size_t characters = 0;
    for (std::size_t at = 0; at < units.size(); ++characters) {
        const std::size_t before = at;
        const char32_t c = takeCodePoint(units, at);
        FUZZ_CHECK(at > before && at <= units.size() && c <= 0x10FFFF);
    }
    FUZZ_CHECK(displayWidth(units) <= 2 * characters);
    FUZZ_CHECK(again.size() <= units.size());

    if (const auto field = unescapeField(bytes)) {
        FUZZ_CHECK(field->size() <= bytes.size());
    }
    return 0;
}
