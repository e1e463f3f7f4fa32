#include "platform/registry/registry_file.h"

#include "platform/registry/registry.h"

#include <cstdio>
#include <vector>

namespace kavento::registry {

namespace {

constexpr const char* kRootNames[4] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                       "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Length of the valid UTF-8 sequence starting at text[i] (a non-ASCII lead byte), or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (c & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void appendHex(std::string& out, const char* prefix, unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%s%02x", prefix, byte);
    out += buffer;
}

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
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            if (length == 0) {
                appendHex(out, keyName ? "%" : "\\x", c);
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        if (keyName) {
            if (c < 0x20 || c == 0x7F || c == '%' || c == '[' || c == ']') {
                appendHex(out, "%", c);
            } else {
                out += static_cast<char>(c);
            }
            continue;
        }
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

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    appendEscaped(out, text, false);
    out += '"';
}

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
    bool consume(char c) {
        if (peek() == c && !atEnd()) {
            ++pos_;
            return true;
        }
        return false;
    }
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
    void advance(std::size_t n) { pos_ += n; }

    // Reads a quoted string starting at the opening quote.
    std::optional<ParseProblem> quoted(std::string& out) {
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
                const int high = pos_ + 1 < line_.size() ? hexDigit(line_[pos_]) : -1;
                const int low = high >= 0 ? hexDigit(line_[pos_ + 1]) : -1;
                if (low < 0) {
                    return fail("bad escape \\x: two hex digits must follow");
                }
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

std::optional<ParseProblem> decodeKeyName(std::string_view text, int line, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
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

void formatKey(std::string& out, const StoredKey& key, const std::string& path) {
    out += '[';
    out += path;
    out += ']';
    if (key.system) {
        out += " system";
    }
    out += '\n';
    for (const auto& [folded, value] : key.values) {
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
            for (const char c : value.data) {
                char buffer[4];
                std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(c));
                out += buffer;
            }
        }
        out += '\n';
    }
    for (const auto& [folded, subkey] : key.subkeys) {
        std::string childPath = path;
        childPath += '\\';
        appendEscaped(childPath, subkey->name, true);
        formatKey(out, *subkey, childPath);
    }
}

} // namespace

StoredKey* StoredKey::findSubkey(std::string_view name) {
    const auto it = subkeys.find(foldName(name));
    return it == subkeys.end() ? nullptr : it->second.get();
}

const StoredKey* StoredKey::findSubkey(std::string_view name) const {
    const auto it = subkeys.find(foldName(name));
    return it == subkeys.end() ? nullptr : it->second.get();
}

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

bool StoredKey::containsSystemKey() const {
    if (system) {
        return true;
    }
    for (const auto& [folded, child] : subkeys) {
        if (child->containsSystemKey()) {
            return true;
        }
    }
    return false;
}

std::string foldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

int rootIndexFromName(std::string_view name) {
    for (int i = 0; i < 4; ++i) {
        if (name == kRootNames[i]) {
            return i;
        }
    }
    return -1;
}

const char* rootName(int index) {
    return index >= 0 && index < 4 ? kRootNames[index] : "";
}

std::optional<ParseProblem> parseRegistryText(std::string_view text, RegistryTree& tree) {
    RegistryTree parsed;
    StoredKey* current = nullptr;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        while (!line.empty() &&
               (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        LineParser p(line, number);
        if (p.consume('[')) {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) {
                return p.fail("section header without ']'");
            }
            const std::string_view path = line.substr(1, close - 1);
            p.advance(close); // past ']'
            p.skipBlanks();
            bool system = false;
            if (p.consume(std::string_view("system"))) {
                system = true;
            }
            if (!p.atEnd()) {
                return p.fail("unexpected text after the section header");
            }
            const std::size_t slash = path.find('\\');
            const int root = rootIndexFromName(path.substr(0, slash));
            if (root < 0) {
                return p.fail("unknown root key '" + std::string(path.substr(0, slash)) + "'");
            }
            current = &parsed.roots[static_cast<std::size_t>(root)];
            std::size_t from = slash;
            while (from != std::string_view::npos) {
                const std::size_t next = path.find('\\', from + 1);
                const std::string_view raw =
                    path.substr(from + 1, next == std::string_view::npos ? next : next - from - 1);
                if (raw.empty()) {
                    return p.fail("empty key name in the section header");
                }
                std::string name;
                if (auto problem = decodeKeyName(raw, number, name)) {
                    return problem;
                }
                current = &current->subkey(name);
                from = next;
            }
            current->system = current->system || system;
            continue;
        }
        if (current == nullptr) {
            return p.fail("value before the first section header");
        }
        std::string name;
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
            const std::string_view digits = p.rest();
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
            if (digits.size() % 2 != 0) {
                return p.fail("binary data needs an even number of hex digits");
            }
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
            return p.fail("unknown value type '" + std::string(rest.substr(0, rest.find(':'))) +
                          "'");
        }
        if (!p.atEnd()) {
            return p.fail("unexpected text after the value");
        }
        const std::string folded = foldName(value.name);
        if (current->values.count(folded) != 0) {
            return p.fail("value '" + value.name + "' given twice in one key");
        }
        current->values.emplace(folded, std::move(value));
    }
    tree = std::move(parsed);
    return std::nullopt;
}

std::string formatRegistryText(const RegistryTree& tree) {
    std::string out = "# Kavento registry. Format: see platform/registry/registry_file.h\n";
    for (int i = 0; i < 4; ++i) {
        const StoredKey& root = tree.roots[static_cast<std::size_t>(i)];
        if (root.values.empty() && root.subkeys.empty()) {
            continue;
        }
        formatKey(out, root, rootName(i));
    }
    return out;
}

} // namespace kavento::registry
