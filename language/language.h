// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The languages the program speaks: its own texts are written in Chinese (the source language);
// every other language is a translation built into the program from translations/*.ts.

#include <memory>
#include <string>

#include <QLocale>
#include <QString>
#include <QStringList>

class QTranslator;

namespace kavento::language {

// The name of the source language.
inline constexpr char kSourceLanguage[] = "zh_CN";

// The names of the translations built into the program ("en", "pt_BR"), sorted.
QStringList builtInTranslations();

// The language for a user whose wishes are `wanted` (most wanted first, as
// QLocale::uiLanguages gives them, "en-GB" or "en_GB"): the first one the program speaks,
// taken as the translation of its own name, of its language and country, or of its language
// alone ("en-Latn-GB" is spoken by "en_GB" or "en"). Chinese and the C/POSIX locale are the
// source language itself; so is a list that names nothing the program speaks.
QString chooseLanguage(const QStringList& wanted, const QStringList& translations);

// One language of the program: its name and, unless it is the source language, its translation.
class Language {
public:
    // The source language.
    Language();

    // The language of `locale` (LANGUAGE, LC_ALL, LC_MESSAGES and LANG for the system's).
    static Language forLocale(const QLocale& locale);
    // The translation of that name, or the source language when there is none.
    static Language named(const QString& name);

    // "zh_CN" for the source language.
    const QString& name() const { return name_; }
    bool isSource() const { return translator_ == nullptr; }
    // The translation, for an application to install; null for the source language.
    QTranslator* translator() const { return translator_.get(); }

    // `source` (UTF-8, from `context`) in this language; the source text where the translation
    // has none. Every "%n" becomes `n` in decimal, after the plural form of `n` was chosen.
    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const;

private:
    QString name_;
    std::shared_ptr<QTranslator> translator_;
};

// "%n" in `text` replaced by `n` in decimal (nothing happens for a negative n).
QString withCount(QString text, int n);

// The conversions between the texts of the queries and Qt's.
QString qs(std::u16string_view text);
std::u16string u16(const QString& text);

} // namespace kavento::language
