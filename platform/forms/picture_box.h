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

protected:
    void applyBackColor(const QColor& color) override;
    void applyPicture() override;
    void geometryApplied() override;

private:
    PictureSurface* canvas_ = nullptr;
    int borderStyle_ = 1;
};

} // namespace kavento::forms
