// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/forms/control.h"

class QPushButton;

namespace kavento::forms {

// A push button; onClick runs when it is pressed, by mouse or keyboard (Space, or Enter while it
// has the focus).
class CommandButton : public Control {
public:
    CommandButton(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"CommandButton"; }

    std::u16string caption() const;
    void setCaption(std::u16string_view caption);
    QPushButton* button() const;
    // Presses the button as the user would.
    void click();

protected:
    void applyBackColor(const QColor& color) override;
    bool raisesMouseClick() const override { return false; }
};

} // namespace kavento::forms
