// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace kavento::cli {

// Terminal columns a text takes: East Asian wide and full-width characters two, combining marks
// and zero-width characters none, everything else one. Surrogate pairs are one character.
std::size_t displayWidth(std::u16string_view text);

} // namespace kavento::cli
