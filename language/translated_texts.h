// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "language/language.h"
#include "query/texts.h"

namespace kavento::language {

// The texts of the queries in one language, through its translation; in the source language
// they are the source texts, character for character.
class TranslatedTexts final : public query::Texts {
public:
    explicit TranslatedTexts(Language language);

    const Language& language() const { return language_; }

    std::u16string startBoxInitialText() const override;
    std::u16string stopBoxInitialText() const override;
    std::u16string noLineNumberMessage() const override;
    std::u16string lineNotFoundMessage() const override;
    std::u16string noTransferMessage(std::u16string_view start,
                                     std::span<const std::u16string> nearby) const override;
    std::u16string hintRowText() const override;
    void transferHint(std::u16string& out, std::u16string_view firstLine,
                      std::u16string_view changeStop, std::u16string_view secondLine,
                      std::u16string_view stopsRidden) const override;
    void walkTransferHint(std::u16string& out, std::u16string_view firstLine,
                          std::u16string_view changeStop, std::u16string_view metres,
                          std::u16string_view walkStop, std::u16string_view secondLine,
                          std::u16string_view stopsRidden) const override;

private:
    Language language_;
};

} // namespace kavento::language
