// The pixel renderer: glyphs, colours, blink, cursor, border and picture position.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "console/display.hpp"
#include "host/terminal/picture_layout.hpp"
#include "render/font.hpp"
#include "render/render.hpp"

namespace flipreel::render {
namespace {

using namespace std::chrono_literals;

// A page of one width, blank (32 on attribute 0x07), with a view onto it.
struct Page {
    int width = 40;
    std::vector<std::uint8_t> cells;
    DisplayView view;

    explicit Page(int columns = 40) : width(columns), cells(static_cast<std::size_t>(columns * 25 * 2)) {
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = 32;
            cells[i + 1] = 0x07;
        }
        view.width = columns;
        view.cells = cells;
    }
    void put(int row, int column, std::uint8_t code, std::uint8_t attribute) {
        const auto cell = static_cast<std::size_t>(((row - 1) * width + column - 1) * 2);
        cells[cell] = code;
        cells[cell + 1] = attribute;
    }
};

// The palette index the renderer should show at pixel (x, y) of cell (row, column), by the glyph table.
std::uint8_t expected_pixel(Font font, std::uint8_t code, std::uint8_t foreground, std::uint8_t background, int x,
                            int y) {
    const bool ink = (glyph_rows(font, code)[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
    return ink ? foreground : background;
}

// Every pixel of the cell at (row, column), top to bottom, as palette indexes.
std::vector<std::uint8_t> cell_pixels(const IndexedFrame& frame, Font font, int row, int column, int left = 0,
                                      int top = 0) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < cell_height(font); ++y)
        for (int x = 0; x < 8; ++x)
            pixels.push_back(frame.at(left + (column - 1) * 8 + x, top + (row - 1) * cell_height(font) + y));
    return pixels;
}

std::vector<std::uint8_t> expected_cell(Font font, std::uint8_t code, std::uint8_t foreground,
                                        std::uint8_t background) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < cell_height(font); ++y)
        for (int x = 0; x < 8; ++x) pixels.push_back(expected_pixel(font, code, foreground, background, x, y));
    return pixels;
}

TEST(RenderFont, GlyphsHaveTheCodePagesShapes) {
    // Shapes that follow from what the code page's characters are, whatever the font's dump.
    struct Case {
        Font font;
        std::uint8_t code;
        std::vector<std::uint8_t> rows;
    };
    const std::vector<std::uint8_t> cga_blank(8, 0x00);
    const Case cases[] = {
        {Font::cga, 0xDB, std::vector<std::uint8_t>(8, 0xFF)},               // full block
        {Font::vga, 0xDB, std::vector<std::uint8_t>(16, 0xFF)},              //
        {Font::cga, 0xDD, std::vector<std::uint8_t>(8, 0xF0)},               // left half block
        {Font::vga, 0xDE, std::vector<std::uint8_t>(16, 0x0F)},              // right half block
        {Font::cga, 0xDC, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},             // lower half block
        {Font::cga, 0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},             // upper half block
        {Font::cga, 0x20, cga_blank},                                        // space
        {Font::cga, 0x00, cga_blank},                                        // code 0 shows blank
        {Font::cga, 0xFF, cga_blank},                                        // so does 255
        {Font::cga, 'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},  // the display's own A
        {Font::cga, 0xB3, std::vector<std::uint8_t>(8, 0x18)},               // │ runs the cell's height
    };
    for (const Case& c : cases) {
        const auto rows = glyph_rows(c.font, c.code);
        EXPECT_EQ(std::vector<std::uint8_t>(rows.begin(), rows.end()), c.rows)
            << "code " << int{c.code} << (c.font == Font::cga ? " cga" : " vga");
    }
    // A horizontal line is one full scan line and nothing else.
    for (const Font font : {Font::cga, Font::vga}) {
        int full = 0;
        int other_ink = 0;
        for (const std::uint8_t row : glyph_rows(font, 0xC4)) {
            full += row == 0xFF ? 1 : 0;
            other_ink += row != 0xFF && row != 0 ? 1 : 0;
        }
        EXPECT_GE(full, 1);
        EXPECT_EQ(other_ink, 0);
    }
}

TEST(RenderFont, EveryPrintableCharacterHasInk) {
    for (const Font font : {Font::cga, Font::vga}) {
        for (int code = 1; code < 255; ++code) {
            if (code == 32) continue;
            int ink = 0;
            for (const std::uint8_t row : glyph_rows(font, static_cast<std::uint8_t>(code))) ink += row != 0 ? 1 : 0;
            EXPECT_GT(ink, 0) << "code " << code;
        }
    }
}

TEST(RenderPalette, TheDisplaysSixteenColours) {
    const std::array<Rgb, 16> expected{{
        {0x00, 0x00, 0x00},
        {0x00, 0x00, 0xAA},
        {0x00, 0xAA, 0x00},
        {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00},
        {0xAA, 0x00, 0xAA},
        {0xAA, 0x55, 0x00},
        {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55},
        {0x55, 0x55, 0xFF},
        {0x55, 0xFF, 0x55},
        {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55},
        {0xFF, 0x55, 0xFF},
        {0xFF, 0xFF, 0x55},
        {0xFF, 0xFF, 0xFF},
    }};
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(display_palette()[i], expected[i]) << "colour " << i;
}

TEST(RenderDisplay, CellsShowTheirGlyphInTheirColours) {
    struct Case {
        Font font;
        int width;
        int row, column;
        std::uint8_t code, attribute;
        std::uint8_t foreground, background;
        bool characters_blink_on;
    };
    const Case cases[] = {
        {Font::cga, 40, 1, 1, 'A', 0x1E, 14, 1, true},     // yellow on blue, top left
        {Font::cga, 40, 25, 40, 0x01, 0x4F, 15, 4, true},  // bottom right
        {Font::vga, 40, 12, 20, 'g', 0x70, 0, 7, true},    // black on grey, 8x16
        {Font::cga, 80, 13, 80, 0xB1, 0x2A, 10, 2, true},  // 80 columns, last column
        {Font::vga, 80, 2, 41, 0xC9, 0x6E, 14, 6, true},   //
        {Font::cga, 40, 3, 3, 'Z', 0x9F, 15, 1, true},     // blinking, on phase: drawn normally
        {Font::cga, 40, 3, 3, 'Z', 0x9F, 1, 1, false},     // off phase: the foreground shows as background
        {Font::cga, 40, 3, 3, 'Z', 0x1F, 15, 1, false},    // not blinking: off phase changes nothing
        {Font::cga, 40, 3, 3, 'Z', 0xF8, 8, 7, true},      // bit 7 is blink, not a bright background
    };
    for (const Case& c : cases) {
        Page page(c.width);
        page.put(c.row, c.column, c.code, c.attribute);
        RenderOptions options;
        options.font = c.font;
        options.characters_blink_on = c.characters_blink_on;
        const IndexedFrame frame = render_display(page.view, options);
        ASSERT_EQ(frame.width, c.width * 8);
        ASSERT_EQ(frame.height, 25 * cell_height(c.font));
        EXPECT_EQ(cell_pixels(frame, c.font, c.row, c.column),
                  expected_cell(c.font, c.code, c.foreground, c.background))
            << "code " << int{c.code} << " attribute " << int{c.attribute};
        // Its neighbour keeps the blank page's grey on black.
        const int other_column = c.column == 1 ? 2 : c.column - 1;
        EXPECT_EQ(cell_pixels(frame, c.font, c.row, other_column), expected_cell(c.font, 32, 7, 0));
    }
}

TEST(RenderDisplay, CursorCoversTheScanLinesOfItsShape) {
    struct Case {
        Font font;
        bool visible, phase_on;
        int start, stop;
        std::vector<int> lines;  // the cell's scan lines in the cursor colour
    };
    const Case cases[] = {
        {Font::cga, true, true, 6, 7, {6, 7}},                    // the program's underline
        {Font::cga, true, true, 0, 7, {0, 1, 2, 3, 4, 5, 6, 7}},  // a block
        {Font::cga, true, true, 6, 1, {0, 1, 6, 7}},              // start after stop wraps
        {Font::cga, true, true, 3, 3, {3}},                       //
        {Font::vga, true, true, 6, 7, {12, 13, 14, 15}},          // each display line is two
        {Font::cga, false, true, 6, 7, {}},                       // hidden
        {Font::cga, true, false, 6, 7, {}},                       // in its off phase
        {Font::cga, true, true, 8, 12, {}},                       // below the cell
    };
    for (const Case& c : cases) {
        Page page;
        page.put(5, 9, 32, 0x1E);  // blank, yellow on blue: the cursor takes the foreground
        page.view.cursor_row = 5;
        page.view.cursor_column = 9;
        page.view.cursor_visible = c.visible;
        page.view.cursor_start_line = c.start;
        page.view.cursor_stop_line = c.stop;
        RenderOptions options;
        options.font = c.font;
        options.cursor_on = c.phase_on;
        const IndexedFrame frame = render_display(page.view, options);
        std::vector<int> lines;
        for (int y = 0; y < cell_height(c.font); ++y) {
            const int top = 4 * cell_height(c.font);
            bool whole = true;
            for (int x = 0; x < 8; ++x) whole = whole && frame.at(64 + x, top + y) == 14;
            if (whole)
                lines.push_back(y);
            else {
                for (int x = 0; x < 8; ++x) EXPECT_EQ(frame.at(64 + x, top + y), 1) << "line " << y;
            }
        }
        EXPECT_EQ(lines, c.lines) << "start " << c.start << " stop " << c.stop;
    }
}

TEST(RenderDisplay, BorderSurroundsThePictureMovedByTheRegisters) {
    struct Case {
        int width;
        Font font;
        int shift_columns, shift_rows;
        int frame_width, frame_height;
        int picture_left, picture_top;
    };
    const Case cases[] = {
        {40, Font::cga, 0, 0, 384, 248, 32, 24},   // the default position: centred
        {80, Font::cga, 0, 0, 768, 248, 64, 24},   // the same margin on the screen at 80 columns
        {40, Font::vga, 0, 0, 384, 496, 32, 48},   //
        {40, Font::cga, 2, 0, 384, 248, 48, 24},   // a smaller register 2 moves the picture right
        {40, Font::cga, -3, 1, 384, 248, 8, 32},   // a larger one left; a smaller register 7 down
        {80, Font::vga, 1, -2, 768, 496, 72, 16},  //
        {40, Font::cga, 10, 0, 384, 248, 64, 24},  // beyond the border: held at its edge
        {40, Font::cga, -10, 9, 384, 248, 0, 48},  //
    };
    for (const Case& c : cases) {
        Page page(c.width);
        page.put(1, 1, 0xDB, 0x0C);         // a red block in the top left corner
        page.put(25, c.width, 0xDB, 0x0A);  // a green one bottom right
        page.view.border_colour = 9;
        page.view.picture_shift_columns = c.shift_columns;
        page.view.picture_shift_rows = c.shift_rows;
        RenderOptions options;
        options.font = c.font;
        options.border = true;
        const IndexedFrame frame = render_display(page.view, options);
        ASSERT_EQ(frame.width, c.frame_width);
        ASSERT_EQ(frame.height, c.frame_height);
        const int right = c.picture_left + c.width * 8 - 1;
        const int bottom = c.picture_top + 25 * cell_height(c.font) - 1;
        EXPECT_EQ(frame.at(0, 0), 9);
        EXPECT_EQ(frame.at(frame.width - 1, frame.height - 1), 9);
        if (c.picture_left >= 0) {
            EXPECT_EQ(frame.at(c.picture_left, c.picture_top), 12);
            if (c.picture_left > 0) {
                EXPECT_EQ(frame.at(c.picture_left - 1, c.picture_top), 9);
            }
        }
        EXPECT_EQ(frame.at(right, bottom), 10);
        if (right + 1 < frame.width) {
            EXPECT_EQ(frame.at(right + 1, bottom), 9);
        }
        if (bottom + 1 < frame.height) {
            EXPECT_EQ(frame.at(right, bottom + 1), 9);
        }
    }
}

// Registers 2 and 7 move the picture the same way in the window (inside its border) and in the
// terminal (inside its spare columns and rows), by whole cells, and no further than the edge.
TEST(RenderDisplay, ThePicturePositionIsOneRuleForTheWindowAndTheTerminal) {
    struct Case {
        int register2, register7;
        int window_columns, window_rows;      // cells from the centred position, right and down
        int terminal_columns, terminal_rows;  // on a 60x35 terminal: 20 spare columns and 10 rows
    };
    const Case cases[] = {
        {45, 28, 0, 0, 0, 0},         // the defaults: centred
        {43, 26, 2, 2, 2, 2},         // lower values: right and down
        {47, 29, -2, -1, -2, -1},     // higher ones: left and up
        {0, 0, 4, 3, 10, 5},          // as far as they go: at the right and bottom edges
        {255, 255, -4, -3, -10, -5},  // at the left and top edges
    };
    for (const Case& c : cases) {
        Page page;
        page.put(1, 1, 0xDB, 0x0C);
        page.view.border_colour = 9;
        page.view.picture_shift_columns = Display::default_register2_40 - c.register2;
        page.view.picture_shift_rows = Display::default_register7 - c.register7;
        RenderOptions options;
        options.border = true;
        const IndexedFrame frame = render_display(page.view, options);
        // The red block's top left pixel: the first red one, row by row.
        const auto first_red = std::find(frame.pixels.begin(), frame.pixels.end(), 12);
        const std::string what = "registers " + std::to_string(c.register2) + ", " + std::to_string(c.register7);
        ASSERT_NE(first_red, frame.pixels.end()) << what << ": the picture is out of sight";
        const auto index = static_cast<int>(first_red - frame.pixels.begin());
        const int left = index % frame.width;
        const int top = index / frame.width;
        EXPECT_EQ(left - border_width(40), c.window_columns * 8) << what;
        EXPECT_EQ(top - border_height(Font::cga), c.window_rows * 8) << what;

        const PictureLayout layout = layout_picture(60, 35, 40, DoubledCells::off, page.view.picture_shift_columns,
                                                    page.view.picture_shift_rows);
        EXPECT_EQ(layout.left - 10, c.terminal_columns) << what;
        EXPECT_EQ(layout.top - 5, c.terminal_rows) << what;
    }
}

TEST(RenderDisplay, GraphicsModeAndShortPagesDrawNoText) {
    Page page;
    page.put(1, 1, 0xDB, 0x0F);
    page.view.mode = DisplayMode::graphics;
    const IndexedFrame graphics = render_display(page.view, RenderOptions{});
    for (const std::uint8_t pixel : graphics.pixels) ASSERT_EQ(pixel, 0);

    // A view whose cells fall short of the page draws a blank page rather than reading beyond them.
    DisplayView short_view;
    const std::vector<std::uint8_t> few(10, 0xDB);
    short_view.cells = few;
    const IndexedFrame blank = render_display(short_view, RenderOptions{});
    EXPECT_EQ(cell_pixels(blank, Font::cga, 1, 1), expected_cell(Font::cga, 32, 7, 0));
}

TEST(RenderDisplay, AReusedFrameKeepsNothingOfTheLastPicture) {
    Page wide(80);
    for (int column = 1; column <= 80; ++column) wide.put(13, column, 0xDB, 0x0E);
    wide.view.border_colour = 5;
    Page narrow;
    narrow.put(2, 3, 'x', 0x1F);
    narrow.view.border_colour = 2;
    narrow.view.picture_shift_columns = 7;  // partly out of sight
    RenderOptions large;
    large.font = Font::vga;
    large.border = true;
    RenderOptions small;
    small.border = true;

    IndexedFrame reused;
    render_display(wide.view, large, reused);
    render_display(narrow.view, small, reused);
    const IndexedFrame fresh = render_display(narrow.view, small);
    EXPECT_EQ(reused.width, fresh.width);
    EXPECT_EQ(reused.height, fresh.height);
    EXPECT_EQ(reused.pixels, fresh.pixels);
}

TEST(RenderBlink, PhasesOfASixtyHertzDisplay) {
    struct Case {
        Nanoseconds time;
        bool characters_on, cursor_on;
    };
    const Case cases[] = {
        {0ms, true, true},       {133ms, true, true},  // refresh 7: both still on
        {134ms, true, false},                          // refresh 8: the cursor goes off
        {266ms, true, false},                          // refresh 15
        {267ms, false, true},                          // refresh 16: characters off, cursor on again
        {400ms, false, false},                         // refresh 24
        {534ms, true, true},                           // refresh 32: a whole character period
        {60'000ms, false, true},                       // refresh 3600: character period 225 (odd), cursor period 450
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blink_phases_at(c.time), (BlinkPhases{c.characters_on, c.cursor_on})) << c.time.count();
    }
    // The next change is the first moment the phases differ, and nothing changes before it.
    for (const Nanoseconds time : {Nanoseconds{0}, Nanoseconds{133'333'334}, Nanoseconds{200'000'000}}) {
        const Nanoseconds next = next_blink_change(time);
        EXPECT_GT(next, time);
        EXPECT_NE(blink_phases_at(next), blink_phases_at(time));
        EXPECT_EQ(blink_phases_at(next - Nanoseconds{1}), blink_phases_at(time));
    }
}

TEST(RenderScale, EachPixelBecomesABlockOfItsColour) {
    IndexedFrame frame;
    frame.width = 2;
    frame.height = 1;
    frame.pixels = {6, 14};
    const RgbFrame rgb = scale_to_rgb(frame, 2, 3);
    ASSERT_EQ(rgb.width, 4);
    ASSERT_EQ(rgb.height, 3);
    const std::vector<std::uint8_t> brown_brown_yellow_yellow{0xAA, 0x55, 0x00, 0xAA, 0x55, 0x00,
                                                              0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0x55};
    for (int y = 0; y < 3; ++y) {
        const auto row = rgb.rgb.begin() + y * 12;
        EXPECT_EQ(std::vector<std::uint8_t>(row, row + 12), brown_brown_yellow_yellow) << "row " << y;
    }
}

}  // namespace
}  // namespace flipreel::render
