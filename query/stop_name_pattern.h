// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::query {

// The match of the stop-name completion: a name matches the box text T when it matches the
// wildcard pattern "*" T "*". In T, "?" is any one character, "*" any run of characters, "#" one
// digit 0-9, "[list]" one character of the list and "[!list]" one character not in it; "a-z" in
// a list is a range. Characters are UTF-16 units compared exactly.
//
// Our readings where the rule is open: "[]" matches no character at all (it drops out), "[!]"
// matches any one character, "-" first or last in a list is itself, "]" outside a list is itself,
// and "!" anywhere but first in a list is itself. A T that is no valid pattern (a "[" never closed,
// a range written backwards such as "[z-a]") is taken literally as a whole: the names containing
// it match.
class StopNamePattern {
public:
    StopNamePattern() = default;
    explicit StopNamePattern(std::u16string_view text) { assign(text); }

    // Takes a new box text, reusing the buffers.
    void assign(std::u16string_view text);
    bool matches(std::u16string_view name) const;
    // True when the text is matched as plain characters (no wildcards, or no valid pattern).
    bool isPlainText() const { return plain_; }
    // A text every matching name contains (the plain text, or the pattern's longest run of
    // plain characters); empty when the pattern asks for none.
    std::u16string_view requiredText() const { return required_; }

private:
    enum class Kind : std::uint8_t { literal, anyOne, digit, set, star };
    struct Token {
        Kind kind;
        bool negated;
        char16_t ch;
        std::uint32_t rangeBegin;
        std::uint32_t rangeEnd;
    };
    struct Range {
        char16_t low;
        char16_t high;
    };

    bool compile(std::u16string_view text);
    void addToken(const Token& token);
    bool tokenMatches(const Token& token, char16_t c) const;
    // The tokens between the outer stars against the name from `at` on.
    bool windowMatches(std::u16string_view name, std::size_t at) const;

    bool plain_ = true;
    std::u16string literal_;
    std::u16string required_;
    // For a pattern with no star but its outer two (the usual kind: a fixed run of tokens), where
    // required_ starts among those tokens; npos for any other pattern.
    std::size_t requiredAt_ = std::u16string::npos;
    std::vector<Token> tokens_;
    std::vector<Range> ranges_;
    // The number of characters any matching name has at least.
    std::size_t minLength_ = 0;
};

} // namespace kavento::query
