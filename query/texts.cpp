// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/texts.h"

#include "query/journey_sentence.h"

namespace kavento::query {

std::u16string Texts::startBoxInitialText() const {
    return std::u16string(kStartBoxInitialText);
}

std::u16string Texts::stopBoxInitialText() const {
    return std::u16string(kStopBoxInitialText);
}

std::u16string Texts::noLineNumberMessage() const {
    return std::u16string(kNoLineNumberMessage);
}

std::u16string Texts::lineNotFoundMessage() const {
    return std::u16string(kLineNotFoundMessage);
}

// With no nearby stops the message is just head, start and tail. Otherwise each nearby stop
// follows a comma, with none before the first.
std::u16string Texts::noTransferMessage(std::u16string_view start,
                                        std::span<const std::u16string> nearby) const {
    std::u16string message(kNoTransferMessageHead);
    message.append(start);
    message.append(kNoTransferMessageTail);
    for (const std::u16string& stop : nearby) {
        message.push_back(u',');
        message.append(stop);
    }
    return message;
}

std::u16string Texts::hintRowText() const {
    return std::u16string(kHintRowText);
}

// Overwrites `out` in place through assign, so the caller's buffer is reused. The sentence names
// the first line, the change stop, the second line and the stops ridden, in that order.
void Texts::transferHint(std::u16string& out, std::u16string_view firstLine,
                         std::u16string_view changeStop, std::u16string_view secondLine,
                         std::u16string_view stopsRidden) const {
    out.assign(u"搭 ");
    out.append(firstLine);
    out.append(u"线车到“");
    out.append(changeStop);
    out.append(u"”站转 ");
    out.append(secondLine);
    out.append(u"线车");
    out.append(u"----共经过");
    out.append(stopsRidden);
    out.append(u"个站");
}

// Replaces `out` with the sentence walkTransferSentence builds from the same six fields, passed in
// the same order.
void Texts::walkTransferHint(std::u16string& out, std::u16string_view firstLine,
                             std::u16string_view changeStop, std::u16string_view metres,
                             std::u16string_view walkStop, std::u16string_view secondLine,
                             std::u16string_view stopsRidden) const {
    out = walkTransferSentence(firstLine, changeStop, metres, walkStop, secondLine, stopsRidden);
}

// A function-local static is built once on the first call, and that first construction is
// thread-safe under C++11. Every caller shares this one instance.
const Texts& sourceTexts() {
    static const Texts texts;
    return texts;
}

// Accepts only unsigned decimal digits and returns -1 for anything else: empty, more than 18
// units, a sign or a space. Eighteen nines still fit in int64, so the loop cannot overflow. "042"
// gives 42.
std::int64_t countOf(std::u16string_view field) {
    if (field.empty() || field.size() > 18) {
        return -1;
    }
    std::int64_t value = 0;
    for (const char16_t c : field) {
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace kavento::query
