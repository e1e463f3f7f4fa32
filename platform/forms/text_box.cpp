#include "platform/forms/text_box.h"

#include <QLineEdit>

namespace kavento::forms {

TextBox::TextBox(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QLineEdit) {
    addEnabledMembers();
    addBackColorMembers();
    addForeColorMembers();
    addFontMembers();
    addTabIndexMembers();
    addProperty<std::u16string>(
        u"Text", member::Text, [this] { return com::Variant(text()); },
        [this](std::u16string v) {
            setText(v);
            return com::S_OK;
        });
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
    return lineEdit() ? lineEdit()->text().toStdU16String() : std::u16string();
}

void TextBox::setText(std::u16string_view text) {
    if (lineEdit())
        lineEdit()->setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

void TextBox::applyBackColor(const QColor& color) {
    QPalette p = lineEdit()->palette();
    p.setColor(QPalette::Base, color);
    lineEdit()->setPalette(p);
}

} // namespace kavento::forms
