// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/ole_color.h"

#include <QGuiApplication>

namespace kavento::com {

namespace {

struct SystemRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Index -> palette role, for the desktop colours of the original platform. Index 25 was never
// assigned there.
bool roleOf(std::uint8_t index, SystemRole& out) {
    using P = QPalette;
    static const SystemRole table[] = {
        {P::Active, P::Button},            // 0 scroll bars
        {P::Active, P::Dark},              // 1 desktop
        {P::Active, P::Highlight},         // 2 active title bar
        {P::Inactive, P::Highlight},       // 3 inactive title bar
        {P::Active, P::Window},            // 4 menu bar
        {P::Active, P::Base},              // 5 window background
        {P::Active, P::Shadow},            // 6 window frame
        {P::Active, P::WindowText},        // 7 menu text
        {P::Active, P::Text},              // 8 window text
        {P::Active, P::HighlightedText},   // 9 title bar text
        {P::Active, P::Button},            // 10 active border
        {P::Inactive, P::Button},          // 11 inactive border
        {P::Active, P::Dark},              // 12 application workspace
        {P::Active, P::Highlight},         // 13 highlight
        {P::Active, P::HighlightedText},   // 14 highlight text
        {P::Active, P::Button},            // 15 button face
        {P::Active, P::Dark},              // 16 button shadow
        {P::Disabled, P::Text},            // 17 grey text
        {P::Active, P::ButtonText},        // 18 button text
        {P::Inactive, P::HighlightedText}, // 19 inactive title bar text
        {P::Active, P::Light},             // 20 button highlight
        {P::Active, P::Shadow},            // 21 3-D dark shadow
        {P::Active, P::Midlight},          // 22 3-D light
        {P::Active, P::ToolTipText},       // 23 tooltip text
        {P::Active, P::ToolTipBase},       // 24 tooltip background
        {P::Active, P::NoRole},            // 25 unassigned
        {P::Active, P::Link},              // 26 hot-tracked item
        {P::Active, P::Highlight},         // 27 gradient of the active title bar
        {P::Inactive, P::Highlight},       // 28 gradient of the inactive title bar
        {P::Active, P::Highlight},         // 29 menu highlight
        {P::Active, P::Window},            // 30 menu bar face
    };
    if (index >= std::size(table) || table[index].role == P::NoRole)
        return false;
    out = table[index];
    return true;
}

} // namespace

HRESULT translateColor(OleColor color, QColor& out, const QPalette& palette) {
    const std::uint32_t high = color >> 24;
    if (high == 0x80) {
        if (color & 0x00FFFF00u)
            return E_INVALIDARG;
        SystemRole role{};
        if (!roleOf(static_cast<std::uint8_t>(color & 0xFF), role))
            return E_INVALIDARG;
        out = palette.color(role.group, role.role);
        return S_OK;
    }
    // 0x02: a palette-relative colour, which on a true-colour desktop is the plain colour.
    if (high != 0x00 && high != 0x02)
        return E_INVALIDARG;
    out = QColor(static_cast<int>(color & 0xFF), static_cast<int>(color >> 8 & 0xFF),
                 static_cast<int>(color >> 16 & 0xFF));
    return S_OK;
}

QColor colorFromOle(OleColor color, const QPalette& palette) {
    QColor c;
    if (FAILED(translateColor(color, c, palette)))
        return QColor();
    return c;
}

QColor colorFromOle(OleColor color) {
    return colorFromOle(color, QGuiApplication::palette());
}

OleColor oleFromColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return static_cast<OleColor>(rgb.red()) | static_cast<OleColor>(rgb.green()) << 8 |
           static_cast<OleColor>(rgb.blue()) << 16;
}

} // namespace kavento::com
