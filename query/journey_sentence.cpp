// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/journey_sentence.h"

namespace kavento::query {

// Appends the arguments between fixed fragments with no checks, so empty views simply leave gaps;
// e.g. "5", "A", "120", "B", "7", "9" give 搭 5线车到“A”站，步行约120米到“B”站转 7线车----共经过9个站.
std::u16string walkTransferSentence(std::u16string_view startLine, std::u16string_view stop,
                                    std::u16string_view metres, std::u16string_view walkStop,
                                    std::u16string_view destinationLine,
                                    std::u16string_view stopsRidden) {
    std::u16string sentence = u"搭 ";
    sentence.append(startLine);
    sentence.append(u"线车到“");
    sentence.append(stop);
    sentence.append(u"”站，步行约");
    sentence.append(metres);
    sentence.append(u"米到“");
    sentence.append(walkStop);
    sentence.append(u"”站转 ");
    sentence.append(destinationLine);
    // The count of stops ridden comes last, after the second line's name and the fixed dashes.
    sentence.append(u"线车----共经过");
    sentence.append(stopsRidden);
    sentence.append(u"个站");
    return sentence;
}

} // namespace kavento::query
