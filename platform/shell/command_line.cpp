// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/command_line.h"

namespace kavento::shell {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// Returns no words for an empty or all-blank line. Otherwise the first word is taken by the
// program rules below, and each later word by the quote and backslash loop.
std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && isBlank(line[i])) {
        ++i;
    }
    if (i == n) {
        return words;
    }
    // The program: a path, so backslashes are ordinary characters in it.
    std::string program;
    // An unclosed quote makes the program run to the end of the line, so `"a b` gives the program
    // `a b`.
    if (line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        const std::size_t end = close == std::string_view::npos ? n : close;
        program.assign(line.substr(i + 1, end - i - 1));
        // Stepping past the closing quote does not end a word. Text right after it, as in `"a"b
        // c`, starts a new word, giving `a`, `b` and `c`.
        i = close == std::string_view::npos ? n : close + 1;
    } else {
        while (i < n && !isBlank(line[i])) {
            program += line[i++];
        }
    }
    words.push_back(std::move(program));

    while (true) {
        while (i < n && isBlank(line[i])) {
            ++i;
        }
        if (i == n) {
            break;
        }
        std::string word;
        bool quoted = false;
        // While quoted, blanks join the word. A bare `""` still yields one empty word, because the
        // word is pushed even when nothing was appended.
        while (i < n && (quoted || !isBlank(line[i]))) {
            const char c = line[i];
            if (c == '\\') {
                std::size_t count = 0;
                while (i < n && line[i] == '\\') {
                    ++count;
                    ++i;
                }
                // Three backslashes before a quote give one backslash and a literal quote. Two
                // give one backslash, and the quote is left for the next pass to toggle quoting.
                if (i < n && line[i] == '"') {
                    word.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(count, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Inside a quoted part a doubled quote adds one quote and stays quoted, so
                // `"a""b"` gives `a"b`.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    word += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            word += c;
            ++i;
        }
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace kavento::shell
