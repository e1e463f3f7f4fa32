#include "platform/forms/label.h"

#include <QLabel>

#include "platform/forms/qt_text.h"

namespace kavento::forms {

Label::Label(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QLabel) {
    label()->setTextFormat(Qt::PlainText);
    label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label()->setWordWrap(true);
    addStandardMembers();
    addTextProperty(u"Caption", member::Caption, &Label::caption, &Label::setCaption);
    setBackColor(backColor());
    setForeColor(foreColor());
}

QLabel* Label::label() const {
    return static_cast<QLabel*>(widget());
}

std::u16string Label::caption() const {
    return widgetText(label());
}

void Label::setCaption(std::u16string_view caption) {
    setWidgetText(label(), caption);
}

} // namespace kavento::forms
