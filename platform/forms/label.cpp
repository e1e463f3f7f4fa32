// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include "platform/forms/qt_text.h"

namespace kavento::forms {

namespace {

// The label's widget knows its control, for the accessible face of a link.
class LabelWidget final : public QLabel {
public:
    // Stays null until the Label constructor sets it. doAction and linkFactory both check it
    // first.
    Label* control = nullptr;
};

class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(LabelWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Link) {}

    // With no accessible name set, the label's own text becomes the name, so a link is named by
    // its caption.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Set on every state query, on top of what the widget reports.
        s.linked = true;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Only the press action does anything, and only when the widget knows its Label and onClick is
    // set. Any other action is ignored.
    void doAction(const QString& action) override {
        Label* label = static_cast<LabelWidget*>(widget())->control;
        if (action == pressAction() && label && label->onClick)
            label->onClick();
    }
};

// Returns null for anything but a LabelWidget whose Label is a link, so Qt falls back to its usual
// interface for it.
QAccessibleInterface* linkFactory(const QString&, QObject* object) {
    auto* widget = dynamic_cast<LabelWidget*>(object);
    if (widget && widget->control && widget->control->isLink())
        return new LinkAccessible(widget);
    return nullptr;
}

} // namespace

Label::Label(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new LabelWidget) {
    static_cast<LabelWidget*>(label())->control = this;
    // A function-local static runs its initialiser once, so the factory is installed once, by the
    // first Label constructed.
    static const bool linksKnown = [] {
        QAccessible::installFactory(&linkFactory);
        return true;
    }();
    (void)linksKnown;
    // Plain text, so a caption is shown exactly as written and never read as markup.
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

// linkFactory reads link_ each time Qt builds an interface, so only interfaces made after this
// call see the new value.
void Label::setLink(bool link) {
    link_ = link;
    // A face made before, with the other role, goes; the next one asked for has the right one.
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label());
        face && (face->role() == QAccessible::Link) != link)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

} // namespace kavento::forms
