// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/language.h"

#include <QDir>
#include <QTranslator>

// The translations live in this static library; they are registered explicitly, since nothing
// else would keep their initialiser in a program.
static void initTranslationResources() {
    Q_INIT_RESOURCE(kavento_translations);
}

namespace kavento::language {

namespace {

const QString& translationFolder() {
    static const QString folder = [] {
        initTranslationResources();
        return QStringLiteral(":/kavento/translations");
    }();
    return folder;
}

QString catalogueFile(const QString& name) {
    return translationFolder() + QStringLiteral("/kavento_") + name + QStringLiteral(".qm");
}

// "en-Latn-GB" as the names a catalogue may carry: "en_Latn_GB", "en_GB", "en".
QStringList namesFor(QString wish) {
    wish.replace(QLatin1Char('-'), QLatin1Char('_'));
    // An encoding or a modifier ("en_GB.UTF-8@euro") names no other language.
    wish = wish.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QStringList parts = wish.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return {};
    }
    QStringList names = {parts.join(QLatin1Char('_'))};
    if (parts.size() >= 3) {
        names.append(parts.front() + QLatin1Char('_') + parts.back());
    }
    if (parts.size() >= 2) {
        names.append(parts.front());
    }
    names.removeDuplicates();
    return names;
}

} // namespace

QStringList builtInTranslations() {
    // The catalogues are compiled in, so the list is made once. The names are matched here
    // rather than by a name filter, which QDir turns into a regular expression: compiling it
    // (to machine code) cost every start half a megabyte.
    static const QStringList names = [] {
        const QLatin1StringView prefix("kavento_");
        const QLatin1StringView suffix(".qm");
        QStringList found;
        const QStringList files = QDir(translationFolder()).entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) {
            // As the pattern "kavento_*.qm" matched: in any case.
            if (file.size() >= prefix.size() + suffix.size() &&
                file.startsWith(prefix, Qt::CaseInsensitive) &&
                file.endsWith(suffix, Qt::CaseInsensitive)) {
                found.append(file.mid(prefix.size(), file.size() - prefix.size() - suffix.size()));
            }
        }
        return found;
    }();
    return names;
}

QString chooseLanguage(const QStringList& wanted, const QStringList& translations) {
    for (const QString& wish : wanted) {
        const QStringList names = namesFor(wish);
        if (names.isEmpty()) {
            continue;
        }
        const QString language = names.back().toLower();
        if (language == QLatin1String("c") || language == QLatin1String("posix") ||
            language == QLatin1String("zh")) {
            return QString::fromLatin1(kSourceLanguage);
        }
        for (const QString& name : names) {
            if (translations.contains(name)) {
                return name;
            }
        }
    }
    return QString::fromLatin1(kSourceLanguage);
}

Language::Language()
    : name_(QString::fromLatin1(kSourceLanguage)) {}

Language Language::forLocale(const QLocale& locale) {
    // The C locale's list is "C" alone; Qt's own fallbacks never stand in for it.
    const QStringList wanted =
        locale.language() == QLocale::C ? QStringList{QStringLiteral("C")} : locale.uiLanguages();
    return named(chooseLanguage(wanted, builtInTranslations()));
}

Language Language::named(const QString& name) {
    Language language;
    if (name == QLatin1String(kSourceLanguage) || !builtInTranslations().contains(name)) {
        return language;
    }
    auto translator = std::make_shared<QTranslator>();
    if (translator->load(catalogueFile(name))) {
        language.name_ = name;
        language.translator_ = std::move(translator);
    }
    return language;
}

QString Language::translate(const char* context, const char* source, const char* disambiguation,
                            int n) const {
    QString text;
    if (translator_) {
        text = translator_->translate(context, source, disambiguation, n);
    }
    if (text.isEmpty()) {
        text = QString::fromUtf8(source);
    }
    return withCount(std::move(text), n);
}

QString withCount(QString text, int n) {
    if (n < 0) {
        return text;
    }
    const QString number = QString::number(n);
    for (qsizetype at = text.indexOf(QLatin1String("%n")); at >= 0;
         at = text.indexOf(QLatin1String("%n"), at + number.size())) {
        text.replace(at, 2, number);
    }
    return text;
}

QString qs(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string u16(const QString& text) {
    return text.toStdU16String();
}

} // namespace kavento::language
