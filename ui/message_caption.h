// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace kavento::ui {

// Every message box of the program carries this caption.
inline constexpr std::u16string_view kMessageCaption = u"BUS";

} // namespace kavento::ui
