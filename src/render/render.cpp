#include "render/render.hpp"

#include <algorithm>
#include <cstring>

#include "render/font.hpp"
#include "render/picture_position.hpp"

namespace flipreel::render {
namespace {

constexpr int rows = 25;
constexpr int column_width = 8;  // frame pixels per character column, at both widths
// The visible overscan: 32 pixels of a 40-column line each side (64 at 80 columns, the same width
// on the screen) and three character rows above and below.
constexpr int border_columns_40 = 4;
constexpr int border_rows = 3;

constexpr const std::array<Rgb, 16>& palette = display_colours;

// For each glyph scan-line byte, the 8 pixels as a mask of 0xFF (ink) and 0x00 bytes in memory order.
constexpr std::array<std::uint64_t, 256> make_ink_masks() {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        std::array<std::uint8_t, 8> bytes{};
        for (unsigned x = 0; x < 8; ++x) bytes[x] = (bits & (0x80U >> x)) != 0 ? 0xFF : 0x00;
        masks[bits] = __builtin_bit_cast(std::uint64_t, bytes);  // std::bit_cast is not in every library here
    }
    return masks;
}
constexpr std::array<std::uint64_t, 256> ink_masks = make_ink_masks();

constexpr std::uint64_t repeated(std::uint8_t colour) { return colour * 0x0101010101010101ULL; }

// Whether scan line `line` (0-7) of the display's 8-line cell is inside the cursor's lines. A start
// after the stop wraps round the cell, as the display's controller draws it.
bool cursor_covers(int line, int start, int stop) {
    if (start <= stop) return line >= start && line <= stop;
    return line >= start || line <= stop;
}

struct Placement {
    int left = 0;  // where the picture's top-left pixel falls in the frame (may be outside)
    int top = 0;
};

// The text page drawn into the frame with its top-left pixel at (left, top); the whole page must fit.
void draw_text(const DisplayView& view, const RenderOptions& options, IndexedFrame& picture, int left, int top) {
    const int height = cell_height(options.font);
    const int columns = view.width;
    const std::size_t stride = static_cast<std::size_t>(picture.width);
    const bool cells_complete = view.cells.size() >= static_cast<std::size_t>(columns) * rows * 2;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::uint8_t code = 32;
            std::uint8_t attribute = 0x07;
            if (cells_complete) {
                const std::size_t cell = static_cast<std::size_t>(row * columns + column) * 2;
                code = view.cells[cell];
                attribute = view.cells[cell + 1];
            }
            const CellColours colours = cell_colours(attribute, view.colour_burst, options.characters_blink_on);
            const std::uint64_t ink = repeated(colours.glyph_shown ? colours.foreground : colours.background);
            const std::uint64_t paper = repeated(colours.background);
            const auto glyph = glyph_rows(options.font, code);
            std::uint8_t* out = picture.pixels.data() + static_cast<std::size_t>(top + row * height) * stride +
                                static_cast<std::size_t>(left + column * column_width);
            for (int line = 0; line < height; ++line, out += stride) {
                const std::uint64_t mask = ink_masks[glyph[static_cast<std::size_t>(line)]];
                const std::uint64_t pixels = (mask & ink) | (~mask & paper);
                std::memcpy(out, &pixels, sizeof pixels);
            }
        }
    }
}

void draw_cursor(const DisplayView& view, const RenderOptions& options, IndexedFrame& picture, int left, int top) {
    if (!view.cursor_visible || !options.cursor_on) return;
    if (view.cursor_row < 1 || view.cursor_row > rows || view.cursor_column < 1 || view.cursor_column > view.width) {
        return;
    }
    const int height = cell_height(options.font);
    const int lines_per_display_line = height / 8;
    const std::size_t cell = static_cast<std::size_t>((view.cursor_row - 1) * view.width + view.cursor_column - 1) * 2;
    const std::uint8_t colour = cell + 1 < view.cells.size()
                                    ? cell_colours(view.cells[cell + 1], view.colour_burst, true).foreground
                                    : static_cast<std::uint8_t>(shown_colour(7, view.colour_burst));
    for (int line = 0; line < height; ++line) {
        if (!cursor_covers(line / lines_per_display_line, view.cursor_start_line, view.cursor_stop_line)) continue;
        const int y = top + (view.cursor_row - 1) * height + line;
        std::uint8_t* out = picture.pixels.data() +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                            static_cast<std::size_t>(left + (view.cursor_column - 1) * column_width);
        std::memset(out, colour, column_width);
    }
}

// Copies the picture into the frame at the placement, clipped to the frame.
void place(const IndexedFrame& picture, Placement at, IndexedFrame& frame) {
    const int x0 = std::max(0, at.left);
    const int x1 = std::min(frame.width, at.left + picture.width);
    if (x0 >= x1) return;
    for (int y = std::max(0, at.top); y < std::min(frame.height, at.top + picture.height); ++y) {
        const std::uint8_t* from = picture.pixels.data() +
                                   static_cast<std::size_t>(y - at.top) * static_cast<std::size_t>(picture.width) +
                                   static_cast<std::size_t>(x0 - at.left);
        std::uint8_t* to = frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                           static_cast<std::size_t>(x0);
        std::memcpy(to, from, static_cast<std::size_t>(x1 - x0));
    }
}

// The frame made the given size and filled with one colour; its buffer is kept when it is large enough.
void reset(IndexedFrame& frame, int width, int height, std::uint8_t colour) {
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour);
}

void draw_page(const DisplayView& page, const RenderOptions& options, IndexedFrame& frame, int left, int top) {
    if (page.mode != DisplayMode::text) return;
    draw_text(page, options, frame, left, top);
    draw_cursor(page, options, frame, left, top);
}

}  // namespace

const std::array<Rgb, 16>& display_palette() { return palette; }

int border_width(int columns) { return border_columns_40 * column_width * (columns == 80 ? 2 : 1); }
int border_height(Font font) { return border_rows * cell_height(font); }

CellGrid cell_grid(const DisplayView& view, const RenderOptions& options) {
    CellGrid grid;
    grid.columns = view.width == 80 ? 80 : 40;
    grid.cell_width = column_width;
    grid.cell_height = cell_height(options.font);
    grid.rows = rows;
    if (!options.border) return grid;
    // One unit of register 2 is a character width, one of register 7 a character row.
    grid.left = picture_start(2 * border_width(grid.columns), view.picture_shift_columns * column_width);
    grid.top = picture_start(2 * border_height(options.font), view.picture_shift_rows * grid.cell_height);
    return grid;
}

IndexedFrame render_display(const DisplayView& view, const RenderOptions& options) {
    IndexedFrame frame;
    render_display(view, options, frame);
    return frame;
}

void render_display(const DisplayView& view, const RenderOptions& options, IndexedFrame& frame) {
    const int columns = view.width == 80 ? 80 : 40;
    DisplayView page = view;
    page.width = columns;
    const int picture_width = columns * column_width;
    const int picture_height = rows * cell_height(options.font);
    if (!options.border) {
        reset(frame, picture_width, picture_height, 0);
        draw_page(page, options, frame, 0, 0);
        return;
    }
    const int margin_x = border_width(columns);
    const int margin_y = border_height(options.font);
    reset(frame, picture_width + 2 * margin_x, picture_height + 2 * margin_y,
          static_cast<std::uint8_t>(shown_colour(view.border_colour, view.colour_burst)));
    const CellGrid grid = cell_grid(view, options);
    const Placement at{grid.left, grid.top};
    if (page.mode == DisplayMode::text && at.left >= 0 && at.top >= 0 && at.left + picture_width <= frame.width &&
        at.top + picture_height <= frame.height) {
        draw_page(page, options, frame, at.left, at.top);
        return;
    }
    // A picture without text: its black area, drawn on its own and copied in.
    IndexedFrame picture;
    reset(picture, picture_width, picture_height, 0);
    draw_page(page, options, picture, 0, 0);
    place(picture, at, frame);
}

RgbFrame scale_to_rgb(const IndexedFrame& frame, int scale_x, int scale_y) {
    RgbFrame out;
    scale_to_rgb(frame, scale_x, scale_y, out);
    return out;
}

void scale_to_rgb(const IndexedFrame& frame, int scale_x, int scale_y, RgbFrame& out) {
    scale_x = std::max(1, scale_x);
    scale_y = std::max(1, scale_y);
    out.width = frame.width * scale_x;
    out.height = frame.height * scale_y;
    out.rgb.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3);
    const std::size_t row_bytes = static_cast<std::size_t>(out.width) * 3;
    for (int y = 0; y < frame.height; ++y) {
        std::uint8_t* row = out.rgb.data() + static_cast<std::size_t>(y * scale_y) * row_bytes;
        std::uint8_t* to = row;
        for (int x = 0; x < frame.width; ++x) {
            const Rgb colour = palette[frame.at(x, y) & 0x0F];
            for (int i = 0; i < scale_x; ++i) {
                *to++ = colour.r;
                *to++ = colour.g;
                *to++ = colour.b;
            }
        }
        for (int i = 1; i < scale_y; ++i) std::memcpy(row + static_cast<std::size_t>(i) * row_bytes, row, row_bytes);
    }
}

}  // namespace flipreel::render
