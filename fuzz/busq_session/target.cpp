// SPDX-License-Identifier: GPL-3.0-or-later
// A busq session read from standard input, in both output formats (the input's first byte picks
// one): commands, escapes, any bytes.

#include "cli/busq_app.h"

#include <cstdio>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (size == 0 || sink == nullptr) {
        return 0;
    }
    const auto format =
        data[0] % 2 == 0 ? kavento::cli::OutputFormat::human : kavento::cli::OutputFormat::tsv;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    kavento::cli::Busq busq(format);
    busq.session(in, sink, sink);
    return 0;
}
