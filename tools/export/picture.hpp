#pragma once
// From pages of the display to pictures: rendered by the pixel renderer, scaled to the display's
// proportions, and for a played set split where blinking characters change.

#include <functional>

#include "export/animation.hpp"
#include "export/set_player.hpp"
#include "render/render.hpp"

namespace flipreel::exporting {

struct PictureOptions {
    render::Font font = render::Font::cga;
    bool border = false;
    int scale = 1;  // times the smallest picture in the display's proportions
};

// How many output pixels across and down a frame pixel becomes at scale 1. A 40-column pixel is
// twice as wide as an 80-column one, and an 8x8 cell half as tall as an 8x16 one; the smallest
// picture with the display's proportions is 320x200 (40 columns, 8x8 cells) or 640x400.
struct PixelFactors {
    int across = 1;
    int down = 1;
    friend bool operator==(const PixelFactors&, const PixelFactors&) = default;
};
[[nodiscard]] PixelFactors pixel_factors(int columns, render::Font font);

// Each pixel repeated across times in a row and down times in a column.
[[nodiscard]] render::IndexedFrame enlarge(const render::IndexedFrame& frame, int across, int down);

// One page as a picture, with the given blink phases.
[[nodiscard]] render::IndexedFrame picture_of(const DisplayView& view, const PictureOptions& options,
                                              render::BlinkPhases phases = {});

// The played set as an animation: a frame per page, and more where blinking characters change
// within a page's time. Times are whole hundredths of a second, the finest a GIF keeps; a change of
// blink closer than two hundredths to a page's end waits for the next page, one closer than that to
// a frame's start shows from the frame's start. Consecutive frames that look the same are one. It
// holds one cycle, or as many as it takes to last a whole blink period (a set with blinking
// characters or a cursor whose cycle is shorter than that would otherwise never show them change).
// on_page, when given, hears of each page done (done, total).
// How many cycles of the set the animation holds.
[[nodiscard]] int cycles_to_show_blinking(const PlayedSet& set);

[[nodiscard]] Animation animate(const PlayedSet& set, const PictureOptions& options,
                                const std::function<void(std::size_t, std::size_t)>& on_page = {});

}  // namespace flipreel::exporting
