// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/forms/control.h"

namespace kavento::forms {

// An image control: shows its picture at the picture's natural size, the control taking that
// size whenever it gets a picture, or stretched to the control. Its mouse events follow the
// rule of all controls: after a press it keeps the mouse until the button is released, so
// moves outside it still come to it, measured from its own top-left corner.
class Image : public Control {
public:
    Image(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"Image"; }

    bool stretch() const { return stretch_; }
    void setStretch(bool stretch);

protected:
    void applyPicture() override;
    void applyBackColor(const QColor&) override {}

private:
    void fitToPicture();

    bool stretch_ = false;
};

} // namespace kavento::forms
