// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "language/language.h"

namespace kavento::ui {

// The language the program speaks, the source language until one is set.
const language::Language& programLanguage();

// Makes `language` the program's: its translation of the program's texts and Qt's own
// translation into the same language are installed in the application (in place of those of
// the language set before), so that every window made from now on speaks it. Needs the
// application object.
void setProgramLanguage(language::Language language);

} // namespace kavento::ui
