// SPDX-License-Identifier: GPL-3.0-or-later
// The feeds' CSV reader. The first byte says how the rest arrives: in pieces of 1 to 64 bytes
// (its low six bits), and (bit 6) whether the source then fails instead of ending. The same bytes
// read whole from memory are the reference: the records, their lines and the error must not
// depend on how the bytes came in, and a failing source must never read as a clean end.

#include "data/csv_reader.h"
#include "fuzz/fuzz_text.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kavento::data::ByteSource;
using kavento::data::CsvReader;

// Hands out at most `piece` bytes a call; at the end, 0 or a read error.
class PieceSource final : public ByteSource {
public:
    PieceSource(std::string_view bytes, std::size_t piece, bool failAtEnd)
        : bytes_(bytes)
        , piece_(piece)
        , failAtEnd_(failAtEnd) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        if (bytes_.empty() && failAtEnd_) {
            return -1;
        }
        const std::size_t n = std::min({size, piece_, bytes_.size()});
        std::memcpy(buffer, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    }
    std::string errorText() const override { return "the source failed"; }

private:
    std::string_view bytes_;
    std::size_t piece_;
    bool failAtEnd_;
};

struct Record {
    std::uint64_t line;
    std::vector<std::string> fields;
    bool operator==(const Record&) const = default;
};

struct Reading {
    std::vector<Record> records;
    std::optional<kavento::data::CsvError> error;
};

Reading readAll(ByteSource& source, std::size_t bufferSize) {
    CsvReader reader(source, bufferSize);
    Reading out;
    std::uint64_t lastLine = 0;
    while (reader.next()) {
        // Records come in order, each with at least one field, all of it valid UTF-8.
        FUZZ_CHECK(reader.fieldCount() >= 1 && reader.line() > lastLine);
        lastLine = reader.line();
        Record record{reader.line(), {}};
        for (std::size_t i = 0; i < reader.fieldCount(); ++i) {
            const std::string_view field = reader.field(i);
            FUZZ_CHECK(kavento::text::isValidUtf8(field));
            record.fields.emplace_back(field);
        }
        FUZZ_CHECK(reader.field(reader.fieldCount()).empty());
        out.records.push_back(std::move(record));
    }
    out.error = reader.error();
    // Once stopped, it stays stopped.
    FUZZ_CHECK(!reader.next());
    if (out.error) {
        FUZZ_CHECK(!out.error->what.empty() && out.error->line >= 1);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = (data[0] & 0x3F) + 1u;
    const bool failAtEnd = (data[0] & 0x40) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    // A buffer that holds the input whole (the reader's default megabyte, cleared for every
    // input, would slow fuzzing thirtyfold).
    kavento::data::MemorySource whole(bytes);
    const Reading reference = readAll(whole, bytes.size() + 1);

    // The smallest buffer, so that records straddle refills and the buffer grows.
    PieceSource pieces(bytes, piece, failAtEnd);
    const Reading pieced = readAll(pieces, 1);
    if (!failAtEnd) {
        FUZZ_CHECK(pieced.records == reference.records);
        FUZZ_CHECK(pieced.error.has_value() == reference.error.has_value());
        if (reference.error) {
            FUZZ_CHECK(pieced.error->line == reference.error->line &&
                       pieced.error->what == reference.error->what);
        }
        return 0;
    }
    // A source that fails: what was read before is what the whole read gave, and the reading
    // ends in an error, never as if the file had ended.
    FUZZ_CHECK(pieced.records.size() <= reference.records.size() &&
               std::equal(pieced.records.begin(), pieced.records.end(), reference.records.begin()));
    FUZZ_CHECK(pieced.error.has_value());
    return 0;
}
