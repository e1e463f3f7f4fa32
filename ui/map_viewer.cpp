// SPDX-License-Identifier: GPL-3.0-or-later
// A drag turns the pointer's place back into bar values by the inverse of the position rule, so
// the bars always say where the map is.
#include "ui/map_viewer.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/com/variant.h"
#include "platform/forms/image_control.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/scroll_bar.h"

namespace kavento::ui {

namespace {

// A pointer position in whole twips. Positions come from the screen and stay far inside the
// range; the bounds only keep the conversion defined.
std::int32_t wholeTwips(float twips) {
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    const double rounded = com::roundHalfEven(twips);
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
    return MapViewer::kBarRange * offset / span;
}

} // namespace

MapViewer::MapViewer(forms::PictureBox& frame, forms::Image& map, forms::ScrollBar& horizontal,
                     forms::ScrollBar& vertical)
    : frame_(frame)
    , map_(map)
    , horizontal_(horizontal)
    , vertical_(vertical) {}

void MapViewer::followHorizontalBar() {
    const float value = horizontal_.value();
    (void)map_.setLeft(frame_.left() - (map_.width() - frame_.width()) * value / kBarRange);
}

void MapViewer::followVerticalBar() {
    const float value = vertical_.value();
    (void)map_.setTop(frame_.top() - (map_.height() - frame_.height()) * value / kBarRange -
                      kMapTopOffset);
}

void MapViewer::grab(float X, float Y) {
    dragx = wholeTwips(X);
    dragy = wholeTwips(Y);
    dragflag = true;
}

void MapViewer::drag(float X, float Y) {
    if (!dragflag)
        return;
    // The rules below move the map up to four times; on screen it moves once, when all is done.
    const forms::Control::GeometryHold hold(map_);
    // Where the map would stand with the grabbed point under the pointer.
    const double wantedTop = static_cast<double>(Y) - dragy + map_.top();
    const double wantedLeft = static_cast<double>(X) - dragx + map_.left();
    std::optional<double> v =
        barValue(static_cast<double>(frame_.top()) - wantedTop - kMapTopOffset,
                 static_cast<double>(map_.height()) - frame_.height());
    std::optional<double> h = barValue(static_cast<double>(frame_.left()) - wantedLeft,
                                       static_cast<double>(map_.width()) - frame_.width());
    if (v && *v < 0)
        v = 0;
    if (h && *h < 0)
        h = 0;
    if (v && *v > kBarRange)
        v = kBarRange;
    if (h && *h > kBarRange)
        h = kBarRange;
    // A bar whose value changes moves the map at once (its change handler); one that keeps its
    // value runs nothing, so both rules are applied again below.
    if (v)
        (void)vertical_.setValue(static_cast<std::int16_t>(com::roundHalfEven(*v)));
    if (h)
        (void)horizontal_.setValue(static_cast<std::int16_t>(com::roundHalfEven(*h)));
    followVerticalBar();
    followHorizontalBar();
}

void MapViewer::letGo() {
    dragflag = false;
}

} // namespace kavento::ui
