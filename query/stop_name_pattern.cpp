// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/stop_name_pattern.h"

#include "query/text_search.h"

namespace kavento::query {

namespace {

bool hasWildcard(std::u16string_view text) {
    for (const char16_t c : text) {
        if (c == u'?' || c == u'*' || c == u'#' || c == u'[') {
            return true;
        }
    }
    return false;
}

} // namespace

void StopNamePattern::assign(std::u16string_view text) {
    tokens_.clear();
    ranges_.clear();
    minLength_ = 0;
    // Plain text is the common case while typing; a substring search does it.
    plain_ = !hasWildcard(text) || !compile(text);
    if (plain_) {
        literal_.assign(text);
        tokens_.clear();
        ranges_.clear();
        minLength_ = text.size();
        required_.assign(text);
        return;
    }
    // The longest run of literal tokens: a matching name holds those characters side by side.
    required_.clear();
    requiredAt_ = std::u16string::npos;
    std::size_t requiredToken = 0;
    std::size_t run = 0;
    std::size_t stars = 0;
    for (std::size_t t = 0; t <= tokens_.size(); ++t) {
        if (t < tokens_.size() && tokens_[t].kind == Kind::literal) {
            ++run;
            continue;
        }
        if (run > required_.size()) {
            required_.clear();
            for (std::size_t r = t - run; r < t; ++r) {
                required_.push_back(tokens_[r].ch);
            }
            requiredToken = t - run;
        }
        run = 0;
        stars += t < tokens_.size() && tokens_[t].kind == Kind::star ? 1 : 0;
    }
    // compile() put a star first and last; with none between, the tokens between them take one
    // character each, side by side.
    if (!required_.empty() && stars == 2) {
        requiredAt_ = requiredToken - 1;
    }
}

bool StopNamePattern::windowMatches(std::u16string_view name, std::size_t at) const {
    // Tokens 1 .. m - 2 lie between the outer stars.
    const std::size_t width = tokens_.size() - 2;
    if (at + width > name.size()) {
        return false;
    }
    for (std::size_t t = 0; t < width; ++t) {
        if (!tokenMatches(tokens_[t + 1], name[at + t])) {
            return false;
        }
    }
    return true;
}

void StopNamePattern::addToken(const Token& token) {
    if (token.kind == Kind::star) {
        // Runs of stars are one star; that keeps the matcher's work bounded by the name.
        if (!tokens_.empty() && tokens_.back().kind == Kind::star) {
            return;
        }
    } else {
        ++minLength_;
    }
    tokens_.push_back(token);
}

bool StopNamePattern::compile(std::u16string_view text) {
    const Token star{Kind::star, false, 0, 0, 0};
    addToken(star);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char16_t c = text[i];
        if (c == u'*') {
            addToken(star);
            ++i;
        } else if (c == u'?') {
            addToken({Kind::anyOne, false, 0, 0, 0});
            ++i;
        } else if (c == u'#') {
            addToken({Kind::digit, false, 0, 0, 0});
            ++i;
        } else if (c == u'[') {
            std::size_t j = i + 1;
            bool negated = false;
            if (j < n && text[j] == u'!') {
                negated = true;
                ++j;
            }
            const auto first = static_cast<std::uint32_t>(ranges_.size());
            bool closed = false;
            while (j < n) {
                if (text[j] == u']') {
                    closed = true;
                    ++j;
                    break;
                }
                const char16_t low = text[j];
                if (j + 2 < n && text[j + 1] == u'-' && text[j + 2] != u']') {
                    const char16_t high = text[j + 2];
                    if (low > high) {
                        return false;
                    }
                    ranges_.push_back({low, high});
                    j += 3;
                } else {
                    ranges_.push_back({low, low});
                    ++j;
                }
            }
            if (!closed) {
                return false;
            }
            const auto last = static_cast<std::uint32_t>(ranges_.size());
            if (first == last && !negated) {
                // "[]" stands for no character.
            } else if (first == last) {
                addToken({Kind::anyOne, false, 0, 0, 0});
            } else {
                addToken({Kind::set, negated, 0, first, last});
            }
            i = j;
        } else {
            addToken({Kind::literal, false, c, 0, 0});
            ++i;
        }
    }
    addToken(star);
    return true;
}

bool StopNamePattern::tokenMatches(const Token& token, char16_t c) const {
    switch (token.kind) {
    case Kind::literal:
        return c == token.ch;
    case Kind::anyOne:
        return true;
    case Kind::digit:
        return c >= u'0' && c <= u'9';
    case Kind::set: {
        bool inList = false;
        for (std::uint32_t r = token.rangeBegin; r < token.rangeEnd; ++r) {
            if (c >= ranges_[r].low && c <= ranges_[r].high) {
                inList = true;
                break;
            }
        }
        return inList != token.negated;
    }
    case Kind::star:
        break;
    }
    return false;
}

bool StopNamePattern::matches(std::u16string_view name) const {
    if (name.size() < minLength_) {
        return false;
    }
    if (plain_) {
        return containsText(name, literal_);
    }
    if (requiredAt_ != std::u16string::npos) {
        // A fixed run of tokens: wherever it matches, its plain characters stand at an occurrence
        // of required_, so only those places are tried.
        for (std::size_t from = 0; from < name.size();) {
            const std::size_t hit = findText(name.substr(from), required_);
            if (hit == std::u16string_view::npos) {
                return false;
            }
            const std::size_t at = from + hit;
            if (at >= requiredAt_ && windowMatches(name, at - requiredAt_)) {
                return true;
            }
            from = at + 1;
        }
        return false;
    }
    // Every token but the star takes exactly one character, so going back to the last star and
    // letting it take one more character is enough: at most name length times pattern length
    // steps, never exponential.
    const std::size_t m = tokens_.size();
    std::size_t t = 0;
    std::size_t s = 0;
    std::size_t starToken = m;
    std::size_t starResume = 0;
    while (s < name.size()) {
        if (t < m && tokens_[t].kind == Kind::star) {
            starToken = t++;
            starResume = s;
        } else if (t < m && tokenMatches(tokens_[t], name[s])) {
            ++t;
            ++s;
        } else if (starToken != m) {
            t = starToken + 1;
            s = ++starResume;
        } else {
            return false;
        }
    }
    while (t < m && tokens_[t].kind == Kind::star) {
        ++t;
    }
    return t == m;
}

} // namespace kavento::query
