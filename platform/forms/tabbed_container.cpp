// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/tabbed_container.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include "platform/forms/qt_text.h"
#include "platform/forms/twips.h"

namespace kavento::forms {

using namespace com;

namespace {

// The area under the tabs, drawn as a tab page's frame.
class TabArea final : public QWidget {
public:
    // The height is asked for on each paint, so a later setTabHeight shows on the next repaint
    // without changing the widget.
    explicit TabArea(std::function<int()> tabHeight)
        : tabHeight_(std::move(tabHeight)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        // The frame starts below the tab row. The row itself is drawn by the QTabBar child placed
        // over the top of this widget.
        option.rect = rect().adjusted(0, tabHeight_(), 0, 0);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &p, this);
    }

private:
    std::function<int()> tabHeight_;
};

} // namespace

TabbedContainer::TabbedContainer(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container,
              new TabArea([this] { return twipsToPixelsY(tabHeight_); })) {
    tabBar_ = new QTabBar(widget());
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(true);
    tabBar_->show();
    // With the tab bar as the connection's context, the connection ends when the tab bar is
    // destroyed.
    QObject::connect(tabBar_, &QTabBar::currentChanged, tabBar_,
                     [this](int tab) { tabChanged(tab); });

    addStandardMembers();
    // Tab reads the current tab as a 16-bit value. Writing it goes through setCurrentTab, so a tab
    // that does not exist is refused.
    addProperty<std::int16_t>(
        u"Tab", member::Tab, [this] { return Variant(static_cast<std::int16_t>(currentTab())); },
        [this](std::int16_t v) { return setCurrentTab(v); });
    addReadOnlyProperty(u"Tabs", member::Tabs,
                        [this] { return Variant(static_cast<std::int16_t>(tabCount())); });
    // Caption works on whichever tab is current. Before any tab exists, currentTab is -1, so
    // reading gives an empty string and writing fails with CTL_E_INVALIDPROPERTYVALUE.
    addProperty<std::u16string>(
        u"Caption", member::Caption, [this] { return Variant(tabCaption(currentTab())); },
        [this](std::u16string v) { return setTabCaption(currentTab(), v); });
    // TabCaption is an indexed getter with the same bounds check as tabCaption. Unlike tabCaption,
    // it reports an error instead of returning an empty string.
    members().add(DispatchMember::getter<std::int16_t>(u"TabCaption", member::TabCaption,
                                                       [this](std::int16_t tab, Variant& r) {
                                                           if (tab < 0 || tab >= tabCount())
                                                               return CTL_E_INVALIDPROPERTYVALUE;
                                                           r = tabCaption(tab);
                                                           return S_OK;
                                                       }));
    setBackColor(backColor());
}

TabbedContainer::~TabbedContainer() {
    // The tab bar goes with the widget, after this object: it must not report to it.
    tabBar_->blockSignals(true);
}

int TabbedContainer::tabCount() const {
    return tabBar_->count();
}

int TabbedContainer::addTab(std::u16string_view caption) {
    return tabBar_->addTab(toQString(caption));
}

std::u16string TabbedContainer::tabCaption(int tab) const {
    if (tab < 0 || tab >= tabCount())
        return {};
    return tabBar_->tabText(tab).toStdU16String();
}

HRESULT TabbedContainer::setTabCaption(int tab, std::u16string_view caption) {
    if (tab < 0 || tab >= tabCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    tabBar_->setTabText(tab, toQString(caption));
    return S_OK;
}

int TabbedContainer::currentTab() const {
    return tabBar_->currentIndex();
}

HRESULT TabbedContainer::setCurrentTab(int tab) {
    if (tab < 0 || tab >= tabCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    tabBar_->setCurrentIndex(tab);
    return S_OK;
}

// Returns -1 for a control that never entered this container or has since left it.
int TabbedContainer::tabOf(const Control& control) const {
    const auto it = members_.find(&control);
    return it == members_.end() ? -1 : it->second.tab;
}

HRESULT TabbedContainer::setControlTab(Control& control, int tab) {
    const auto it = members_.find(&control);
    if (it == members_.end() || tab < 0 || tab >= tabCount())
        return CTL_E_INVALIDPROPERTYVALUE;
    Membership& m = it->second;
    m.tab = tab;
    // The control is only moved when its parked state disagrees with the shown tab. Calling this
    // twice with the same tab therefore never shifts it by the offset twice.
    if (tab == shownTab_ && m.parked)
        unpark(control, m);
    else if (tab != shownTab_ && !m.parked)
        park(control, m);
    return S_OK;
}

void TabbedContainer::setTabHeight(float twips) {
    // Zero or negative heights become 0, and so does NaN, because the comparison is false for it.
    // The tab bar is then resized at once.
    tabHeight_ = twips > 0 ? twips : 0;
    geometryApplied();
}

void TabbedContainer::controlEntered(Control& control) {
    Membership m;
    // Before any tab has been shown, a new control is filed under tab 0 and left unparked. When
    // the first tab is added, tabChanged(0) keeps it in place.
    m.tab = shownTab_ >= 0 ? shownTab_ : 0;
    members_[&control] = m;
}

void TabbedContainer::controlLeft(Control& control) {
    // A control taken out keeps the Left it has, parked or not.
    members_.erase(&control);
}

void TabbedContainer::geometryApplied() {
    // The tab bar spans the full width at the top; the area below it is the shared client area.
    tabBar_->setGeometry(0, 0, widget()->width(), twipsToPixelsY(tabHeight_));
}

void TabbedContainer::park(Control& control, Membership& m) {
    m.originalLeft = control.left();
    // The subtraction is done in double. For example, Left 1200 gives a parked Left of -73800.
    m.parkedLeft = static_cast<float>(static_cast<double>(m.originalLeft) - kParkOffset);
    m.parked = true;
    control.setLeft(m.parkedLeft);
    // Out of sight, out of the keyboard's reach: a focus it had goes to the tabs.
    control.setParked(true, tabBar_);
}

void TabbedContainer::unpark(Control& control, Membership& m) {
    // Exactly the old value when nothing moved it while parked; else moved back by the offset.
    const float left = control.left() == m.parkedLeft
                           ? m.originalLeft
                           : static_cast<float>(static_cast<double>(control.left()) + kParkOffset);
    m.parked = false;
    control.setLeft(left);
    control.setParked(false);
}

void TabbedContainer::tabChanged(int tab) {
    const int previous = shownTab_;
    shownTab_ = tab;
    for (auto& [control, m] : members_) {
        // The map keys are const pointers. The cast gives back the mutable control so that it can
        // be moved.
        Control& c = *const_cast<Control*>(control);
        if (m.tab == tab && m.parked)
            unpark(c, m);
        else if (m.tab != tab && !m.parked)
            park(c, m);
    }
    // The first tab added is current without the user changing anything.
    if (previous < 0)
        return;
    // The handler gets the tab shown before the change. It runs after every member has been parked
    // or unparked for the new tab.
    if (onTabClick)
        onTabClick(previous);
}

} // namespace kavento::forms
