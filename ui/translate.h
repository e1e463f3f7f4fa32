// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kavento::ui {

// A text of the window in the program's language (the translators installed in the
// application), as the forms take it; `source` is UTF-8.
std::u16string translate(const char* context, const char* source,
                         const char* disambiguation = nullptr, int n = -1);

} // namespace kavento::ui
