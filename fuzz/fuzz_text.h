// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the fuzz targets.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace kavento::fuzz {

// Fuzz input as UTF-16 text: valid UTF-8 sequences become their characters (so dictionaries can
// be written in UTF-8) and every other byte B the lone surrogate 0xDC00 + B, so that every code
// unit the engine may meet, lone surrogates included, can be reached.
inline std::u16string fuzzText(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const text::Utf8Piece piece = text::readUtf8(bytes, i);
        if (piece.valid) {
            text::appendUtf16(out, piece.code);
            i += piece.length;
        } else {
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
            ++i;
        }
    }
    return out;
}

// The input's lines (split at '\n'), at most `limit` of them.
inline std::vector<std::string_view> fuzzLines(std::string_view input, std::size_t limit) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= input.size() && lines.size() < limit) {
        const std::size_t end = input.find('\n', start);
        lines.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// A feed's files from one fuzz input: stops.txt, routes.txt, trips.txt, stop_times.txt,
// agency.txt and transfers.txt in turn, each ended by a NUL byte; files past the input's end are
// missing. What follows the last file is left in `input`.
inline std::map<std::string, std::string, std::less<>> feedFiles(std::string_view& input) {
    static constexpr const char* kFiles[] = {"stops.txt",      "routes.txt", "trips.txt",
                                             "stop_times.txt", "agency.txt", "transfers.txt"};
    std::map<std::string, std::string, std::less<>> files;
    for (const char* name : kFiles) {
        if (input.empty()) {
            break;
        }
        const std::size_t end = input.find('\0');
        files[name] = std::string(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    return files;
}

} // namespace kavento::fuzz

// A property the target checks has failed: stop here, so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (false)
