#include "platform/forms/scroll_bar.h"

#include <algorithm>

#include <QScrollBar>

namespace kavento::forms {

using namespace com;

ScrollBar::ScrollBar(Form& form, std::u16string name, Control* container,
                     Qt::Orientation orientation)
    : Control(form, std::move(name), container, new QScrollBar(orientation))
    , orientation_(orientation) {
    applyRange();
    scrollBar()->setSingleStep(smallChange_);
    scrollBar()->setPageStep(largeChange_);
    QObject::connect(scrollBar(), &QScrollBar::valueChanged, scrollBar(), [this] {
        if (onChange)
            onChange();
    });

    addEnabledMembers();
    addTabIndexMembers();
    const auto property = [this](std::u16string name, DispId id,
                                 std::int16_t (ScrollBar::*get)() const,
                                 HRESULT (ScrollBar::*set)(std::int16_t)) {
        addProperty<std::int16_t>(
            std::move(name), id, [this, get] { return Variant((this->*get)()); },
            [this, set](std::int16_t v) { return (this->*set)(v); });
    };
    property(u"Min", member::Min, &ScrollBar::min, &ScrollBar::setMin);
    property(u"Max", member::Max, &ScrollBar::max, &ScrollBar::setMax);
    property(u"SmallChange", member::SmallChange, &ScrollBar::smallChange,
             &ScrollBar::setSmallChange);
    property(u"LargeChange", member::LargeChange, &ScrollBar::largeChange,
             &ScrollBar::setLargeChange);
    property(u"Value", member::Value, &ScrollBar::value, &ScrollBar::setValue);
}

std::u16string_view ScrollBar::kindName() const {
    return orientation_ == Qt::Horizontal ? u"HScrollBar" : u"VScrollBar";
}

QScrollBar* ScrollBar::scrollBar() const {
    return static_cast<QScrollBar*>(widget());
}

std::int16_t ScrollBar::value() const {
    return scrollBar() ? static_cast<std::int16_t>(scrollBar()->value()) : min_;
}

void ScrollBar::applyRange() {
    // Qt wants the smaller end first; a reversed range is shown the other way round.
    scrollBar()->setInvertedAppearance(min_ > max_);
    scrollBar()->setInvertedControls(min_ > max_);
    scrollBar()->setRange(std::min(min_, max_), std::max(min_, max_));
}

HRESULT ScrollBar::setMin(std::int16_t value) {
    min_ = value;
    applyRange();
    return S_OK;
}

HRESULT ScrollBar::setMax(std::int16_t value) {
    max_ = value;
    applyRange();
    return S_OK;
}

HRESULT ScrollBar::setSmallChange(std::int16_t value) {
    if (value < 1)
        return CTL_E_INVALIDPROPERTYVALUE;
    smallChange_ = value;
    scrollBar()->setSingleStep(value);
    return S_OK;
}

HRESULT ScrollBar::setLargeChange(std::int16_t value) {
    if (value < 1)
        return CTL_E_INVALIDPROPERTYVALUE;
    largeChange_ = value;
    scrollBar()->setPageStep(value);
    return S_OK;
}

HRESULT ScrollBar::setValue(std::int16_t value) {
    if (value < std::min(min_, max_) || value > std::max(min_, max_))
        return CTL_E_INVALIDPROPERTYVALUE;
    // QScrollBar reports a change only when the value really changes.
    scrollBar()->setValue(value);
    return S_OK;
}

} // namespace kavento::forms
