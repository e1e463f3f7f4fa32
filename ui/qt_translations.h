// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QString>

class QTranslator;

namespace kavento::ui {

// Qt's own translation (standard buttons, dialogs, the edit boxes' menus) into `language`
// ("zh_CN", "en"), from the translations Qt installs (Debian: qt6-translations-l10n); null
// when Qt has none for it.
std::unique_ptr<QTranslator> loadQtTranslation(const QString& language);

} // namespace kavento::ui
