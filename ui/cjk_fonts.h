// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kavento::ui {

// Makes every Chinese text of the program render on a machine without the fonts its design
// names: the font names of the design ("宋体") are mapped to installed CJK fonts, and the
// application font falls back to a Simplified Chinese one for what the desktop font lacks.
// Call once, after the application object exists and before any window is made.
void installCjkFonts();

} // namespace kavento::ui
