// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/cjk_fonts.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace kavento::ui {

namespace {

// Installed by the set-up scripts (fonts-noto-cjk); the others are common on Linux desktops.
// The SC faces first, so that shared Han characters take their Simplified Chinese forms.
const QStringList kSongFonts = {
    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
    QStringLiteral("Droid Sans Fallback")};
const QStringList kSansFonts = {
    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback"),
    QStringLiteral("Noto Serif CJK SC")};

} // namespace

void installCjkFonts() {
    // The design's Song face by its Chinese and its Latin name.
    for (const QString& song : {QStringLiteral("宋体"), QStringLiteral("SimSun"),
                                QStringLiteral("新宋体"), QStringLiteral("NSimSun")})
        QFont::insertSubstitutions(song, kSongFonts);
    // The about box's FangSong, a Song-like face: the same Song faces stand in for it.
    for (const QString& fangSong :
         {QStringLiteral("仿宋_GB2312"), QStringLiteral("FangSong_GB2312"), QStringLiteral("仿宋"),
          QStringLiteral("FangSong")})
        QFont::insertSubstitutions(fangSong, kSongFonts);

    // The desktop's own font first, for Latin text; a CJK face behind it for the rest. The
    // design's metrics are those of a 9-point font.
    QFont font = QApplication::font();
    QStringList families{font.family()};
    for (const QString& cjk : kSansFonts) {
        if (!families.contains(cjk))
            families << cjk;
    }
    font.setFamilies(families);
    font.setPointSizeF(9);
    QApplication::setFont(font);
}

} // namespace kavento::ui
