// SPDX-License-Identifier: GPL-3.0-or-later
// The map viewer: dragging the map. The scroll bars' position rule (HScroll1_Change,
// VScroll1_Change) lives with the layout in main_window.cpp; a drag turns the pointer's place
// back into bar values by the inverse of that rule, so the bars always say where the map is.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/forms/image_control.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/scroll_bar.h"
#include "ui/main_window.h"

namespace kavento::ui {

namespace {

// To the nearest integer, halves to the even neighbour, whatever the floating-point rounding
// mode happens to be.
double roundHalfEven(double x) {
    const double down = std::floor(x);
    const double rest = x - down;
    if (rest < 0.5)
        return down;
    if (rest > 0.5)
        return down + 1;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

// A pointer position in whole twips. Positions come from the screen and stay far inside the
// range; the bounds only keep the conversion defined.
std::int32_t wholeTwips(float twips) {
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    const double rounded = roundHalfEven(twips);
    if (!(rounded >= low))
        return std::numeric_limits<std::int32_t>::min();
    if (rounded > high)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

// The bar value (0 to 100) that shows a map position: `offset` is how far the position lies
// from where value 0 puts the map, toward value 100, and `span` the map's size less the
// frame's. A frame exactly as large as the map has no span to divide: the bar keeps its value.
std::optional<double> barValue(double offset, double span) {
    if (span == 0)
        return std::nullopt;
    return 100 * offset / span;
}

} // namespace

void MainWindow::bindMapViewer() {
    MainWindow* self = this;
    c_.Image1->onMouseDown = [self](const forms::MouseEvent& e) {
        self->Image1_MouseDown(e.button, e.shift, e.x, e.y);
    };
    c_.Image1->onMouseMove = [self](const forms::MouseEvent& e) {
        self->Image1_MouseMove(e.button, e.shift, e.x, e.y);
    };
    c_.Image1->onMouseUp = [self](const forms::MouseEvent& e) {
        self->Image1_MouseUp(e.button, e.shift, e.x, e.y);
    };
}

void MainWindow::Image1_MouseDown(std::int16_t /*button*/, std::int16_t /*shift*/, float X,
                                  float Y) {
    // Any button grabs the map.
    dragx = wholeTwips(X);
    dragy = wholeTwips(Y);
    dragflag = true;
}

void MainWindow::Image1_MouseMove(std::int16_t /*button*/, std::int16_t /*shift*/, float X,
                                  float Y) {
    if (!dragflag)
        return;
    // The rules below move the map up to four times; on screen it moves once, when all is done.
    const forms::Control::GeometryHold hold(*c_.Image1);
    const forms::PictureBox& frame = *c_.PicMap;
    const forms::Image& map = *c_.Image1;
    // Where the map would stand with the grabbed point under the pointer.
    const double wantedTop = static_cast<double>(Y) - dragy + map.top();
    const double wantedLeft = static_cast<double>(X) - dragx + map.left();
    std::optional<double> v = barValue(static_cast<double>(frame.top()) - wantedTop - 350,
                                       static_cast<double>(map.height()) - frame.height());
    std::optional<double> h = barValue(static_cast<double>(frame.left()) - wantedLeft,
                                       static_cast<double>(map.width()) - frame.width());
    if (v && *v < 0)
        v = 0;
    if (h && *h < 0)
        h = 0;
    if (v && *v > 100)
        v = 100;
    if (h && *h > 100)
        h = 100;
    // A bar whose value changes moves the map at once (its change handler); one that keeps its
    // value runs nothing, so both rules are applied again below.
    if (v)
        (void)c_.VScroll1->setValue(static_cast<std::int16_t>(roundHalfEven(*v)));
    if (h)
        (void)c_.HScroll1->setValue(static_cast<std::int16_t>(roundHalfEven(*h)));
    VScroll1_Change();
    HScroll1_Change();
}

void MainWindow::Image1_MouseUp(std::int16_t /*button*/, std::int16_t /*shift*/, float /*X*/,
                                float /*Y*/) {
    // Any button lets go.
    dragflag = false;
}

} // namespace kavento::ui
