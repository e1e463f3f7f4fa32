#include "platform/forms/command_button.h"

#include <QPushButton>

namespace kavento::forms {

CommandButton::CommandButton(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QPushButton) {
    addEnabledMembers();
    addBackColorMembers();
    addFontMembers();
    addTabIndexMembers();
    addProperty<std::u16string>(
        u"Caption", member::Caption, [this] { return com::Variant(caption()); },
        [this](std::u16string v) {
            setCaption(v);
            return com::S_OK;
        });
    QObject::connect(button(), &QPushButton::clicked, button(), [this] {
        if (onClick)
            onClick();
    });
}

QPushButton* CommandButton::button() const {
    return static_cast<QPushButton*>(widget());
}

std::u16string CommandButton::caption() const {
    return button() ? button()->text().toStdU16String() : std::u16string();
}

void CommandButton::setCaption(std::u16string_view caption) {
    if (button())
        button()->setText(
            QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())));
}

void CommandButton::click() {
    if (button())
        button()->click();
}

void CommandButton::applyBackColor(const QColor& color) {
    QPalette p = button()->palette();
    p.setColor(QPalette::Button, color);
    button()->setPalette(p);
}

} // namespace kavento::forms
