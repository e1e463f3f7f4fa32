// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>

#include "platform/com/hresult.h"
#include "platform/com/variant.h"

namespace kavento::com {

// OLE colours: 0x00BBGGRR is a plain colour; 0x80000000 | index is a system colour, which
// takes its value from the desktop's palette at the time it is drawn.
constexpr OleColor systemColor(std::uint8_t index) {
    return 0x80000000u | index;
}
constexpr bool isSystemColor(OleColor c) {
    return (c & 0xFF000000u) == 0x80000000u;
}

inline constexpr OleColor kScrollBars = systemColor(0);
inline constexpr OleColor kDesktop = systemColor(1);
inline constexpr OleColor kActiveTitleBar = systemColor(2);
inline constexpr OleColor kInactiveTitleBar = systemColor(3);
inline constexpr OleColor kMenuBar = systemColor(4);
inline constexpr OleColor kWindowBackground = systemColor(5);
inline constexpr OleColor kWindowFrame = systemColor(6);
inline constexpr OleColor kMenuText = systemColor(7);
inline constexpr OleColor kWindowText = systemColor(8);
inline constexpr OleColor kTitleBarText = systemColor(9);
inline constexpr OleColor kActiveBorder = systemColor(10);
inline constexpr OleColor kInactiveBorder = systemColor(11);
inline constexpr OleColor kApplicationWorkspace = systemColor(12);
inline constexpr OleColor kHighlight = systemColor(13);
inline constexpr OleColor kHighlightText = systemColor(14);
inline constexpr OleColor kButtonFace = systemColor(15);
inline constexpr OleColor kButtonShadow = systemColor(16);
inline constexpr OleColor kGrayText = systemColor(17);
inline constexpr OleColor kButtonText = systemColor(18);
inline constexpr OleColor kInactiveCaptionText = systemColor(19);
inline constexpr OleColor k3DHighlight = systemColor(20);
inline constexpr OleColor k3DDKShadow = systemColor(21);
inline constexpr OleColor k3DLight = systemColor(22);
inline constexpr OleColor kInfoText = systemColor(23);
inline constexpr OleColor kInfoBackground = systemColor(24);
inline constexpr OleColor kHotLight = systemColor(26);
inline constexpr OleColor kGradientActiveCaption = systemColor(27);
inline constexpr OleColor kGradientInactiveCaption = systemColor(28);
inline constexpr OleColor kMenuHighlight = systemColor(29);
inline constexpr OleColor kMenuBarFace = systemColor(30);

// The colour an OLE colour stands for. System colours map to the palette's roles (button face
// to Button, window background to Base, window text to Text, button text to ButtonText, ...).
// E_INVALIDARG for a system colour index the desktop has no colour for and for the palette
// forms (high byte other than 0x00, 0x02 or 0x80); `out` is then unchanged.
HRESULT translateColor(OleColor color, QColor& out, const QPalette& palette);

// translateColor with the application's palette; an invalid QColor when it fails.
QColor colorFromOle(OleColor color);
QColor colorFromOle(OleColor color, const QPalette& palette);

// 0x00BBGGRR of a colour (alpha is dropped).
OleColor oleFromColor(const QColor& color);

} // namespace kavento::com
