// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kavento::forms {

// Twips: 1/1440 inch, the unit of every position and size the program works in. The scale
// comes from the primary screen's logical resolution (15 twips to a pixel at 96 dpi); without
// a screen it is taken as 96 dpi.
inline constexpr double kTwipsPerInch = 1440.0;

double twipsPerPixelX();
double twipsPerPixelY();

// Rounded to the nearest pixel and kept within what a widget can take.
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);

double pixelsToTwipsX(int pixels);
double pixelsToTwipsY(int pixels);

} // namespace kavento::forms
