// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/status_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include "platform/forms/form.h"
#include "platform/forms/qt_text.h"

namespace kavento::forms {

using namespace com;

namespace {

// Maps a panel number counted from 1 to the label in layout slot number minus 1. Zero, negative
// numbers and numbers past the count give null. For example, with 3 panels, number 3 reads slot 2
// and number 4 gives null. The cast assumes the bar's layout is the QHBoxLayout that the
// constructor installs.
QLabel* panelAt(QWidget* bar, int index) {
    auto* layout = static_cast<QHBoxLayout*>(bar->layout());
    if (index < 1 || index > layout->count())
        return nullptr;
    return qobject_cast<QLabel*>(layout->itemAt(index - 1)->widget());
}

} // namespace

StatusBar::StatusBar(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QFrame) {
    // Every panel is added to this layout, so its item count is the panel count.
    auto* layout = new QHBoxLayout(widget());
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    addEnabledMembers();
    addFontMembers();
    setBackColor(backColor());
}

// The docking_ flag guards against re-entry. dockControls may set this bar's geometry again, which
// calls back here, and without the flag the calls would recurse. A bar with a container is not
// docked, so it returns at once.
void StatusBar::geometryApplied() {
    if (docking_ || !dockedAtBottom())
        return;
    docking_ = true;
    form().dockControls();
    docking_ = false;
}

int StatusBar::panelCount() const {
    return widget() ? widget()->layout()->count() : 0;
}

int StatusBar::addPanel(std::u16string_view text) {
    auto* panel = new QLabel(widget());
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    panel->setText(toQString(text));
    widget()->layout()->addWidget(panel);
    // The count after the append equals the new panel's number. For example, a fourth panel
    // returns 4.
    return panelCount();
}

std::u16string StatusBar::panelText(int index) const {
    const QLabel* panel = widget() ? panelAt(widget(), index) : nullptr;
    return widgetText(panel);
}

HRESULT StatusBar::setPanelText(int index, std::u16string_view text) {
    QLabel* panel = widget() ? panelAt(widget(), index) : nullptr;
    if (!panel)
        return CTL_E_INVALIDPROPERTYVALUE;
    panel->setText(toQString(text));
    return S_OK;
}

} // namespace kavento::forms
