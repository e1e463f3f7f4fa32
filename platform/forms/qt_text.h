// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the controls' texts cross into Qt. Both sides are UTF-16, so a text crosses unit by
// unit, unpaired surrogates and all.

#include <string>
#include <string_view>

#include <QString>

namespace kavento::forms {

inline QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// For error texts, which the component layer carries as UTF-8.
inline std::string toUtf8(std::u16string_view text) {
    return toQString(text).toStdString();
}

// The text of a widget that may already be gone (empty then), and setting it.
template <typename Widget>
std::u16string widgetText(const Widget* widget) {
    return widget ? widget->text().toStdU16String() : std::u16string();
}
template <typename Widget>
void setWidgetText(Widget* widget, std::u16string_view text) {
    if (widget)
        widget->setText(toQString(text));
}

} // namespace kavento::forms
