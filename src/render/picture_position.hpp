#pragma once
// Where the display's picture stands in the area around it, one rule for every front-end (the
// window's border, the terminal's spare columns and rows). The view's picture shift counts whole
// cells from the display's default position: a lower register 2 than the default moves the picture
// right, as on the display's controller, a lower register 7 down. Moved further than the area
// allows, the picture stays at its edge.

#include <algorithm>

namespace flipreel::render {

// The picture's first unit (pixel, terminal column or row) along one axis of an area `spare` units
// larger than the picture: centred, moved by shift units, held inside the area.
[[nodiscard]] constexpr int picture_start(int spare, int shift) { return std::clamp(spare / 2 + shift, 0, spare); }

}  // namespace flipreel::render
