// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace kavento::forms {
class Image;
class PictureBox;
class ScrollBar;
} // namespace kavento::forms

namespace kavento::ui {

// The map tab's viewer: the city map Image1 inside its frame PicMap, panned by the bars
// HScroll1 and VScroll1 or by dragging the map. Both ways go through one position rule, so the
// bars always say where the map stands. All lengths are twips.
class MapViewer {
public:
    // A bar's value is a percentage of the map's scrollable span.
    static constexpr float kBarRange = 100;
    // The vertical rule measures from the frame's top on its tab (360 as designed) while the map
    // sits inside the frame; this takes most of that back, so that value 0 shows the map's top
    // edge 10 twips below the frame's top edge.
    static constexpr float kMapTopOffset = 350;

    // The controls belong to the window and outlive the viewer's use of them.
    MapViewer(forms::PictureBox& frame, forms::Image& map, forms::ScrollBar& horizontal,
              forms::ScrollBar& vertical);
    MapViewer(const MapViewer&) = delete;
    MapViewer& operator=(const MapViewer&) = delete;

    // The position rule in single precision, across and down: the map follows its bar's value. The
    // frame's Left is that of its tab: parked far to the left while the other tab shows, which is
    // why a change of tab applies the horizontal rule again.
    void followHorizontalBar();
    void followVerticalBar();

    // A button went down on the map (any button grabs it); X and Y are twips from the map's
    // top-left corner.
    void grab(float X, float Y);
    // The pointer moved over the map: while it is grabbed, the grabbed point goes under the
    // pointer as near as the bars' steps allow, and the bars move with it.
    void drag(float X, float Y);
    // A button went up (any button lets go).
    void letGo();

private:
    forms::PictureBox& frame_;
    forms::Image& map_;
    forms::ScrollBar& horizontal_;
    forms::ScrollBar& vertical_;
    // Where the button went down on the map, and whether a drag is on.
    std::int32_t dragx = 0;
    std::int32_t dragy = 0;
    bool dragflag = false;
};

} // namespace kavento::ui
