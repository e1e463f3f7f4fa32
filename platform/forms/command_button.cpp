// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/command_button.h"

#include <QKeyEvent>
#include <QPushButton>

#include "platform/forms/qt_text.h"

namespace kavento::forms {

namespace {

// A push button that Enter presses while it has the focus, as Space does: the way buttons work
// on the platform the forms come from. Qt leaves Enter to a dialog's default button.
class PushButton final : public QPushButton {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

CommandButton::CommandButton(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new PushButton) {
    addEnabledMembers();
    addBackColorMembers();
    addFontMembers();
    addTabIndexMembers();
    addTextProperty(u"Caption", member::Caption, &CommandButton::caption,
                    &CommandButton::setCaption);
    QObject::connect(button(), &QPushButton::clicked, button(), [this] {
        if (onClick)
            onClick();
    });
}

QPushButton* CommandButton::button() const {
    return static_cast<QPushButton*>(widget());
}

std::u16string CommandButton::caption() const {
    return widgetText(button());
}

void CommandButton::setCaption(std::u16string_view caption) {
    setWidgetText(button(), caption);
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
