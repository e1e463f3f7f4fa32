// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/program_language.h"

#include <memory>

#include <QCoreApplication>
#include <QTranslator>

#include "ui/qt_translations.h"

namespace kavento::ui {

namespace {

// Holds the language last set, and the Qt translator loaded for it, which is owned here so that it
// lives exactly as long as it is installed.
struct Installed {
    language::Language language;
    std::unique_ptr<QTranslator> qt;
};

Installed& installed() {
    // Made on first use, so programLanguage() before any setProgramLanguage() returns a
    // default-constructed Language.
    static Installed state;
    return state;
}

} // namespace

const language::Language& programLanguage() {
    return installed().language;
}

void setProgramLanguage(language::Language language) {
    Installed& state = installed();
    if (QTranslator* own = state.language.translator()) {
        QCoreApplication::removeTranslator(own);
    }
    if (state.qt) {
        QCoreApplication::removeTranslator(state.qt.get());
    }
    state.language = std::move(language);
    state.qt = loadQtTranslation(state.language.name());
    if (state.qt) {
        QCoreApplication::installTranslator(state.qt.get());
    }
    // Installed after Qt's: the application asks the most recently installed translator first, so
    // the program's own texts win over Qt's.
    if (QTranslator* own = state.language.translator()) {
        QCoreApplication::installTranslator(own);
    }
}

} // namespace kavento::ui
