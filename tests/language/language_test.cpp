// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of the program's language by the user's locale, and the texts of the queries in
// the source language (character for character the procedures' own) and in English.

#include "language/language.h"
#include "language/translated_texts.h"
#include "query/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_text.h"

namespace kavento::language {
namespace {

// One choice case: the locale names a user wishes for, most wanted first, and the translation name
// that must be chosen from them. Both are plain Latin-1 C strings.
struct ChoiceCase {
    std::vector<const char*> wanted;
    const char* chosen;
};

// GoogleTest calls this to name a parameter in its output. Each wished name is widened to UTF-16
// so that the shared caseList formatter can print the list. A failing case then reads like "[list]
// speaks en".
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    std::vector<std::u16string> wanted;
    for (const char* w : c.wanted) {
        wanted.push_back(QString::fromLatin1(w).toStdU16String());
    }
    *os << test::caseList(wanted) << " speaks " << c.chosen;
}

class ChooseLanguageTest : public ::testing::TestWithParam<ChoiceCase> {};

// The program offers only en, pt and pt_BR here. The source language zh_CN is not among them, yet
// the cases expect it both when it is wished for first and when nothing else matches. For example,
// {"fr", "fr-FR", "en", "en-US"} skips French, which has no translation, and lands on en.
TEST_P(ChooseLanguageTest, TheFirstLanguageTheProgramSpeaksWins) {
    QStringList wanted;
    for (const char* w : GetParam().wanted) {
        wanted.append(QString::fromLatin1(w));
    }
    // pt_BR sits beside pt, so the cases can tell a country's own translation ("pt-BR" and
    // "pt-Latn-BR" give pt_BR) from its language's ("pt-PT" gives pt).
    const QStringList translations = {QStringLiteral("en"), QStringLiteral("pt"),
                                      QStringLiteral("pt_BR")};
    EXPECT_EQ(chooseLanguage(wanted, translations), QString::fromLatin1(GetParam().chosen));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseLanguageTest,
    ::testing::Values(
        // The C and POSIX locales and Chinese are the source language.
        ChoiceCase{{"C"}, "zh_CN"}, ChoiceCase{{"POSIX"}, "zh_CN"},
        ChoiceCase{{"zh-CN", "zh-Hans-CN", "zh"}, "zh_CN"}, ChoiceCase{{"zh-TW"}, "zh_CN"},
        // English of any country is the English translation.
        ChoiceCase{{"en-US", "en-Latn-US", "en"}, "en"}, ChoiceCase{{"en-GB", "en-Latn-GB"}, "en"},
        ChoiceCase{{"en_AU.UTF-8"}, "en"},
        // A language without a translation gives way to the next one wished for...
        ChoiceCase{{"fr", "fr-FR", "en", "en-US"}, "en"},
        // ... and the source language is one of them: Chinese before English stays Chinese.
        ChoiceCase{{"de", "zh-CN", "en"}, "zh_CN"},
        // Nothing the program speaks: the source language.
        ChoiceCase{{"de-DE", "de"}, "zh_CN"}, ChoiceCase{{}, "zh_CN"}, ChoiceCase{{""}, "zh_CN"},
        // A country's own translation before its language's.
        ChoiceCase{{"pt-BR"}, "pt_BR"}, ChoiceCase{{"pt-PT", "pt"}, "pt"},
        ChoiceCase{{"pt-Latn-BR"}, "pt_BR"}));

// forLocale maps en_US and en_GB to the one English translation. The C locale, zh_CN and de_DE
// (which has no translation) all give the source language, which carries no translator object.
TEST(LanguageTest, TheLocaleChoosesABuiltInTranslation) {
    EXPECT_TRUE(builtInTranslations().contains(QStringLiteral("en")));
    const Language english = Language::forLocale(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(english.name(), QStringLiteral("en"));
    EXPECT_FALSE(english.isSource());
    EXPECT_EQ(Language::forLocale(QLocale(QStringLiteral("en_GB"))).name(), QStringLiteral("en"));
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QStringLiteral("zh_CN")), QLocale(QStringLiteral("de_DE"))}) {
        const Language language = Language::forLocale(locale);
        EXPECT_TRUE(language.isSource()) << locale.name().toStdString();
        EXPECT_EQ(language.name(), QStringLiteral("zh_CN"));
        EXPECT_EQ(language.translator(), nullptr);
    }
    // A name with no translation falls back to the source language as well, rather than to an
    // empty or failed language.
    EXPECT_TRUE(Language::named(QStringLiteral("xx")).isSource());
}

// A text missing from the catalogue comes back as given, even in English. With a count, its %n is
// still replaced (3 gives "3 不在目录里"). A default-constructed Language is the source language and
// leaves known texts unchanged too.
TEST(LanguageTest, ATextWithoutTranslationIsItsSource) {
    const Language english = Language::named(QStringLiteral("en"));
    EXPECT_EQ(english.translate("Queries", "不在目录里的文字"), QStringLiteral("不在目录里的文字"));
    EXPECT_EQ(english.translate("Queries", "%n 不在目录里", nullptr, 3),
              QStringLiteral("3 不在目录里"));
    EXPECT_EQ(Language().translate("Form1", "查讯"), QStringLiteral("查讯"));
    EXPECT_EQ(english.translate("Form1", "查讯"), QStringLiteral("Search"));
}

// Every %n takes the count, and a lone % such as "100%" is left as it is. A negative count leaves
// the markers untouched, so -1 keeps "%n stays" verbatim.
TEST(LanguageTest, EveryCountMarkerTakesTheCount) {
    EXPECT_EQ(withCount(QStringLiteral("%n, %n and 100%"), 7), QStringLiteral("7, 7 and 100%"));
    EXPECT_EQ(withCount(QStringLiteral("%n"), 0), QStringLiteral("0"));
    EXPECT_EQ(withCount(QStringLiteral("%n stays"), -1), QStringLiteral("%n stays"));
}

// Names that a careless substitution would change: markers of Qt's and of the catalogue's own.
const std::vector<std::u16string> kAwkwardNames = {u"爱群大厦", u"%1", u"%2站", u"%n", u"50%", u""};

// In the source language, the catalogue-driven texts must equal the procedures' own texts for
// every awkward name, every nearby list and every count. The fixed sentences at the end pin down
// the source wording itself, so both sides cannot drift together.
TEST(SourceTextsTest, TheTranslatedTextsInTheSourceLanguageAreTheProceduresOwn) {
    const TranslatedTexts translated{Language()};
    const query::Texts& source = query::sourceTexts();
    std::u16string sentence;
    EXPECT_EQ(translated.startBoxInitialText(), u"起点");
    EXPECT_EQ(translated.stopBoxInitialText(), u"终点");
    EXPECT_EQ(translated.hintRowText(), source.hintRowText());
    EXPECT_EQ(translated.noLineNumberMessage(), source.noLineNumberMessage());
    EXPECT_EQ(translated.lineNotFoundMessage(), source.lineNotFoundMessage());
    for (const std::u16string& name : kAwkwardNames) {
        // Three nearby lists are tried: an empty one, one holding the stop's own name, and one
        // carrying a literal %1 that a positional substitution could swallow.
        for (const std::vector<std::u16string>& nearby :
             {std::vector<std::u16string>{}, std::vector<std::u16string>{name},
              std::vector<std::u16string>{u"天寿路", name, u"%1"}}) {
            EXPECT_EQ(translated.noTransferMessage(name, nearby),
                      source.noTransferMessage(name, nearby))
                << test::caseText(name);
        }
        // Counts arrive as text, including "0", "1", an empty string and a non-number, and both
        // sides must turn each one into the same sentence.
        for (const std::u16string count : {u"13", u"1", u"0", u"", u"x"}) {
            std::u16string a;
            std::u16string b;
            // The buffers a and b are reused for the walking hint below, so both sides are also
            // compared starting from a buffer that already holds a sentence.
            translated.transferHint(a, name, name, u"277", count);
            source.transferHint(b, name, name, u"277", count);
            EXPECT_EQ(a, b) << test::caseText(name) << ' ' << test::caseText(count);
            translated.walkTransferHint(a, u"27", name, u"290", name, u"%5", count);
            source.walkTransferHint(b, u"27", name, u"290", name, u"%5", count);
            EXPECT_EQ(a, b) << test::caseText(name) << ' ' << test::caseText(count);
        }
    }
    // The source walking hint keeps the procedures' spacing and full-width quotes exactly: a space
    // after 搭 and 转, and four hyphens before the stop count.
    source.walkTransferHint(sentence, u"27", u"小港酒店", u"290", u"小港医院", u"18", u"7");
    EXPECT_EQ(sentence,
              u"搭 27线车到“小港酒店”站，步行约290米到“小港医院”站转 18线车----共经过7个站");
    source.transferHint(sentence, u"1", u"爱群大厦", u"277", u"13");
    EXPECT_EQ(sentence, u"搭 1线车到“爱群大厦”站转 277线车----共经过13个站");
    EXPECT_EQ(
        source.noTransferMessage(u"天河北路", std::vector<std::u16string>{u"天寿路", u"林和中路"}),
        u"查不到换乘的站点，请输入天河北路附近的另一个站点试试,天寿路,林和中路");
}

// English sentences pick singular or plural from the count ("1 stop", but "0 stops" and "13
// stops"). Stop and line names such as "%2" or 夜2 must pass through without being taken for
// markers.
TEST(EnglishTextsTest, SentencesWithProperPluralsAndNamesUntouched) {
    const TranslatedTexts english{Language::named(QStringLiteral("en"))};
    EXPECT_EQ(english.startBoxInitialText(), u"From");
    EXPECT_EQ(english.stopBoxInitialText(), u"To");
    EXPECT_EQ(english.hintRowText(), u"Trip");
    EXPECT_EQ(english.noLineNumberMessage(), u"Please type a line number.");
    EXPECT_EQ(english.lineNotFoundMessage(),
              u"There is no line of that number. Please try another one.");
    // With no nearby stops, the English sentence ends right after the quoted stop. With some, it
    // adds ", such as" followed by the names joined by commas.
    EXPECT_EQ(english.noTransferMessage(u"无此站名", {}),
              u"No connection with at most one change was found. Please try another stop near "
              u"“无此站名”.");
    EXPECT_EQ(english.noTransferMessage(u"天河北路",
                                        std::vector<std::u16string>{u"天寿路", u"%1", u"林和中路"}),
              u"No connection with at most one change was found. Please try another stop near "
              u"“天河北路”, such as 天寿路, %1, 林和中路.");

    // The buffer starts out holding text, so the exact results that follow show the hint replaces
    // the contents rather than appending to them.
    std::u16string sentence = u"an old sentence in the reused buffer";
    english.transferHint(sentence, u"1", u"爱群大厦", u"277", u"13");
    EXPECT_EQ(sentence, u"Take line 1 to “爱群大厦”, change to line 277: 13 stops in all");
    english.transferHint(sentence, u"M1", u"%2", u"夜2", u"1");
    EXPECT_EQ(sentence, u"Take line M1 to “%2”, change to line 夜2: 1 stop in all");
    english.transferHint(sentence, u"A", u"B", u"C", u"0");
    EXPECT_EQ(sentence, u"Take line A to “B”, change to line C: 0 stops in all");
    english.walkTransferHint(sentence, u"27", u"小港酒店", u"290", u"小港医院", u"18", u"7");
    EXPECT_EQ(sentence, u"Take line 27 to “小港酒店”, walk about 290 m to “小港医院”, change to "
                        u"line 18: 7 stops in all");
    english.walkTransferHint(sentence, u"1", u"乙", u"140", u"戊", u"2", u"1");
    EXPECT_EQ(sentence,
              u"Take line 1 to “乙”, walk about 140 m to “戊”, change to line 2: 1 stop in all");
}

} // namespace
} // namespace kavento::language
