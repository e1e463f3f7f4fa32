// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/twips.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace kavento::forms {

namespace {

// Pixel values beyond this are of no use to a widget and would overflow its coordinates.
constexpr double kPixelLimit = 16777215.0;

// Asks for a screen only when the application is a QGuiApplication. A core-only application, a
// missing primary screen, or a non-positive resolution all fall back to 96 dpi.
double logicalDpi(bool horizontal) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const double dpi =
                horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
            if (dpi > 0)
                return dpi;
        }
    }
    return 96.0;
}

// NaN and infinities give 0. The rounded value is clamped before the int conversion, so the
// conversion cannot overflow. At 96 dpi (15 twips a pixel), 22 twips gives 1.47, which becomes 1,
// and 23 twips gives 1.53, which becomes 2.
int toPixels(double twips, double perPixel) {
    if (!std::isfinite(twips))
        return 0;
    double px = std::round(twips / perPixel);
    if (px > kPixelLimit)
        px = kPixelLimit;
    if (px < -kPixelLimit)
        px = -kPixelLimit;
    return static_cast<int>(px);
}

} // namespace

double twipsPerPixelX() {
    // At 96 dpi this is 1440 / 96 = 15 twips to a pixel.
    return kTwipsPerInch / logicalDpi(true);
}

double twipsPerPixelY() {
    return kTwipsPerInch / logicalDpi(false);
}

int twipsToPixelsX(double twips) {
    return toPixels(twips, twipsPerPixelX());
}

int twipsToPixelsY(double twips) {
    return toPixels(twips, twipsPerPixelY());
}

double pixelsToTwipsX(int pixels) {
    // This is neither rounded nor clamped. For example, 3 pixels at 96 dpi is 45 twips.
    return pixels * twipsPerPixelX();
}

double pixelsToTwipsY(int pixels) {
    return pixels * twipsPerPixelY();
}

} // namespace kavento::forms
