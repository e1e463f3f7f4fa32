// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/network.h"
#include "language/language.h"
#include "language/translated_texts.h"
#include "query/form_state.h"
#include "query/query_engine.h"

#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::cli {

enum class OutputFormat { human, tsv };

// The usage text of busq, in `language`.
std::string usageText(const language::Language& language);

// busq's state: the network, the window's state after start-up and the engine. Commands run the
// window's procedures on it, so a session keeps state exactly as the window would.
class Busq {
public:
    // Without a network, the built-in one. The transfer search changes lines on foot within
    // `walkMetres`; without it, within the imported default on a feed's network and nowhere on
    // the built-in one. The answers for people speak `language`; the tsv format always speaks
    // the source language.
    explicit Busq(OutputFormat format, std::unique_ptr<data::Network> network = nullptr,
                  std::optional<double> walkMetres = std::nullopt,
                  language::Language language = {});
    ~Busq();

    // Runs one command (words[0] is the command word) and appends its answer to `out`. Returns
    // an error text when the command or its arguments are wrong; nothing runs then.
    std::optional<std::string> run(std::span<const std::u16string> words, std::string& out);

    // Commands from `in`, one per line, TAB-separated and escaped; every answer ends with "end".
    // Returns the exit status: 0, or 1 when some command was refused.
    int session(std::istream& in, std::FILE* out, std::FILE* err);

    // The commands a session accepts besides the one-shot ones.
    static bool isSessionOnly(std::u16string_view word);

    // One command being run, as its handler in the command table sees it (busq_app.cpp).
    class Call;

private:
    class Tracker;

    language::Language language_;
    language::TranslatedTexts texts_;
    std::unique_ptr<data::Network> table_;
    query::FormState state_;
    std::unique_ptr<query::QueryEngine> engine_;
    std::unique_ptr<Tracker> tracker_;
    OutputFormat format_;
};

// Undoes the escapes of the tsv output (\\, \t, \n, \r, \xHH for U+00HH); null for any other
// backslash.
std::optional<std::string> unescapeField(std::string_view field);

// The whole program; returns the exit status.
int busqMain(int argc, char** argv, std::istream& in, std::FILE* out, std::FILE* err);

} // namespace kavento::cli
