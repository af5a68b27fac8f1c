// The terminal front-end's frame: kept from one drawing to the next, it maps only the page cells
// whose bytes or blink phase changed. Whatever changed, the frame must come out as one built afresh
// from the same page, and every terminal cell that differs from before must lie in the columns it
// names for its row (the writer looks at nothing else).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "host/headless/headless_host.hpp"
#include "host/terminal/terminal_frame.hpp"

namespace flipreel {
namespace {

// What a frame is made from: a page, how the display shows it and the terminal it goes to.
struct Scene {
    // Two bytes for each cell, character code then attribute, row after row; 25 rows at the
    // current width.
    std::vector<std::uint8_t> page;
    int width = 40;
    DisplayMode mode = DisplayMode::text;
    int border_colour = 1;
    bool colour_burst = true;
    int shift_columns = 0;
    int shift_rows = 0;
    int terminal_columns = 100;
    int terminal_rows = 30;
    // Automatic leaves the choice to the layout: 40 columns are drawn two terminal cells wide on a
    // terminal of 100 columns, and one wide on a terminal of 60.
    DoubledCells wide40 = DoubledCells::automatic;
    ColourDepth depth = ColourDepth::xterm256;
    bool blink_on = true;

    // Sets no row generations, so a frame drawn from a scene has to find its changes in the bytes
    // themselves.
    [[nodiscard]] DisplayView view() const {
        DisplayView view;
        view.mode = mode;
        view.width = width;
        view.cells = page;
        view.border_colour = border_colour;
        view.colour_burst = colour_burst;
        return view;
    }
    [[nodiscard]] PictureLayout layout() const {
        return layout_picture(terminal_columns, terminal_rows, width, wide40, shift_columns, shift_rows);
    }
    [[nodiscard]] CellStyle style() const { return CellStyle{depth, colour_burst, blink_on}; }
    void draw_on(TerminalFrame& frame) const {
        frame.update(view(), layout(), style(), terminal_columns, terminal_rows);
    }
    void set(int row, int column, std::uint8_t code, std::uint8_t attribute) {
        // Row and column count from 0. At width 40, row 12, column 20 is cell 500, so its code is
        // at byte 1000 and its attribute at 1001.
        const auto at = static_cast<std::size_t>(row * width + column) * 2;
        page[at] = code;
        page[at + 1] = attribute;
    }
};

// A page with letters, box lines, blocks, blanks and some blinking cells, in several colours.
std::vector<std::uint8_t> sample_page(int width) {
    static constexpr std::uint8_t codes[] = {'A', 0xC4, 0xDB, ' ', 'z', 0xCD, 0xB1, 0, '7', 0xDE, 255};
    std::vector<std::uint8_t> page;
    for (int i = 0; i < width * 25; ++i) {
        // There are 11 codes and neither 40 nor 80 is a multiple of 11, so each row starts at
        // another code and neighbouring rows differ.
        page.push_back(codes[static_cast<std::size_t>(i) % std::size(codes)]);
        // Bit 7 of the attribute makes a cell blink. It is masked off except in every ninth cell,
        // where it stays if the product has it: cell 18 gives 666 % 256 = 0x9A and blinks, cell 9
        // gives 0x4D and does not.
        page.push_back(static_cast<std::uint8_t>((i * 37 % 256) & (i % 9 == 0 ? 0xFF : 0x7F)));
    }
    return page;
}

Scene sample_scene() {
    Scene scene;
    scene.page = sample_page(scene.width);
    return scene;
}

// The frame brought from before to after must be the one built afresh from after, and name every
// column where it changed.
void expect_follows(const Scene& before, const Scene& after, const std::string& what, int most_columns_named = -1) {
    TerminalFrame kept;
    before.draw_on(kept);
    // A copy, because the next drawing replaces what cells() shows.
    const std::vector<TerminalCell> old_cells(kept.cells().begin(), kept.cells().end());
    after.draw_on(kept);
    TerminalFrame fresh;
    after.draw_on(fresh);
    ASSERT_EQ(kept.cells().size(), fresh.cells().size()) << what;
    const int columns = after.terminal_columns;
    ASSERT_EQ(kept.changes().size(), static_cast<std::size_t>(after.terminal_rows)) << what;
    int named = 0;
    // The range is half open, so end - first is the number of columns named and an untouched row
    // adds 0.
    for (const ChangedColumns& row : kept.changes()) named += row.end - row.first;
    if (most_columns_named >= 0) {
        EXPECT_LE(named, most_columns_named) << what;
    }
    // With another number of cells the same index no longer means the same place on the terminal,
    // so old and new cells cannot be compared one by one.
    const bool same_size = old_cells.size() == kept.cells().size();
    for (std::size_t i = 0; i < fresh.cells().size(); ++i) {
        const int row = static_cast<int>(i) / columns;
        const int column = static_cast<int>(i) % columns;
        ASSERT_EQ(kept.cells()[i], fresh.cells()[i]) << what << ": cell at row " << row << ", column " << column;
        if (same_size && !(old_cells[i] == kept.cells()[i])) {
            const ChangedColumns& named_here = kept.changes()[static_cast<std::size_t>(row)];
            ASSERT_TRUE(column >= named_here.first && column < named_here.end)
                << what << ": a change at row " << row << ", column " << column << " is not named";
        }
    }
    // After such a change the whole of every row has to be named, since nothing on the terminal
    // can be kept.
    if (!same_size) {
        for (const ChangedColumns& row : kept.changes()) EXPECT_EQ(row, (ChangedColumns{0, columns})) << what;
    }
}

TEST(TerminalFrame, FollowsEveryKindOfChangeAsAFrameBuiltAfresh) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        int most_columns_named;  // -1: no bound
    };
    // The bounds count terminal columns, and a page cell is two of them wide here, so one changed
    // character may name 2. Changes to the border, colours, layout, width or mode can reach most
    // of the picture and have no bound. The short page keeps 100 bytes, which is one row of 40
    // cells and ten more.
    const std::vector<Case> cases = {
        {"nothing", [](Scene&) {}, 0},
        {"one character", [](Scene& s) { s.set(12, 20, 'Q', 0x1E); }, 2},
        {"only the foreground", [](Scene& s) { s.page[(3 * 40 + 7) * 2 + 1] ^= 0x05; }, 2},
        {"only the background", [](Scene& s) { s.page[(24 * 40 + 39) * 2 + 1] ^= 0x30; }, 2},
        {"blinking turned on in the off phase",
         [](Scene& s) {
             s.blink_on = false;
             // Cell 201 has attribute 13 and does not blink beforehand. It starts to blink while
             // blinking cells are in their off phase, so the new attribute and the phase must both
             // be taken into account in one update.
             s.page[(5 * 40 + 1) * 2 + 1] |= 0x80;
         },
         -1},
        {"only the blink phase", [](Scene& s) { s.blink_on = false; }, -1},
        {"the first and the last cell",
         [](Scene& s) {
             // Two page cells in two different rows, each two columns wide, make the bound of 4.
             s.set(0, 0, 'x', 0x07);
             s.set(24, 39, 'y', 0x70);
         },
         4},
        {"the border", [](Scene& s) { s.border_colour = 12; }, -1},
        {"no colour burst", [](Scene& s) { s.colour_burst = false; }, -1},
        {"the picture moved", [](Scene& s) { s.shift_columns = 3; }, -1},
        {"the terminal resized", [](Scene& s) { s.terminal_columns = 81; }, -1},
        {"a smaller terminal: single cells", [](Scene& s) { s.terminal_columns = 60; }, -1},
        {"80 columns",
         [](Scene& s) {
             s.width = 80;
             // The page must follow the width: 80 columns need 4000 bytes, 40 columns only 2000.
             s.page = sample_page(80);
         },
         -1},
        {"graphics", [](Scene& s) { s.mode = DisplayMode::graphics; }, -1},
        {"a page too short for its width", [](Scene& s) { s.page.resize(100); }, -1},
    };
    for (const Case& c : cases) {
        const Scene before = sample_scene();
        Scene after = before;
        c.change(after);
        // The undo step runs the same check the other way round, which also covers blinking turned
        // off, a terminal growing and a short page filled up again.
        expect_follows(before, after, c.what, c.most_columns_named);
        // And back again.
        expect_follows(after, before, std::string(c.what) + ", undone");
    }
}

TEST(TerminalFrame, FollowsALongRunOfSmallChangesAndBlinkPhases) {
    for (const int width : {40, 80}) {
        // The width is the seed, so a failing step comes out the same on the next run.
        std::mt19937 random(static_cast<std::mt19937::result_type>(width));
        Scene scene = sample_scene();
        scene.width = width;
        scene.page = sample_page(width);
        // This frame lives through all 300 steps, so a cell missed in one step is still wrong in
        // the next comparison, even if that step does not touch it.
        TerminalFrame kept;
        scene.draw_on(kept);
        for (int step = 0; step < 300; ++step) {
            const std::vector<TerminalCell> old_cells(kept.cells().begin(), kept.cells().end());
            const int changes = static_cast<int>(random() % 6);
            for (int i = 0; i < changes; ++i) {
                // Any byte may be hit, code or attribute, so colours and the blink bit change too.
                // With 0 to 5 changes a step, some steps change nothing.
                const auto at = random() % scene.page.size();
                scene.page[at] = static_cast<std::uint8_t>(random());
            }
            if (random() % 7 == 0) scene.blink_on = !scene.blink_on;
            scene.draw_on(kept);
            TerminalFrame fresh;
            scene.draw_on(fresh);
            for (std::size_t i = 0; i < fresh.cells().size(); ++i) {
                const int row = static_cast<int>(i) / scene.terminal_columns;
                const int column = static_cast<int>(i) % scene.terminal_columns;
                ASSERT_EQ(kept.cells()[i], fresh.cells()[i]) << "width " << width << ", step " << step;
                // No check of the size is needed here: the terminal stays the same throughout, so
                // an index is the same place in both drawings.
                if (!(old_cells[i] == kept.cells()[i])) {
                    const ChangedColumns& named = kept.changes()[static_cast<std::size_t>(row)];
                    ASSERT_TRUE(column >= named.first && column < named.end) << "width " << width << ", step " << step;
                }
            }
        }
    }
}

// Views of a real display carry the rows' generations: the frame passes over the rows whose
// generation it shows and still comes out as one built afresh, through writes, scrolls and flips.
TEST(TerminalFrame, FollowsADisplayByItsRowGenerations) {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    console.set_screen_mode(0, 1);
    console.set_width(40);
    std::mt19937 random(11);
    Scene scene = sample_scene();
    // The cells come from the display; the scene gives only the layout, the style and the
    // terminal's size. Its width of 40 has to match the one set on the console, or the layout
    // would not fit the view.
    const auto update = [&](TerminalFrame& frame) {
        frame.update(console.display().view(), scene.layout(), scene.style(), scene.terminal_columns,
                     scene.terminal_rows);
    };
    TerminalFrame kept;
    update(kept);
    for (int step = 0; step < 300; ++step) {
        switch (random() % 4) {
        case 0:
            // The offsets reach far beyond the 2000 bytes of one page, so many writes land outside
            // the page being shown and must not disturb the frame.
            console.write_memory_byte(0xB800, static_cast<int>(random() % 0x4000), static_cast<int>(random() % 256));
            break;
        case 1:
            // Row and column count from 1 here, unlike in Scene::set. Text placed near the right
            // edge does not fit in what is left of its row.
            console.locate(static_cast<int>(random() % 24) + 1, static_cast<int>(random() % 40) + 1);
            console.print_text("AB\xB1", random() % 5 == 0);
            break;
        // Changes the page shown without a write to its cells, so a frame must not take the rows
        // of another page for those it already holds.
        case 2: console.select_pages(static_cast<int>(random() % 8), static_cast<int>(random() % 8)); break;
        default: scene.blink_on = !scene.blink_on; break;
        }
        update(kept);
        TerminalFrame fresh;
        update(fresh);
        ASSERT_TRUE(std::equal(kept.cells().begin(), kept.cells().end(), fresh.cells().begin(), fresh.cells().end()))
            << "step " << step;
    }
    // A row whose generation is the one shown is not looked at: bytes changed behind the display's
    // back stay unseen until its generation moves.
    std::vector<std::uint8_t> cells(console.display().view().cells.begin(), console.display().view().cells.end());
    // The view keeps the generations the frame has just been drawn from; only its cells are
    // exchanged for the altered copy.
    DisplayView view = console.display().view();
    // Picks a letter that surely differs from the one there, so a frame that looked at the row
    // would come out different.
    cells[0] = cells[0] == 'Q' ? 'R' : 'Q';
    view.cells = cells;
    const std::vector<TerminalCell> before(kept.cells().begin(), kept.cells().end());
    // Layout, style and terminal size are the same as in the last update, as a change in them
    // could call for a redraw whatever the generations say.
    kept.update(view, scene.layout(), scene.style(), scene.terminal_columns, scene.terminal_rows);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), kept.cells().begin()));
}

TEST(TerminalFrame, DrawsTheDoubledCellsInsideTheBorder) {
    Scene scene = sample_scene();
    scene.set(0, 0, 'H', 0x1E);  // yellow on blue
    scene.set(0, 1, 0xC4, 0x1E);
    TerminalFrame frame;
    scene.draw_on(frame);
    const PictureLayout layout = scene.layout();
    // The offsets below count on two terminal columns for each page cell: page column 1 begins at
    // left + 2.
    ASSERT_EQ(layout.cell_columns, 2);
    const auto at = [&](int row, int column) {
        return frame.cells()[static_cast<std::size_t>(row * scene.terminal_columns + column)];
    };
    const TerminalCell h = at(layout.top, layout.left);
    EXPECT_EQ(h.glyph, U'H');
    // A letter fills only the left half of its doubled cell, and the right half is blank.
    EXPECT_EQ(at(layout.top, layout.left + 1).glyph, U' ');
    // The low four bits of 0x1E are the foreground, 14, and the bits above are the background, 1.
    EXPECT_EQ(h.foreground, xterm256_colour(14));
    EXPECT_EQ(h.background, xterm256_colour(1));
    // A line runs on through the cell's right half.
    EXPECT_EQ(at(layout.top, layout.left + 2).glyph, U'─');
    EXPECT_EQ(at(layout.top, layout.left + 3).glyph, U'─');
    // The border around the picture, in the border colour.
    EXPECT_EQ(at(0, 0).background, xterm256_colour(scene.border_colour));
    EXPECT_EQ(at(layout.top, layout.left - 1).background, xterm256_colour(scene.border_colour));
    EXPECT_EQ(at(scene.terminal_rows - 1, scene.terminal_columns - 1).background, xterm256_colour(scene.border_colour));
}

// The tables of one style give every cell the look worked out for it alone.
TEST(CellLooks, GiveEveryCellTheLookOfItsOwn) {
    for (const ColourDepth depth : {ColourDepth::monochrome, ColourDepth::eight, ColourDepth::sixteen,
                                    ColourDepth::xterm256, ColourDepth::direct}) {
        for (const bool colour_burst : {true, false}) {
            // One set of tables serves both blink phases, since the phase is passed with each
            // lookup and not when they are built.
            const CellLooks looks(depth, colour_burst);
            for (const bool blink_on : {true, false}) {
                const CellStyle style{depth, colour_burst, blink_on};
                for (int code = 0; code < 256; ++code) {
                    for (int attribute = 0; attribute < 256; ++attribute) {
                        // A page cell is drawn as one or two terminal cells, and the looks differ:
                        // a doubled letter needs a blank beside it.
                        for (const std::size_t cells : {std::size_t{1}, std::size_t{2}}) {
                            // Both arrays start out equal and are compared whole, so with one cell
                            // asked for, a write into the second would show up as a difference.
                            std::array<TerminalCell, 2> got{};
                            std::array<TerminalCell, 2> wanted{};
                            const auto c = static_cast<std::uint8_t>(code);
                            const auto a = static_cast<std::uint8_t>(attribute);
                            looks.looks(c, a, blink_on, std::span(got).first(cells));
                            character_cell_looks(style, c, a, std::span(wanted).first(cells));
                            ASSERT_EQ(got, wanted)
                                << "depth " << static_cast<int>(depth) << ", burst " << colour_burst << ", code "
                                << code << ", attribute " << attribute << ", " << cells << " cells";
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace flipreel
