// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/translated_texts.h"

#include <climits>

namespace kavento::language {

TranslatedTexts::TranslatedTexts(Language language)
    : language_(std::move(language)) {}

std::u16string TranslatedTexts::startBoxInitialText() const {
    //: The start box's text before anything is typed (the box is emptied when searched so).
    return u16(language_.translate("Queries", "起点"));
}

std::u16string TranslatedTexts::stopBoxInitialText() const {
    //: The destination box's text before anything is typed.
    return u16(language_.translate("Queries", "终点"));
}

std::u16string TranslatedTexts::noLineNumberMessage() const {
    return u16(language_.translate("Queries", "请输入班线编号！"));
}

std::u16string TranslatedTexts::lineNotFoundMessage() const {
    return u16(language_.translate("Queries", "查不到该线的站点，请输入另一个试试！"));
}

std::u16string TranslatedTexts::noTransferMessage(std::u16string_view start,
                                                  std::span<const std::u16string> nearby) const {
    if (nearby.empty()) {
        //: %1 is the start text the user typed.
        return u16(language_.translate("Queries", "查不到换乘的站点，请输入%1附近的另一个站点试试")
                       .arg(qs(start)));
    }
    //: Between the names of the nearby stops in the message of a search without result.
    const QString separator = language_.translate("Queries", ",", "list of stops");
    QString list;
    for (const std::u16string& stop : nearby) {
        if (!list.isEmpty()) {
            list += separator;
        }
        list += qs(stop);
    }
    // One arg() call: a stop name holding "%2" stays as it is.
    //: %1 is the start text the user typed, %2 the list of the stops next to it.
    return u16(language_.translate("Queries", "查不到换乘的站点，请输入%1附近的另一个站点试试,%2")
                   .arg(qs(start), list));
}

std::u16string TranslatedTexts::hintRowText() const {
    //: The first column of the row that tells a journey with one change.
    return u16(language_.translate("Queries", "提示"));
}

void TranslatedTexts::transferHint(std::u16string& out, std::u16string_view firstLine,
                                   std::u16string_view changeStop, std::u16string_view secondLine,
                                   std::u16string_view stopsRidden) const {
    const std::int64_t count = query::countOf(stopsRidden);
    if (count < 0 || count > INT_MAX) {
        // No number to choose a plural form by: the source's own sentence, the count as given.
        query::Texts::transferHint(out, firstLine, changeStop, secondLine, stopsRidden);
        return;
    }
    const int stops = static_cast<int>(count);
    //: %1 and %3 are line names, %2 the stop where one changes; %n stops are ridden in all.
    out = u16(
        language_.translate("Queries", "搭 %1线车到“%2”站转 %3线车----共经过%n个站", nullptr, stops)
            .arg(qs(firstLine), qs(changeStop), qs(secondLine)));
}

void TranslatedTexts::walkTransferHint(std::u16string& out, std::u16string_view firstLine,
                                       std::u16string_view changeStop, std::u16string_view metres,
                                       std::u16string_view walkStop, std::u16string_view secondLine,
                                       std::u16string_view stopsRidden) const {
    const std::int64_t count = query::countOf(stopsRidden);
    if (count < 0 || count > INT_MAX) {
        query::Texts::walkTransferHint(out, firstLine, changeStop, metres, walkStop, secondLine,
                                       stopsRidden);
        return;
    }
    const int stops = static_cast<int>(count);
    //: %1 and %5 are line names, %2 the stop where one gets off, %4 the stop one walks to, %3
    //: the metres of the walk; %n stops are ridden in all.
    out = u16(language_
                  .translate("Queries",
                             "搭 %1线车到“%2”站，步行约%3米到“%4”站转 %5线车----共经过%n个站",
                             nullptr, stops)
                  .arg(qs(firstLine), qs(changeStop), qs(metres), qs(walkStop), qs(secondLine)));
}

} // namespace kavento::language
