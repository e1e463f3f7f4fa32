// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QProxyStyle>

namespace kavento::ui {

// The application's style, answering one question without asking every image plugin: the icon
// of the extension button that every menu bar makes (and shows only when its menus overflow).
// Qt reads that icon's pictures by file name, which makes it ask each image plugin whether it
// reads them, and so load them all and libjpeg with them. This style answers with the same
// pictures read as the PNG they are, where the style it stands over (Fusion) would answer with
// exactly them; every other question, and any other style, is the style's own.
class ExtensionIconStyle : public QProxyStyle {
public:
    // Stands over `base`, taking it over as QProxyStyle does.
    explicit ExtensionIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    bool answersItself_ = false;
};

// Puts the application's style under an ExtensionIconStyle. Call once, after the application
// object exists and before any window is made.
void installExtensionIconStyle();

} // namespace kavento::ui
