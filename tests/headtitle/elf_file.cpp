// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/headtitle/elf_file.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace kavento::headtitle::test {

// The whole file is read into memory. A file that cannot be opened reads as empty and fails the
// size check below.
std::optional<std::vector<std::uint8_t>> readElfSection(const std::string& path,
                                                        const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    Elf64_Ehdr header{};
    if (file.size() < sizeof header)
        return std::nullopt;
    std::memcpy(&header, file.data(), sizeof header);
    // The magic, the 64-bit class, little-endian data and a section-header size equal to
    // Elf64_Shdr are all required before any header is indexed.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;

    // A section header is read only when its index is below e_shnum and its bytes lie inside the
    // file.
    const auto sectionAt = [&](std::size_t index, Elf64_Shdr& out) {
        const std::size_t at = header.e_shoff + index * sizeof(Elf64_Shdr);
        if (index >= header.e_shnum || at + sizeof out > file.size())
            return false;
        std::memcpy(&out, file.data() + at, sizeof out);
        return true;
    };
    Elf64_Shdr names{};
    // The section-name string table comes from e_shstrndx and must lie wholly inside the file.
    if (!sectionAt(header.e_shstrndx, names) || names.sh_offset + names.sh_size > file.size())
        return std::nullopt;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!sectionAt(i, section) || section.sh_name >= names.sh_size)
            return std::nullopt;
        const char* sectionName =
            reinterpret_cast<const char*>(file.data() + names.sh_offset + section.sh_name);
        // strnlen stops at the end of the string table, so a name without a terminator is cut
        // there. The first section whose name matches is the one returned.
        if (name != std::string(sectionName, strnlen(sectionName, names.sh_size - section.sh_name)))
            continue;
        // A SHT_NOBITS section has no bytes in the file, so it answers nullopt like a missing one.
        if (section.sh_type == SHT_NOBITS || section.sh_offset + section.sh_size > file.size())
            return std::nullopt;
        const auto begin = file.begin() + static_cast<std::ptrdiff_t>(section.sh_offset);
        return std::vector<std::uint8_t>(begin,
                                         begin + static_cast<std::ptrdiff_t>(section.sh_size));
    }
    return std::nullopt;
}

} // namespace kavento::headtitle::test
