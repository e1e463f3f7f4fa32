// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavento::query {

// The source texts: the start and destination boxes' initial texts, the messages and the hint
// row.
inline constexpr std::u16string_view kStartBoxInitialText = u"起点";
inline constexpr std::u16string_view kStopBoxInitialText = u"终点";
inline constexpr std::u16string_view kNoLineNumberMessage = u"请输入班线编号！";
inline constexpr std::u16string_view kLineNotFoundMessage = u"查不到该线的站点，请输入另一个试试！";
inline constexpr std::u16string_view kNoTransferMessageHead = u"查不到换乘的站点，请输入";
inline constexpr std::u16string_view kNoTransferMessageTail = u"附近的另一个站点试试";
inline constexpr std::u16string_view kHintRowText = u"提示";

// The texts the procedures show, one function per text, each given what the text is made of
// (never pieced together by its callers), so that a translation can order and inflect them as
// its language needs. This base class gives the program's own texts, its source language; a
// layer with a translation system derives from it and gives them in the user's language.
class Texts {
public:
    virtual ~Texts() = default;

    // The initial texts of the start and destination boxes; a search treats a box that still
    // shows its initial text as empty.
    virtual std::u16string startBoxInitialText() const;
    virtual std::u16string stopBoxInitialText() const;

    // The line lookup's messages.
    virtual std::u16string noLineNumberMessage() const;
    virtual std::u16string lineNotFoundMessage() const;
    // The transfer search found nothing from `start`; `nearby` are the stops next to it.
    virtual std::u16string noTransferMessage(std::u16string_view start,
                                             std::span<const std::u16string> nearby) const;

    // The main text of the transfer report's hint row.
    virtual std::u16string hintRowText() const;
    // The journey sentence of one connection, written into `out` (whose buffer is reused):
    // take `firstLine` to `changeStop`, change to `secondLine`, `stopsRidden` stops in all
    // (the record's count, in decimal).
    virtual void transferHint(std::u16string& out, std::u16string_view firstLine,
                              std::u16string_view changeStop, std::u16string_view secondLine,
                              std::u16string_view stopsRidden) const;
    // The same for a change on foot: take `firstLine` to `changeStop`, walk about `metres` (in
    // decimal) to `walkStop`, change to `secondLine`, `stopsRidden` stops in all.
    virtual void walkTransferHint(std::u16string& out, std::u16string_view firstLine,
                                  std::u16string_view changeStop, std::u16string_view metres,
                                  std::u16string_view walkStop, std::u16string_view secondLine,
                                  std::u16string_view stopsRidden) const;
};

// The source texts.
const Texts& sourceTexts();

// The number a count field of a transfer record holds: its decimal digits; -1 for anything else
// (a count a translation cannot choose its plural form by).
std::int64_t countOf(std::u16string_view field);

} // namespace kavento::query
