// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/forms/control.h"

namespace kavento::forms {

class PictureSurface;

// A picture box: a container with a background colour and a picture drawn at its natural
// size from the top-left corner of the inside of its border.
class PictureBox : public Control {
public:
    PictureBox(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"PictureBox"; }
    bool isContainer() const override { return true; }
    QWidget* clientWidget() const override;

    // 0: none; 1: a sunken single border (the default).
    int borderStyle() const { return borderStyle_; }
    void setBorderStyle(int style);

    // Inside the border, in twips.
    float scaleWidth() const;
    float scaleHeight() const;

    // How much of the inside, along its bottom edge, a control above the box covers (in twips,
    // 0 for none). The controls inside are shown only above it: Qt scrolls or moves a control
    // by copying what is on screen only where nothing else lies over it, so a map dragged
    // inside would otherwise be painted whole at every step.
    void setCoveredBottom(float twips);

protected:
    void applyBackColor(const QColor& color) override;
    void applyPicture() override;
    void geometryApplied() override;

private:
    PictureSurface* canvas_ = nullptr;
    int borderStyle_ = 1;
    float coveredBottom_ = 0;
};

} // namespace kavento::forms
