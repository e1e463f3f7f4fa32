// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kavento::ui {

std::unique_ptr<QTranslator> loadQtTranslation(const QString& language) {
    auto translator = std::make_unique<QTranslator>();
    // "qtbase_zh_CN.qm", else "qtbase_zh.qm".
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The load fails when Qt's translations folder has no file for this locale; null lets the
        // caller install nothing.
        return nullptr;
    }
    // Ownership passes to the caller, which must keep it alive for as long as it is installed.
    return translator;
}

} // namespace kavento::ui
