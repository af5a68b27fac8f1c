// One look for every front-end: the pixel renderer (window, pictures) and the terminal's cells (terminal,
// casts) show each cell in the colours, blink phase and greys that render/cell_look.hpp decides.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "host/terminal/cell_look.hpp"
#include "render/cell_look.hpp"
#include "render/font.hpp"
#include "render/render.hpp"

namespace flipreel {
namespace {

// A 40-column page of one cell repeated.
std::vector<std::uint8_t> page_of(std::uint8_t code, std::uint8_t attribute) {
    std::vector<std::uint8_t> cells;
    for (int i = 0; i < 40 * 25; ++i) {
        cells.push_back(code);
        cells.push_back(attribute);
    }
    return cells;
}

TEST(CellLook, ColoursBlinkAndGreysAsTheDisplayShowsThem) {
    struct Case {
        std::uint8_t attribute = 0;
        bool colour_burst = true, blink_on = true;
        CellColours wanted;
    };
    const Case cases[] = {
        {0x1E, true, true, {14, 1, true}},    // yellow on blue
        {0x1E, false, true, {15, 8, true}},   // without the colour burst: white on dark grey
        {0x9F, true, false, {15, 1, false}},  // blinking, off phase: only the background shows
        {0x9F, true, true, {15, 1, true}},
        {0x1F, true, false, {15, 1, true}},  // not blinking: the off phase changes nothing
        {0xF8, true, true, {8, 7, true}},    // bit 7 is blink, not a bright background
        {0x74, false, true, {8, 7, true}},   // red on light grey, as greys
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell_colours(c.attribute, c.colour_burst, c.blink_on), c.wanted) << int{c.attribute};
    }
    EXPECT_EQ(shown_colour(12, true), 12);
    EXPECT_EQ(shown_colour(12, false), 7);
}

// The pixel renderer and the terminal's cells draw each cell in the colours decided for it, and so
// does the border: the window and the pictures show the greys the terminal shows.
TEST(CellLook, TheRendererAndTheTerminalDrawTheDecidedLook) {
    for (const bool colour_burst : {true, false}) {
        for (const bool blink_on : {true, false}) {
            for (const std::uint8_t attribute : std::array<std::uint8_t, 5>{0x1E, 0x9F, 0x4A, 0xE1, 0x07}) {
                const std::uint8_t code = 0xDB;  // a full block: every pixel shows the foreground
                const std::vector<std::uint8_t> cells = page_of(code, attribute);
                DisplayView view;
                view.colour_burst = colour_burst;
                view.cells = cells;
                view.border_colour = 13;
                const CellColours look = cell_colours(attribute, colour_burst, blink_on);
                SCOPED_TRACE(testing::Message() << "attribute " << int{attribute} << ", burst " << colour_burst
                                                << ", blink on " << blink_on);

                render::RenderOptions options;
                options.border = true;
                options.characters_blink_on = blink_on;
                const render::IndexedFrame frame = render::render_display(view, options);
                const int left = render::border_width(40);
                const int top = render::border_height(options.font);
                EXPECT_EQ(frame.at(left + 3, top + 3), look.glyph_shown ? look.foreground : look.background);
                EXPECT_EQ(frame.at(0, 0), shown_colour(13, colour_burst));

                const CellStyle style{ColourDepth::direct, colour_burst, blink_on};
                std::array<TerminalCell, 1> terminal{};
                character_cell_looks(style, code, attribute, terminal);
                EXPECT_EQ(terminal[0].glyph, look.glyph_shown ? U'█' : U' ');
                EXPECT_EQ(terminal[0].foreground, static_cast<std::int32_t>(display_rgb(look.foreground)));
                EXPECT_EQ(terminal[0].background, static_cast<std::int32_t>(display_rgb(look.background)));
            }
        }
    }
}

// A page blinks when one of its cells has the blink bit and ink; the quick scan of a page agrees with
// the cells one by one, wherever the blinking cell is.
TEST(CellLook, APageBlinksWhenACellWithInkBlinks) {
    EXPECT_TRUE(cell_blinks('A', 0x87));
    EXPECT_FALSE(cell_blinks(' ', 0x87));  // nothing to blank
    EXPECT_FALSE(cell_blinks(0, 0xF0));
    EXPECT_FALSE(cell_blinks(255, 0x8F));
    EXPECT_FALSE(cell_blinks('A', 0x7F));
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> cells = page_of(' ', 0x07);
        const auto at = static_cast<std::size_t>(random() % 1000U) * 2;
        cells[at] = static_cast<std::uint8_t>(random() % 4 == 0 ? ' ' : 'x');
        cells[at + 1] = static_cast<std::uint8_t>(random() % 2 == 0 ? 0x87 : 0x07);
        cells.resize(cells.size() - (random() % 3) * 2);  // pages that end off the scan's eight bytes too
        bool any = false;
        for (std::size_t i = 0; i + 1 < cells.size(); i += 2) any = any || cell_blinks(cells[i], cells[i + 1]);
        EXPECT_EQ(page_blinks(cells), any) << at;
    }
    const std::vector<std::uint8_t> blinking = page_of('x', 0x8E);
    DisplayView view;
    view.cells = blinking;
    EXPECT_TRUE(view_blinking(view).characters);
    EXPECT_FALSE(view_blinking(view).cursor);
    view.mode = DisplayMode::graphics;  // no text shows, nothing blinks
    EXPECT_FALSE(view_blinking(view).any());
}

TEST(CellLook, TheCharactersNextBlinkIsTheFirstMomentTheirPhaseTurns) {
    for (const Nanoseconds time : {Nanoseconds{0}, Nanoseconds{133'333'334}, Nanoseconds{266'666'667},
                                   Nanoseconds{400'000'000}, Nanoseconds{59'999'999'999}}) {
        const Nanoseconds next = next_character_blink_change(time);
        EXPECT_GT(next, time);
        EXPECT_NE(blink_phases_at(next).characters_on, blink_phases_at(time).characters_on) << time.count();
        EXPECT_EQ(blink_phases_at(next - Nanoseconds{1}).characters_on, blink_phases_at(time).characters_on);
    }
}

}  // namespace
}  // namespace flipreel
