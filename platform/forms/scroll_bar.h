// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

#include "platform/forms/control.h"

class QScrollBar;

namespace kavento::forms {

// A horizontal or vertical scroll bar with 16-bit values. onChange runs once for every real
// change of Value, whether the user moves the bar or the program assigns a new value (an
// assignment of the current value, or a new Min or Max that leaves it in range, runs nothing).
// Min may exceed Max: the bar then runs the other way.
class ScrollBar : public Control {
public:
    ScrollBar(Form& form, std::u16string name, Control* container, Qt::Orientation orientation);

    std::u16string_view kindName() const override;
    Qt::Orientation orientation() const { return orientation_; }

    std::int16_t min() const { return min_; }
    std::int16_t max() const { return max_; }
    std::int16_t smallChange() const { return smallChange_; }
    std::int16_t largeChange() const { return largeChange_; }
    std::int16_t value() const;

    // A Value outside Min to Max, and a change step below 1, are refused with
    // CTL_E_INVALIDPROPERTYVALUE. A new Min or Max brings Value into the new range.
    com::HRESULT setMin(std::int16_t value);
    com::HRESULT setMax(std::int16_t value);
    com::HRESULT setSmallChange(std::int16_t value);
    com::HRESULT setLargeChange(std::int16_t value);
    com::HRESULT setValue(std::int16_t value);

    QScrollBar* scrollBar() const;

    std::function<void()> onChange;

protected:
    void applyBackColor(const QColor&) override {}

private:
    void applyRange();

    Qt::Orientation orientation_;
    std::int16_t min_ = 0;
    std::int16_t max_ = 32767;
    std::int16_t smallChange_ = 1;
    std::int16_t largeChange_ = 1;
};

} // namespace kavento::forms
