// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry/registry_file.h"

#include "platform/registry/registry.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kavento::registry {

namespace {

// The order sets each root's index into RegistryTree::roots. rootIndexFromName and rootName both
// map through this table, so the parser and the writer agree on the indices.
constexpr const char* kRootNames[4] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                       "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Writes the prefix, then the byte as two lower-case hex digits. The buffer of 8 holds the longest
// prefix used here, "\x", plus two digits and the terminator.
void appendHex(std::string& out, const char* prefix, unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%s%02x", prefix, byte);
    out += buffer;
}

// Returns the value 0 to 15 of a hex digit of either case, or -1 for any other character; callers
// treat -1 as a malformed escape or number.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Escapes bytes that would be unreadable or ambiguous; valid UTF-8 stays readable.
void appendEscaped(std::string& out, std::string_view text, bool keyName) {
    // The index advances inside the body because a valid multi-byte UTF-8 sequence is copied in
    // one step of its full length.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A bad byte is escaped alone, so that what follows it stays readable.
            const text::Utf8Piece piece = text::readUtf8(text, i);
            // A lone 0xC3 followed by 'a' becomes %c3 or \xc3, and the 'a' is then handled as an
            // ordinary ASCII byte on the next pass.
            if (!piece.valid) {
                appendHex(out, keyName ? "%" : "\\x", c);
                ++i;
            } else {
                out.append(text.substr(i, piece.length));
                i += piece.length;
            }
            continue;
        }
        ++i;
        // Key names use %HH and leave '"' alone because headers are not quoted. '%', '[', ']' and
        // '\' must be escaped: they are the escape sign, the header brackets and the path
        // separator.
        if (keyName) {
            if (c < 0x20 || c == 0x7F || c == '%' || c == '[' || c == ']' || c == '\\') {
                appendHex(out, "%", c);
            } else {
                out += static_cast<char>(c);
            }
            continue;
        }
        // Value strings use the escapes that LineParser::quoted reads back: \\, \", \n, \r and \t,
        // plus \xHH for the other control bytes and DEL.
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                appendHex(out, "\\x", c);
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

// Wraps the escaped text in double quotes, the form quoted() expects for value names and string
// data.
void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    appendEscaped(out, text, false);
    out += '"';
}

// Walks one line from left to right with a cursor. Every method reads or moves pos_, and fail()
// tags a problem with the line's number for the caller to report.
class LineParser {
public:
    LineParser(std::string_view line, int number)
        : line_(line)
        , number_(number) {}

    std::optional<ParseProblem> fail(std::string reason) const {
        return ParseProblem{number_, std::move(reason)};
    }

    bool atEnd() const { return pos_ >= line_.size(); }
    char peek() const { return atEnd() ? '\0' : line_[pos_]; }
    // peek() yields '\0' at the end, so the atEnd check stops consume('\0') from matching past the
    // line.
    bool consume(char c) {
        if (peek() == c && !atEnd()) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Matches a whole literal such as "sz:" at the cursor. On a mismatch the cursor stays put, so
    // the next prefix can be tried.
    bool consume(std::string_view word) {
        if (line_.substr(pos_).starts_with(word)) {
            pos_ += word.size();
            return true;
        }
        return false;
    }
    void skipBlanks() {
        while (!atEnd() && (line_[pos_] == ' ' || line_[pos_] == '\t')) {
            ++pos_;
        }
    }
    std::string_view rest() const { return line_.substr(pos_); }
    // Callers pass only a length taken from rest(), so the cursor never moves past the line's end.
    void advance(std::size_t n) { pos_ += n; }

    // Reads a quoted string starting at the opening quote.
    std::optional<ParseProblem> quoted(std::string& out) {
        // Unescaped bytes, including UTF-8, are copied as they are. The loop ends only at an
        // unescaped quote, or fails at the end of the line.
        if (!consume('"')) {
            return fail("expected a quoted string");
        }
        while (true) {
            if (atEnd()) {
                return fail("unterminated quoted string");
            }
            const char c = line_[pos_++];
            if (c == '"') {
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd()) {
                return fail("bad escape at the end of the line");
            }
            const char e = line_[pos_++];
            switch (e) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // Both digits must lie on this line: with pos_ at the first digit, pos_ + 1 < size
                // means the second exists. So "\x4" at the end of a line fails instead of reading
                // past it.
                const int high = pos_ + 1 < line_.size() ? hexDigit(line_[pos_]) : -1;
                const int low = high >= 0 ? hexDigit(line_[pos_ + 1]) : -1;
                if (low < 0) {
                    return fail("bad escape \\x: two hex digits must follow");
                }
                // For "\x41", high is 4 and low is 1, giving 4*16+1 = 65, which is 'A'. Any byte,
                // zero included, can be produced this way.
                out += static_cast<char>(high * 16 + low);
                pos_ += 2;
                break;
            }
            default:
                return fail(std::string("bad escape \\") + e);
            }
        }
    }

private:
    std::string_view line_;
    int number_;
    std::size_t pos_ = 0;
};

// Reverses appendEscaped's %HH form for one path segment, appending to out. A '%' without two hex
// digits after it fails with the given line number.
std::optional<ParseProblem> decodeKeyName(std::string_view text, int line, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // i + 2 < size checks that both digit positions exist before either is read, so "ab%4"
        // fails.
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low < 0) {
            return ParseProblem{line, "bad escape in a key name: % must be followed by two hex "
                                      "digits"};
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return std::nullopt;
}

void appendKeyName(std::string& out, std::string_view name) {
    // "." and ".." would read as steps of a relative path.
    if (name == "." || name == "..") {
        // ".." becomes "%2e%2e". header() compares the raw segment with ".." before decoding it,
        // so the escaped form names a key instead of a step up.
        for (std::size_t i = 0; i < name.size(); ++i) {
            out += "%2e";
        }
        return;
    }
    appendEscaped(out, name, true);
}

// Writes one NAME=TYPE:DATA line in the form valueLine() parses. The empty name of the default
// value is written as '@'.
void appendValueLine(std::string& out, const StoredValue& value) {
    if (value.name.empty()) {
        out += '@';
    } else {
        appendQuoted(out, value.name);
    }
    out += '=';
    switch (value.type) {
    case REG_SZ:
        out += "sz:";
        appendQuoted(out, value.data);
        break;
    case REG_EXPAND_SZ:
        out += "expand_sz:";
        appendQuoted(out, value.data);
        break;
    case REG_DWORD: {
        std::uint32_t number = 0;
        // Rebuilds the number from up to four little-endian bytes. Data "\x2a\x00\x00\x00" gives
        // dword:0x0000002a, and shorter data leaves the high bytes zero.
        for (std::size_t i = 0; i < 4 && i < value.data.size(); ++i) {
            number |= static_cast<std::uint32_t>(static_cast<unsigned char>(value.data[i]))
                      << (8 * i);
        }
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "dword:0x%08x", number);
        out += buffer;
        break;
    }
    default: // REG_BINARY; the API stores no other type
        out += "binary:";
        static constexpr char kHex[] = "0123456789abcdef";
        // Each byte becomes two lower-case hex digits, so data "\x00\xff" gives binary:00ff, and
        // empty data gives just "binary:".
        for (const char c : value.data) {
            const auto byte = static_cast<unsigned char>(c);
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    out += '\n';
}

// Reads the file line by line into a tree. `chain_` holds the keys from the root down to the key
// of the last section header, for the relative paths of the next one.
class TextParser {
public:
    // Splits the text on '\n' and still reads a final line that has no '\n'. number_ counts every
    // line, blank and comment lines too, so a problem names the line as an editor numbers it.
    std::optional<ParseProblem> parse(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            std::string_view line = text.substr(start, end - start);
            start = end + 1;
            ++number_;
            // Trailing blanks and the CR of a CRLF ending are dropped before the checks. Leading
            // blanks are kept, so the line's first byte decides what kind of line it is.
            while (!line.empty() &&
                   (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
                line.remove_suffix(1);
            }
            if (line.empty() || line.front() == '#') {
                continue;
            }
            LineParser p(line, number_);
            // A line is a header only when its first byte is '['. Any other line that is not blank
            // or a comment must be a value line of the current section.
            auto problem = line.front() == '[' ? header(p, line) : valueLine(p);
            if (problem) {
                return problem;
            }
        }
        return std::nullopt;
    }

    // Filled as lines are read; parseRegistryText moves it out only after the whole text has
    // parsed.
    RegistryTree tree;

private:
    // Resolves the bracketed path to a key, creating missing keys on the way. It leaves chain_
    // holding every key from the root down to that key, for the next relative header.
    std::optional<ParseProblem> header(LineParser& p, std::string_view line) {
        // The first ']' closes the header. Names never hold a raw ']' because the writer escapes
        // it as %5d.
        const std::size_t close = line.find(']');
        if (close == std::string_view::npos) {
            return p.fail("section header without ']'");
        }
        const std::string_view path = line.substr(1, close - 1);
        p.advance(close + 1);
        p.skipBlanks();
        // The word "system" is optional; any other text after the bracket, even after that word,
        // is an error.
        const bool system = p.consume(std::string_view("system"));
        if (!p.atEnd()) {
            return p.fail("unexpected text after the section header");
        }
        std::size_t from = 0;
        bool leading = true; // still reading the root name or the steps of a relative path
        // "<=" lets the segment after the final '\' be read, so a trailing '\' yields an empty
        // segment that fails below instead of being ignored.
        while (from <= path.size()) {
            std::size_t next = path.find('\\', from);
            if (next == std::string_view::npos) {
                next = path.size();
            }
            const std::string_view segment = path.substr(from, next - from);
            const bool first = from == 0;
            from = next + 1;
            if (first) {
                // A relative path keeps chain_ from the previous header; an absolute one replaces
                // chain_ with its root alone.
                if (segment == "." || segment == "..") {
                    if (chain_.empty()) {
                        return p.fail("a relative key path needs a section header before it");
                    }
                } else {
                    const int root = rootIndexFromName(segment);
                    if (root < 0) {
                        return p.fail("unknown root key '" + std::string(segment) + "'");
                    }
                    // Starting from the root alone is what lets "[HKEY_USERS]" name the root key
                    // itself.
                    chain_.assign(1, &tree.roots[static_cast<std::size_t>(root)]);
                    leading = false;
                    continue;
                }
            }
            if (leading && segment == ".") {
                if (!first) {
                    return p.fail("'.' can only begin a relative key path");
                }
                continue;
            }
            // After [HKEY_CURRENT_USER\Software\Example], chain_ holds root, Software and Example.
            // "[..\Other]" pops back to root and Software, then pushes Other. The size check
            // refuses any pop that would remove the root.
            if (leading && segment == "..") {
                if (chain_.size() < 2) {
                    return p.fail("the relative key path goes above its root key");
                }
                chain_.pop_back();
                continue;
            }
            // After the first real name, '.' and '..' are no longer steps; they are decoded as key
            // names.
            leading = false;
            if (segment.empty()) {
                return p.fail("empty key name in the section header");
            }
            std::string name;
            if (auto problem = decodeKeyName(segment, number_, name)) {
                return problem;
            }
            // subkey() finds the key by folded name or creates it. So two headers naming one key
            // merge, and the first spelling seen is kept.
            chain_.push_back(&chain_.back()->subkey(name));
        }
        // A key becomes system if any of its headers says so; a later header without the word
        // never clears the mark.
        chain_.back()->system = chain_.back()->system || system;
        return std::nullopt;
    }

    // Parses NAME '=' TYPE ':' DATA into the key of the last header; blanks are allowed around
    // '='.
    std::optional<ParseProblem> valueLine(LineParser& p) {
        if (chain_.empty()) {
            return p.fail("value before the first section header");
        }
        StoredKey& current = *chain_.back();
        std::string name;
        // '@' gives the empty name of the default value; a quoted "" gives that same empty name.
        if (!p.consume('@')) {
            if (auto problem = p.quoted(name)) {
                return problem;
            }
        }
        p.skipBlanks();
        if (!p.consume('=')) {
            return p.fail("expected '=' after the value name");
        }
        p.skipBlanks();
        StoredValue value;
        value.name = name;
        if (p.consume(std::string_view("sz:"))) {
            value.type = REG_SZ;
            if (auto problem = p.quoted(value.data)) {
                return problem;
            }
        } else if (p.consume(std::string_view("expand_sz:"))) {
            value.type = REG_EXPAND_SZ;
            if (auto problem = p.quoted(value.data)) {
                return problem;
            }
        } else if (p.consume(std::string_view("dword:"))) {
            value.type = REG_DWORD;
            if (!p.consume(std::string_view("0x"))) {
                return p.fail("a dword is written as 0x and hex digits");
            }
            // parse() already stripped trailing blanks, so rest() is exactly the digits. "0x2a"
            // gives number32 42, stored as the bytes 2a 00 00 00.
            const std::string_view digits = p.rest();
            // At most 8 hex digits fit in 32 bits, so the multiplication below cannot overflow.
            if (digits.empty() || digits.size() > 8) {
                return p.fail("a dword has 1 to 8 hex digits");
            }
            std::uint32_t number32 = 0;
            for (const char c : digits) {
                const int d = hexDigit(c);
                if (d < 0) {
                    return p.fail("bad hex digit in a dword");
                }
                number32 = number32 * 16 + static_cast<std::uint32_t>(d);
            }
            for (int i = 0; i < 4; ++i) {
                value.data += static_cast<char>((number32 >> (8 * i)) & 0xFF);
            }
            p.advance(digits.size());
        } else if (p.consume(std::string_view("binary:"))) {
            value.type = REG_BINARY;
            const std::string_view digits = p.rest();
            // An odd count such as "0ff" is refused before the loop, so digits[i + 1] always
            // exists. An empty rest gives empty data.
            if (digits.size() % 2 != 0) {
                return p.fail("binary data needs an even number of hex digits");
            }
            value.data.reserve(digits.size() / 2);
            for (std::size_t i = 0; i < digits.size(); i += 2) {
                const int high = hexDigit(digits[i]);
                const int low = hexDigit(digits[i + 1]);
                if (high < 0 || low < 0) {
                    return p.fail("bad hex digit in binary data");
                }
                value.data += static_cast<char>(high * 16 + low);
            }
            p.advance(digits.size());
        } else {
            const std::string_view rest = p.rest();
            // Names the text before the first ':', so "qword:1" reports 'qword'.
            return p.fail("unknown value type '" + std::string(rest.substr(0, rest.find(':'))) +
                          "'");
        }
        if (!p.atEnd()) {
            return p.fail("unexpected text after the value");
        }
        // Duplicates are found by folded name, so "Path" and "PATH" in one key conflict.
        const std::string folded = foldName(value.name);
        if (current.values.count(folded) != 0) {
            return p.fail("value '" + value.name + "' given twice in one key");
        }
        current.values.emplace(folded, std::move(value));
        return std::nullopt;
    }

    // Points into tree. The keys are held by unique_ptr in map nodes, which stay in place as other
    // keys are added, so the pointers stay valid while parsing.
    std::vector<StoredKey*> chain_;
    int number_ = 0;
};

// Whether a key needs a section header of its own; any other is made by its subkeys' headers.
bool needsHeader(const StoredKey& key, std::size_t depth) {
    // A root (depth 0) needs a header only for values or the system mark. A childless key below a
    // root needs one because no subkey header would create it.
    return !key.values.empty() || key.system || (depth > 0 && key.subkeys.empty());
}

// Writes the sections of one root, depth first without recursion. A header names its key
// relative to the last header's key where the two share more than the root.
void formatRoot(std::string& out, const StoredKey& root, int index) {
    // Each frame is a key on the current path plus the iterator to its next unvisited subkey; this
    // replaces recursion, so depth cannot exhaust the stack.
    struct Frame {
        const StoredKey* key;
        std::map<std::string, std::unique_ptr<StoredKey>>::const_iterator next;
    };
    std::vector<Frame> stack;
    bool haveLast = false;
    std::size_t lastDepth = 0;
    std::size_t common = 0; // depth of the deepest key shared by the last header's key and here
    // Writes the header of stack[depth] and its values, then records that key as the last header.
    const auto emit = [&](std::size_t depth) {
        const StoredKey& key = *stack[depth].key;
        out += '[';
        std::size_t from = 1;
        // With no header yet, or only the root shared, the full path is written. Otherwise ups
        // '..' steps climb from the last header's key to the shared key, or a single '.' is
        // written when the shared key is the last header's key itself.
        if (!haveLast || common == 0) {
            out += rootName(index);
        } else {
            // The last header [HKEY_CURRENT_USER\Software\Example] is at depth 2. Popping Example
            // makes common 1, so Other at depth 2 gets ups = 1 and is written as [..\Other].
            const std::size_t ups = lastDepth - common;
            if (ups == 0) {
                out += '.';
            }
            for (std::size_t u = 0; u < ups; ++u) {
                out += u == 0 ? ".." : "\\..";
            }
            from = common + 1;
        }
        for (std::size_t d = from; d <= depth; ++d) {
            out += '\\';
            appendKeyName(out, stack[d].key->name);
        }
        out += ']';
        if (key.system) {
            out += " system";
        }
        out += '\n';
        for (const auto& [folded, value] : key.values) {
            appendValueLine(out, value);
        }
        haveLast = true;
        lastDepth = depth;
        // The emitted key is still on the stack, so it is the shared key until a pop lowers
        // common.
        common = depth;
    };
    const auto enter = [&](const StoredKey& key) {
        stack.push_back({&key, key.subkeys.begin()});
        const std::size_t depth = stack.size() - 1;
        if (needsHeader(key, depth)) {
            emit(depth);
        }
    };
    enter(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.key->subkeys.end()) {
            stack.pop_back();
            if (!stack.empty()) {
                // Popping a key lowers the shared depth to its parent's depth whenever the last
                // header lay at or below the popped key.
                common = std::min(common, stack.size() - 1);
            }
            continue;
        }
        // Subkeys are visited in folded-name order, so a given tree always produces the same text.
        const StoredKey& child = *top.next->second;
        ++top.next;
        enter(child);
    }
}

} // namespace

// Lookups fold the name, so "Software" finds a subkey stored as "SOFTWARE".
StoredKey* StoredKey::findSubkey(std::string_view name) {
    const auto it = subkeys.find(foldName(name));
    return it == subkeys.end() ? nullptr : it->second.get();
}

const StoredKey* StoredKey::findSubkey(std::string_view name) const {
    const auto it = subkeys.find(foldName(name));
    return it == subkeys.end() ? nullptr : it->second.get();
}

// operator[] inserts an empty slot for a new name. created is set before the slot is filled, and
// an existing key keeps its spelling.
StoredKey& StoredKey::subkey(std::string_view name, bool* created) {
    auto& slot = subkeys[foldName(name)];
    if (created != nullptr) {
        *created = !slot;
    }
    if (!slot) {
        slot = std::make_unique<StoredKey>();
        slot->name = std::string(name);
    }
    return *slot;
}

// Runs clearSubkeys, so freeing a deep subtree does not nest destructor calls.
StoredKey::~StoredKey() {
    clearSubkeys();
}

StoredKey& StoredKey::operator=(StoredKey&& other) noexcept {
    if (this != &other) {
        // Taken first: `other` may lie in the subtree that is freed here.
        auto taken = std::move(other.subkeys);
        auto takenValues = std::move(other.values);
        std::string takenName = std::move(other.name);
        const bool takenSystem = other.system;
        clearSubkeys();
        subkeys = std::move(taken);
        values = std::move(takenValues);
        name = std::move(takenName);
        system = takenSystem;
    }
    return *this;
}

bool StoredKey::removeSubkey(std::string_view name) {
    // erase frees the removed subtree through ~StoredKey, which clears it iteratively. The result
    // is true only when a key was found.
    return subkeys.erase(foldName(name)) == 1;
}

void StoredKey::clearSubkeys() {
    // Each key is freed only after its subkeys were moved out, so no destructor recurses.
    std::vector<std::unique_ptr<StoredKey>> pending;
    for (auto& [folded, child] : subkeys) {
        pending.push_back(std::move(child));
    }
    subkeys.clear();
    while (!pending.empty()) {
        std::unique_ptr<StoredKey> key = std::move(pending.back());
        pending.pop_back();
        // The children are moved out before key is freed at the end of this pass, leaving its
        // destructor nothing to walk.
        for (auto& [folded, child] : key->subkeys) {
            pending.push_back(std::move(child));
        }
        key->subkeys.clear();
    }
}

// Searches this key and every key below it with an explicit stack, stopping at the first key
// marked system.
bool StoredKey::containsSystemKey() const {
    std::vector<const StoredKey*> pending{this};
    while (!pending.empty()) {
        const StoredKey* key = pending.back();
        pending.pop_back();
        if (key->system) {
            return true;
        }
        for (const auto& [folded, child] : key->subkeys) {
            pending.push_back(child.get());
        }
    }
    return false;
}

// Only A to Z are folded; other letters, non-ASCII UTF-8 included, compare byte for byte.
std::string foldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

// Matching is exact and case-sensitive, so "hkey_users" is not a root.
int rootIndexFromName(std::string_view name) {
    for (int i = 0; i < 4; ++i) {
        if (name == kRootNames[i]) {
            return i;
        }
    }
    return -1;
}

// Indices outside 0 to 3 give an empty string.
const char* rootName(int index) {
    return index >= 0 && index < 4 ? kRootNames[index] : "";
}

// The parser builds its own tree, so tree changes only after a complete parse.
std::optional<ParseProblem> parseRegistryText(std::string_view text, RegistryTree& tree) {
    TextParser parser;
    if (auto problem = parser.parse(text)) {
        return problem;
    }
    tree = std::move(parser.tree);
    return std::nullopt;
}

// Writes a comment line, then each root's sections in index order. A root with no values, no
// system mark and no subkeys adds nothing.
std::string formatRegistryText(const RegistryTree& tree) {
    std::string out = "# Kavento registry. Format: see platform/registry/registry_file.h\n";
    for (int i = 0; i < 4; ++i) {
        formatRoot(out, tree.roots[static_cast<std::size_t>(i)], i);
    }
    return out;
}

} // namespace kavento::registry
