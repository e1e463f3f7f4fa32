// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The floor of a query: what no way of answering it can save. The network's text is read once,
// in a plain pass (every character of every stop sequence, and of the stop list for the
// completion), and the answer is copied out, row by row or entry by entry, into buffers that
// are kept from one run to the next, as the engine keeps its own.

#include "data/network.h"
#include "query/form_state.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::bench {

// Every character of `text` read once, eight bytes at a time: as fast as a pass can go without
// doing anything with what it reads.
inline std::uint64_t foldText(std::u16string_view text) {
    std::uint64_t fold = 0;
    std::size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        fold ^= word;
    }
    for (; i < text.size(); ++i)
        fold ^= text[i];
    return fold;
}

// A plain pass over every stop sequence.
inline std::uint64_t passOverLines(const data::Network& network) {
    std::uint64_t fold = 0;
    for (const std::u16string& stops : network.linestops)
        fold ^= foldText(stops);
    return fold;
}

// A plain pass over every name of the stop list.
inline std::uint64_t passOverStopList(const data::Network& network) {
    std::uint64_t fold = 0;
    for (const std::u16string& name : network.stationlist)
        fold ^= foldText(name);
    return fold;
}

// Copies of texts, kept between runs so that a copy costs what copying the characters costs.
class AnswerCopy {
public:
    void clear() { size_ = 0; }
    void add(std::u16string_view text) {
        if (size_ == texts_.size())
            texts_.emplace_back();
        texts_[size_++].assign(text);
    }
    std::size_t size() const { return size_; }

private:
    std::vector<std::u16string> texts_;
    std::size_t size_ = 0;
};

// The answer of a query that fills View1: each row's two texts.
inline void copyRows(const query::ResultList& rows, AnswerCopy& out) {
    out.clear();
    for (const query::ResultRow& row : rows) {
        out.add(row.text);
        out.add(row.subItem);
    }
}

inline void copyEntries(const query::TextList& entries, AnswerCopy& out) {
    out.clear();
    for (const std::u16string& entry : entries)
        out.add(entry);
}

} // namespace kavento::bench
