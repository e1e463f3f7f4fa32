// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "platform/forms/control.h"

class QLineEdit;

namespace kavento::forms {

// A one-line text box. onChange runs on every change of its text, typed or set by the program.
class TextBox : public Control {
public:
    TextBox(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"TextBox"; }

    std::u16string text() const;
    void setText(std::u16string_view text);
    QLineEdit* lineEdit() const;

    std::function<void()> onChange;

protected:
    void applyBackColor(const QColor& color) override;
};

} // namespace kavento::forms
