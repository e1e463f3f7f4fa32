// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kavento::query {

// The hint row's sentence of a connection that changes lines on foot: take `startLine` to
// `stop`, walk about `metres` (a whole number of metres, as text) to `walkStop`, change to
// `destinationLine`; `stopsRidden` is the number of stops the two rides pass, as text.
std::u16string walkTransferSentence(std::u16string_view startLine, std::u16string_view stop,
                                    std::u16string_view metres, std::u16string_view walkStop,
                                    std::u16string_view destinationLine,
                                    std::u16string_view stopsRidden);

} // namespace kavento::query
