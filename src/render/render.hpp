#pragma once
// The pixel renderer: the display as the colour text display draws it, as palette indexes. From the
// display view (the visual page, its width, cursor, border and picture position) and the blink
// phase it makes one frame; front-ends scale it to their screen and look the colours up. Each cell's
// colours are the ones render/cell_look.hpp decides (greys without the colour burst).

#include <array>
#include <cstdint>
#include <vector>

#include "console/clock.hpp"
#include "console/host_port.hpp"
#include "render/cell_look.hpp"

namespace flipreel::render {

// One frame of palette indexes 0-15, row-major.
struct IndexedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    [[nodiscard]] std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

using flipreel::Rgb;

// The display's 16 colours as its monitor shows them (colour 6 is brown 0xAA5500, not dark yellow).
[[nodiscard]] const std::array<Rgb, 16>& display_palette();

// 8x8 character cells (the display's own font) or 8x16 ones.
enum class Font { cga, vga };
[[nodiscard]] constexpr int cell_height(Font font) { return font == Font::cga ? 8 : 16; }

struct RenderOptions {
    Font font = Font::cga;
    // The overscan margin in the border colour around the picture, with the picture moved inside it
    // by the view's picture shift.
    bool border = false;
    // The blink phases: characters with attribute bit 7 show their foreground only while
    // characters_blink_on; the cursor shows only while cursor_on.
    bool characters_blink_on = true;
    bool cursor_on = true;
};

// The frame: 8 pixels per column (320 wide at 40 columns, 640 at 80) by 25 cell heights, plus the
// margins when options.border. A 40-column pixel is twice as wide on the screen as an 80-column one;
// scaling to the screen's proportions is the consumer's job.
[[nodiscard]] IndexedFrame render_display(const DisplayView& view, const RenderOptions& options);
// The same into a frame whose buffer is kept: no allocation once it is large enough (the window
// draws every frame this way).
void render_display(const DisplayView& view, const RenderOptions& options, IndexedFrame& frame);

// Where render_display puts the page's cells in its frame: the top left pixel of the first cell and
// a cell's size, in frame pixels.
struct CellGrid {
    int left = 0;
    int top = 0;
    int cell_width = 8;
    int cell_height = 8;
    int columns = 40;
    int rows = 25;
};
[[nodiscard]] CellGrid cell_grid(const DisplayView& view, const RenderOptions& options);

// The overscan margin on each side, in frame pixels.
[[nodiscard]] int border_width(int columns);
[[nodiscard]] int border_height(Font font);

// The display's blink phases (render/cell_look.hpp), by their names here too.
using flipreel::blink_phases_at;
using flipreel::BlinkPhases;
using flipreel::next_blink_change;

// An RGB image, three bytes a pixel, row-major.
struct RgbFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};
// The frame in the display's colours, each pixel repeated scale_x times across and scale_y down.
[[nodiscard]] RgbFrame scale_to_rgb(const IndexedFrame& frame, int scale_x, int scale_y);
void scale_to_rgb(const IndexedFrame& frame, int scale_x, int scale_y, RgbFrame& into);

}  // namespace flipreel::render
