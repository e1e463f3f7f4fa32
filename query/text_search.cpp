// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/text_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavento::query {

namespace {

constexpr auto npos = std::u16string_view::npos;

bool sameFrom(const char16_t* at, std::u16string_view needle) {
    return std::u16string_view(at, needle.size()) == needle;
}

#if defined(__SSE2__)
// Of the eight positions from `at`, those where the needle's first unit stands and its last unit
// stands `span` further on, as every other bit of a mask (two bits per 16-bit lane; one kept).
unsigned candidates(const char16_t* at, std::size_t span, __m128i first, __m128i lastUnit) {
    const __m128i atFirst =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const void*>(at)));
    const __m128i atLast =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const void*>(at + span)));
    const __m128i both =
        _mm_and_si128(_mm_cmpeq_epi16(atFirst, first), _mm_cmpeq_epi16(atLast, lastUnit));
    return static_cast<unsigned>(_mm_movemask_epi8(both)) & 0x5555u;
}
#endif

std::size_t findPlain(std::u16string_view haystack, std::u16string_view needle, std::size_t from) {
    const std::size_t last = haystack.size() - needle.size();
    for (std::size_t i = from; i <= last; ++i) {
        if (haystack[i] == needle[0] && sameFrom(haystack.data() + i, needle)) {
            return i;
        }
    }
    return npos;
}

std::size_t findLastPlain(std::u16string_view haystack, std::u16string_view needle,
                          std::size_t upTo) {
    // Candidates at positions upTo, upTo - 1, ..., 0.
    for (std::size_t i = upTo + 1; i-- > 0;) {
        if (haystack[i] == needle[0] && sameFrom(haystack.data() + i, needle)) {
            return i;
        }
    }
    return npos;
}

} // namespace

std::size_t findLastText(std::u16string_view haystack, std::u16string_view needle) {
    if (needle.empty()) {
        return haystack.size();
    }
    if (needle.size() > haystack.size()) {
        return npos;
    }
    // The last position the needle can start at; blocks of eight candidates from there down.
    std::size_t last = haystack.size() - needle.size();
#if defined(__SSE2__)
    const std::size_t span = needle.size() - 1;
    const __m128i first = _mm_set1_epi16(static_cast<short>(needle.front()));
    const __m128i lastUnit = _mm_set1_epi16(static_cast<short>(needle.back()));
    const char16_t* data = haystack.data();
    while (last >= 8) {
        // Candidates last - 7 .. last.
        const std::size_t i = last - 7;
        unsigned mask = candidates(data + i, span, first, lastUnit);
        while (mask != 0) {
            // The highest candidate first.
            const unsigned bit = 31u - static_cast<unsigned>(__builtin_clz(mask));
            const std::size_t at = i + bit / 2;
            if (sameFrom(data + at, needle)) {
                return at;
            }
            mask &= ~(1u << bit);
        }
        last -= 8;
    }
#endif
    return findLastPlain(haystack, needle, last);
}

std::size_t countUnit(std::u16string_view text, char16_t unit) {
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each lane counts its own hits (a hit compares as -1); the lanes are added up before any of
    // them could overflow.
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    while (i + 8 <= text.size()) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 0x7fff && i + 8 <= text.size(); ++round, i += 8) {
            const __m128i block = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(static_cast<const void*>(text.data() + i)));
            lanes = _mm_sub_epi16(lanes, _mm_cmpeq_epi16(block, wanted));
        }
        // Eight 16-bit counts to one: pairs summed into 32-bit lanes, then the four lanes.
        lanes = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(lanes));
    }
#endif
    for (; i < text.size(); ++i) {
        count += text[i] == unit ? 1 : 0;
    }
    return count;
}

std::size_t findText(std::u16string_view haystack, std::u16string_view needle) {
    if (needle.empty()) {
        return 0;
    }
    if (needle.size() > haystack.size()) {
        return npos;
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight positions at a time: a position is a candidate when the needle's first unit stands
    // there and its last unit stands where the needle would end. Only candidates are compared.
    const std::size_t span = needle.size() - 1;
    const __m128i first = _mm_set1_epi16(static_cast<short>(needle.front()));
    const __m128i lastUnit = _mm_set1_epi16(static_cast<short>(needle.back()));
    const char16_t* data = haystack.data();
    for (; i + span + 8 <= haystack.size(); i += 8) {
        unsigned mask = candidates(data + i, span, first, lastUnit);
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
            if (sameFrom(data + at, needle)) {
                return at;
            }
            mask &= mask - 1;
        }
    }
#endif
    return findPlain(haystack, needle, i);
}

} // namespace kavento::query
