#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes text/case_fold_table.h: Unicode's full case folding, as Python's str.casefold() gives
it, for every code point that folds to something else.

    python3 tools/unicode/case_fold.py > text/case_fold_table.h

The Unicode version is Python's (unicodedata.unidata_version) and is written into the table."""

import sys
import unicodedata


def main():
    single = []
    multiple = []
    for code in range(0x110000):
        if 0xD800 <= code <= 0xDFFF:
            continue
        folded = chr(code).casefold()
        if folded == chr(code):
            continue
        if len(folded) == 1:
            single.append((code, ord(folded)))
        else:
            multiple.append((code, [ord(c) for c in folded]))
    longest = max(len(to) for _, to in multiple)
    out = sys.stdout
    out.write("// SPDX-License-Identifier: GPL-3.0-or-later\n")
    out.write("// Made by tools/unicode/case_fold.py from Unicode %s; do not edit.\n"
              % unicodedata.unidata_version)
    out.write("#pragma once\n\n#include <cstdint>\n\nnamespace kavento::text::case_fold {\n\n")
    out.write("struct Single {\n    char32_t from;\n    char32_t to;\n};\n\n")
    out.write("struct Multiple {\n    char32_t from;\n    char32_t to[%d];\n};\n\n" % longest)
    out.write("inline constexpr char32_t kUnicodeVersion[] = U\"%s\";\n\n"
              % unicodedata.unidata_version)
    out.write("// Sorted by `from`.\ninline constexpr Single kSingle[] = {\n")
    for code, to in single:
        out.write("    {0x%04X, 0x%04X},\n" % (code, to))
    out.write("};\n\n// Sorted by `from`; `to` ends early with 0.\n")
    out.write("inline constexpr Multiple kMultiple[] = {\n")
    for code, to in multiple:
        out.write("    {0x%04X, {%s}},\n" % (code, ", ".join("0x%04X" % c for c in to)))
    out.write("};\n\n} // namespace kavento::text::case_fold\n")


if __name__ == "__main__":
    main()
