// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavento::headtitle::test {

// The bytes of the section `name` of a 64-bit little-endian ELF file, as a resource reader
// finds them; nullopt when the file is no such ELF file or has no section of that name.
std::optional<std::vector<std::uint8_t>> readElfSection(const std::string& path,
                                                        const std::string& name);

} // namespace kavento::headtitle::test
