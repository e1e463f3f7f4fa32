// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/text_box.h"

#include <QLineEdit>

#include "platform/forms/qt_text.h"

namespace kavento::forms {

TextBox::TextBox(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QLineEdit) {
    addStandardMembers();
    addTextProperty(u"Text", member::Text, &TextBox::text, &TextBox::setText);
    // textChanged fires for setText as well as typing, so onChange covers both. The connection
    // uses the line edit as its context.
    QObject::connect(lineEdit(), &QLineEdit::textChanged, lineEdit(), [this] {
        if (onChange)
            onChange();
    });
    setBackColor(0x80000005u);
    setForeColor(0x80000008u);
}

QLineEdit* TextBox::lineEdit() const {
    return static_cast<QLineEdit*>(widget());
}

std::u16string TextBox::text() const {
    return widgetText(lineEdit());
}

void TextBox::setText(std::u16string_view text) {
    setWidgetText(lineEdit(), text);
}

// QPalette::Base is the role a line edit fills its text area with. That is why the back color goes
// there.
void TextBox::applyBackColor(const QColor& color) {
    QPalette p = lineEdit()->palette();
    p.setColor(QPalette::Base, color);
    lineEdit()->setPalette(p);
}

} // namespace kavento::forms
