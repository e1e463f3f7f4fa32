// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/forms/control.h"

class QLabel;

namespace kavento::forms {

// A label: a caption in the label's font and colours.
class Label : public Control {
public:
    Label(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"Label"; }

    std::u16string caption() const;
    void setCaption(std::u16string_view caption);
    QLabel* label() const;

    // A label that works as a link (its click opens something): assistive technology is told
    // it is a link, named by its caption, and can press it, which runs onClick.
    void setLink(bool link);
    bool isLink() const { return link_; }

private:
    bool link_ = false;
};

} // namespace kavento::forms
