// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavento::shell {

// Splits a command line into words the way the original platform does:
// - the first word is the program; when it starts with a double quote it runs to the next
//   double quote, else to the first blank, and backslashes in it are plain characters;
// - in the other words, double quotes group blanks into a word and are removed; a run of 2n
//   backslashes before a quote gives n backslashes and the quote groups, 2n+1 give n
//   backslashes and a literal quote; backslashes before anything else stay as they are; two
//   quotes inside a quoted part give one literal quote.
// Blanks are spaces and tabs. Nothing is expanded or substituted.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

} // namespace kavento::shell
