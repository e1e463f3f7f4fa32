// SPDX-License-Identifier: GPL-3.0-or-later
// busq in the language of the locale: its human answers are Chinese on the C and POSIX locales,
// on zh_CN and where no translation exists, English on an English locale (LANG or
// LC_MESSAGES); its tsv answers are the same in every locale.

#include "tests/cli/busq_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavento::cli::testing {
namespace {

using Locale = std::vector<std::string>;

const Locale kC = {"LANG=C"};
const Locale kEnglish = {"LANG=en_US.UTF-8"};

std::string describe(const Locale& locale) {
    std::string out;
    for (const std::string& setting : locale) {
        out += setting + " ";
    }
    return out;
}

const std::vector<Locale> kChineseLocales = {
    {"LANG=C"},
    {"LANG=POSIX"},
    {"LANG=zh_CN.UTF-8"},
    {"LANG=de_DE.UTF-8"},
    {"LANG=en_US.UTF-8", "LC_ALL=C"},
    {"LANG=en_US.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"},
    // As with gettext, the C locale ignores LANGUAGE.
    {"LANG=C", "LANGUAGE=en"},
};

const std::vector<Locale> kEnglishLocales = {
    {"LANG=en_US.UTF-8"},
    {"LANG=C", "LC_MESSAGES=en_GB.UTF-8"},
    {"LANG=en_AU"},
    // LANGUAGE lists the languages wished for: the first one busq speaks wins.
    {"LANG=de_DE.UTF-8", "LANGUAGE=fr:en"},
};

// The commands whose human answers hold the queries' texts.
const std::vector<std::vector<std::string>> kHumanCommands = {
    {"transfer", "南方大厦", "天河城"},
    {"transfer", "无此站名", "天河"},
    {"transfer", "天河北路", "无此站名"},
    {"line", "999"},
    {"line", ""},
    {"line", "84"},
};

TEST(BusqLanguageTest, TheChineseAnswersAreUnchangedWithoutAnEnglishLocale) {
    const BusqResult transfer = runBusq({"transfer", "南方大厦", "天河城"}, {}, kC);
    ASSERT_EQ(transfer.status, 0);
    EXPECT_EQ(transfer.lines().at(0), "提示  搭 1线车到“爱群大厦”站转 277线车----共经过13个站");
    EXPECT_EQ(runBusq({"line", "999"}, {}, kC).out,
              "message   查不到该线的站点，请输入另一个试试！\n");
    for (const Locale& locale : kChineseLocales) {
        for (const std::vector<std::string>& command : kHumanCommands) {
            EXPECT_EQ(runBusq(command, {}, locale).out, runBusq(command, {}, kC).out)
                << describe(locale) << command[0] << ' ' << command[1];
        }
    }
}

TEST(BusqLanguageTest, AnEnglishLocaleGetsEnglishAnswers) {
    for (const Locale& locale : kEnglishLocales) {
        SCOPED_TRACE(describe(locale));
        const BusqResult transfer = runBusq({"transfer", "南方大厦", "天河城"}, {}, locale);
        ASSERT_EQ(transfer.status, 0);
        const std::vector<std::string> lines = transfer.lines();
        EXPECT_EQ(lines.at(0),
                  "Trip  Take line 1 to “爱群大厦”, change to line 277: 13 stops in all");
        // Stop and line names are data: never translated.
        EXPECT_TRUE(lines.at(1).starts_with("1     芳村花园小区总站>芳村客运站>")) << lines.at(1);
        EXPECT_EQ(runBusq({"line", "999"}, {}, locale).out,
                  "message   There is no line of that number. Please try another one.\n");
        EXPECT_EQ(runBusq({"line", ""}, {}, locale).out, "message   Please type a line number.\n");
        EXPECT_EQ(runBusq({"transfer", "无此站名", "天河"}, {}, locale).out,
                  "message   No connection with at most one change was found. Please try another "
                  "stop near “无此站名”.\n");
    }
    // The boxes start with the English initial texts, which a search takes for empty.
    const BusqResult session = runBusq({}, "press\tpass\n", kEnglish);
    EXPECT_EQ(
        session.out,
        "(no search: the start or the destination is empty or shows its initial text)\nend\n");
    const BusqResult typed = runBusq({}, "type\tstart\tFrom\npress\tpass\n", kEnglish);
    EXPECT_TRUE(typed.out.ends_with("(no search: the start or the destination is empty or shows "
                                    "its initial text)\nend\n"))
        << typed.out;
}

TEST(BusqLanguageTest, TheTsvAnswersAreTheSameInEveryLocale) {
    std::vector<Locale> locales = kChineseLocales;
    locales.insert(locales.end(), kEnglishLocales.begin(), kEnglishLocales.end());
    const std::string session = "transfer\t南方大厦\t天河城\nline\t999\npress\tpass\nclick\t1\n";
    const std::vector<std::vector<std::string>> commands = {
        {"--tsv", "transfer", "南方大厦", "天河城"},
        {"--tsv", "transfer", "无此站名", "天河"},
        {"--tsv", "line", "999"},
        {"--tsv", "line", "1"},
        {"--tsv", "complete", "天河"},
        {"--tsv"}};
    for (const std::vector<std::string>& command : commands) {
        const BusqResult c = runBusq(command, session, kC);
        ASSERT_EQ(c.status, 0) << command.back();
        EXPECT_NE(c.out, "");
        for (const Locale& locale : locales) {
            const BusqResult other = runBusq(command, session, locale);
            EXPECT_EQ(other.out, c.out) << describe(locale) << command.back();
            EXPECT_EQ(other.status, c.status);
        }
    }
    EXPECT_NE(runBusq({"--tsv", "line", "999"}, {}, kEnglish).out.find("查不到该线的站点"),
              std::string::npos);
}

} // namespace
} // namespace kavento::cli::testing
