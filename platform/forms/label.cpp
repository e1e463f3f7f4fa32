#include "platform/forms/label.h"

#include <QLabel>

namespace kavento::forms {

Label::Label(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QLabel) {
    label()->setTextFormat(Qt::PlainText);
    label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label()->setWordWrap(true);
    addEnabledMembers();
    addBackColorMembers();
    addForeColorMembers();
    addFontMembers();
    addTabIndexMembers();
    addProperty<std::u16string>(
        u"Caption", member::Caption, [this] { return com::Variant(caption()); },
        [this](std::u16string v) {
            setCaption(v);
            return com::S_OK;
        });
    setBackColor(backColor());
    setForeColor(foreColor());
}

QLabel* Label::label() const {
    return static_cast<QLabel*>(widget());
}

std::u16string Label::caption() const {
    return label() ? label()->text().toStdU16String() : std::u16string();
}

void Label::setCaption(std::u16string_view caption) {
    if (label())
        label()->setText(
            QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())));
}

} // namespace kavento::forms
