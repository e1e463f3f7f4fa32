// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A streaming reader of RFC 4180 CSV in UTF-8, as transit feeds write it: a byte-order mark at the
// start is skipped; quoted fields may hold commas, quotes (doubled) and line breaks; records end
// in LF, CRLF or CR; blanks (spaces and tabs) around a field are not part of it; blank lines are
// skipped. Only one record is held at a time, so a file of any length reads in bounded memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::data {

// Where the bytes of one file come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `buffer`: the count read, 0 at the end, -1 on a read error
    // (errorText() then says why).
    virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;
    virtual std::string errorText() const { return "read error"; }
};

// The bytes of a string, for tests and fuzzing.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes)
        : bytes_(bytes) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override;

private:
    std::string_view bytes_;
};

struct CsvError {
    std::uint64_t line = 0; // counted from 1
    std::string what;
};

class CsvReader {
public:
    // A field longer than this is refused as malformed rather than held in memory.
    static constexpr std::size_t kMaxRecordBytes = std::size_t{4} << 20;

    explicit CsvReader(ByteSource& source, std::size_t bufferSize = std::size_t{1} << 20);

    // Reads the next record; false at the end of the input or on an error.
    bool next();
    std::size_t fieldCount() const { return fields_.size(); }
    // Field i of the current record, blanks around it removed; empty past the last field.
    std::string_view field(std::size_t i) const {
        return i < fields_.size() ? fields_[i] : std::string_view();
    }
    // The line on which the current record starts.
    std::uint64_t line() const { return recordLine_; }
    const std::optional<CsvError>& error() const { return error_; }
    // Bytes taken from the source so far.
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    enum class Scan { record, needMore, failed };
    Scan scanRecord();
    bool fill();
    bool fail(std::uint64_t line, std::string what);

    ByteSource& source_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0; // first byte not yet consumed
    std::size_t end_ = 0;   // end of the bytes read
    bool atEnd_ = false;
    bool started_ = false;
    std::uint64_t nextLine_ = 1;
    std::uint64_t recordLine_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::vector<std::string_view> fields_;
    std::optional<CsvError> error_;
};

} // namespace kavento::data
