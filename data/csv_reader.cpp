// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/csv_reader.h"

#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kavento::data {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Bytes that end an unquoted field, or start trouble in one.
constexpr std::array<bool, 256> kStops = [] {
    // Indexed by byte value, so the unquoted-field loop tests each byte with one lookup; every
    // other entry, bytes 0x80 and up included, stays false and passes as field text.
    std::array<bool, 256> stops{};
    stops[static_cast<unsigned char>(',')] = true;
    stops[static_cast<unsigned char>('\n')] = true;
    stops[static_cast<unsigned char>('\r')] = true;
    stops[static_cast<unsigned char>('"')] = true;
    return stops;
}();

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One field as scanRecord finds it: its bytes in the buffer, quotes excluded; doubledQuotes marks
// a quoted field whose "" pairs are still to be collapsed.
struct Span {
    std::size_t begin;
    std::size_t end;
    bool doubledQuotes;
};

} // namespace

// Hands out the string front to back; once it is used up every call returns 0, the end of the
// input.
std::ptrdiff_t MemorySource::read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, bytes_.size());
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
}

// At least 64 bytes, so fill() always has room to read; the buffer doubles when a record outgrows
// it.
CsvReader::CsvReader(ByteSource& source, std::size_t bufferSize)
    : source_(source)
    , buffer_(std::max<std::size_t>(bufferSize, 64)) {}

// Keeps the error and empties the fields; next() tests error_ first, so every later call returns
// false.
bool CsvReader::fail(std::uint64_t line, std::string what) {
    error_ = CsvError{line, std::move(what)};
    fields_.clear();
    return false;
}

// Moves the unconsumed bytes to the front and reads once into the free tail, so views into the
// buffer from the previous record hold only until the next call of next().
bool CsvReader::fill() {
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // Grows only when the unfinished record fills the whole buffer, so 64 bytes become 128.
    if (end_ == buffer_.size()) {
        buffer_.resize(buffer_.size() * 2);
    }
    const std::ptrdiff_t n = source_.read(buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
        return fail(nextLine_, source_.errorText());
    }
    if (n == 0) {
        atEnd_ = true;
    }
    end_ += static_cast<std::size_t>(n);
    bytesRead_ += static_cast<std::uint64_t>(n);
    return true;
}

// Returns record with fields_ filled and begin_ past the record, needMore when the record may go
// on past end_, or failed after fail(); lines are counted in `line` and committed to nextLine_
// only on success.
CsvReader::Scan CsvReader::scanRecord() {
    // Finds the whole record first, touching nothing, so that a record cut by the end of the
    // buffer can simply be scanned again once more bytes are in.
    thread_local std::vector<Span> spans;
    // Reused across calls to keep its capacity; a needMore call may have left spans behind, hence
    // the clear.
    spans.clear();
    char* const buf = buffer_.data();
    std::size_t pos = begin_;
    std::uint64_t line = nextLine_;
    bool anyQuoted = false;
    while (true) {
        while (pos < end_ && isBlank(buf[pos])) {
            ++pos;
        }
        // Blanks running to the buffer's end may be followed by more of the field, so wait unless
        // the input is over.
        if (pos == end_ && !atEnd_) {
            return Scan::needMore;
        }
        Span span{pos, pos, false};
        if (pos < end_ && buf[pos] == '"') {
            anyQuoted = true;
            const std::uint64_t opened = line;
            std::size_t at = pos + 1;
            while (true) {
                const void* found = std::memchr(buf + at, '"', end_ - at);
                if (found == nullptr) {
                    if (atEnd_) {
                        fail(opened, "a quoted field is never closed");
                        return Scan::failed;
                    }
                    return Scan::needMore;
                }
                const auto q = static_cast<std::size_t>(static_cast<const char*>(found) - buf);
                // Line breaks inside quotes count, so later records and error messages get the
                // right line.
                line += static_cast<std::uint64_t>(std::count(buf + at, buf + q, '\n'));
                // A quote as the last byte may be the first of a doubled pair whose second has not
                // arrived.
                if (q + 1 == end_ && !atEnd_) {
                    return Scan::needMore;
                }
                // For "a""b" the pair is stepped over and the span keeps a""b with doubledQuotes,
                // collapsed only once the record is complete.
                if (q + 1 < end_ && buf[q + 1] == '"') {
                    span.doubledQuotes = true;
                    at = q + 2;
                    continue;
                }
                span.begin = pos + 1;
                span.end = q;
                pos = q + 1;
                break;
            }
            while (pos < end_ && isBlank(buf[pos])) {
                ++pos;
            }
            if (pos == end_ && !atEnd_) {
                return Scan::needMore;
            }
            if (pos < end_ && buf[pos] != ',' && buf[pos] != '\n' && buf[pos] != '\r') {
                fail(line, "text follows the closing quote of a field");
                return Scan::failed;
            }
        } else {
            while (pos < end_ && !kStops[static_cast<unsigned char>(buf[pos])]) {
                ++pos;
            }
            if (pos == end_ && !atEnd_) {
                return Scan::needMore;
            }
            if (pos < end_ && buf[pos] == '"') {
                fail(line, "a quote inside an unquoted field");
                return Scan::failed;
            }
            // Trailing blanks are dropped: "a b  ," gives the field "a b".
            std::size_t last = pos;
            while (last > span.begin && isBlank(buf[last - 1])) {
                --last;
            }
            span.end = last;
        }
        spans.push_back(span);
        if (pos == end_) {
            break; // the last record, without a line break
        }
        const char c = buf[pos];
        if (c == ',') {
            ++pos;
            continue;
        }
        // A \r at the buffer's end may be half of a CRLF; taken alone, the \n would count as
        // another line.
        if (c == '\r') {
            if (pos + 1 == end_ && !atEnd_) {
                return Scan::needMore;
            }
            pos += pos + 1 < end_ && buf[pos + 1] == '\n' ? 2 : 1;
        } else {
            ++pos;
        }
        ++line;
        break;
    }

    // Only a complete record is checked, so a character cut by the buffer's end is never taken for
    // bad UTF-8.
    const std::string_view raw(buf + begin_, pos - begin_);
    const std::size_t bad = text::findInvalidUtf8(raw);
    if (bad != npos) {
        fail(nextLine_ + static_cast<std::uint64_t>(std::count(
                             raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(bad), '\n')),
             "the text is not valid UTF-8");
        return Scan::failed;
    }
    recordLine_ = nextLine_;
    nextLine_ = line;
    begin_ = pos;
    fields_.clear();
    // A blank line is no record.
    if (spans.size() == 1 && !anyQuoted && spans[0].begin == spans[0].end) {
        return Scan::record;
    }
    for (Span& span : spans) {
        if (span.doubledQuotes) {
            // Collapses in place with w trailing r: a""b becomes a"b and the span's end moves back
            // by one.
            std::size_t w = span.begin;
            for (std::size_t r = span.begin; r < span.end; ++r) {
                buf[w++] = buf[r];
                if (buf[r] == '"') {
                    ++r; // the second quote of a pair
                }
            }
            span.end = w;
        }
        fields_.emplace_back(buf + span.begin, span.end - span.begin);
    }
    return Scan::record;
}

bool CsvReader::next() {
    if (error_) {
        return false;
    }
    if (!started_) {
        started_ = true;
        // Waits for three bytes to test for a byte-order mark; a shorter input ends first.
        while (end_ < 3 && !atEnd_) {
            if (!fill()) {
                return false;
            }
        }
        if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) {
            begin_ = 3;
        }
    }
    while (true) {
        if (begin_ == end_ && atEnd_) {
            fields_.clear();
            return false;
        }
        switch (scanRecord()) {
        case Scan::record:
            if (!fields_.empty()) {
                return true;
            }
            continue; // a blank line
        case Scan::failed:
            return false;
        case Scan::needMore:
            // Unconsumed bytes this long still hold no complete record, so it is refused before
            // the buffer grows again.
            if (end_ - begin_ >= kMaxRecordBytes) {
                return fail(nextLine_, "a record longer than 4 MiB");
            }
            if (!fill()) {
                return false;
            }
            break;
        }
    }
}

} // namespace kavento::data
