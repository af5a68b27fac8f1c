// The text display: pages, cursor, wrap and scroll, attributes, widths, and error 5.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "host/headless/headless_host.hpp"

namespace flipreel {
namespace {

// Runs the text display through a Console on a headless host and a virtual clock, then reads the
// result back from the cells, the cursor and the view. Each test gets a fixture of its own, set to
// screen mode 0 at 40 columns, and the row, column and page numbers in the tests rest on that
// width. Rows and columns count from 1, pages from 0. Within a test the console keeps its state
// from step to step, so the order of calls matters.
struct DisplayFixture : ::testing::Test {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    DisplayFixture() {
        console.set_screen_mode(0, 1);
        console.set_width(40);
    }
    std::string row_text(int page, int row) {
        std::string text;
        // Follows the current width, so the text has 40 characters in these tests until a test
        // sets 80.
        for (int c = 1; c <= console.display().width(); ++c)
            text += static_cast<char>(console.display().cell_char(page, row, c));
        return text;
    }
    // Error 5 under a named handler, so that the test sees the trapped error instead of the end.
    template <typename F>
    void expect_illegal(F&& call) {
        console.set_error_handler();
        try {
            call();
            // Records the failure without leaving the function, so the handler is still cleared
            // below.
            ADD_FAILURE() << "no error raised";
        } catch (const TrappedError& e) {
            EXPECT_EQ(e.code, ErrorCode::illegal_function_call);
        }
        // Ends the handling of this error before the handler goes, so that one test can check
        // several refused calls in a row.
        console.resume_at();
        console.clear_error_handler();
    }
};

// The view tells which rows of its page may have changed: a row's generation moves on every write
// into it (by the display's own operations or into display memory from outside) and on nothing else.
TEST_F(DisplayFixture, RowGenerations_MoveWithTheRowsWrittenOnly) {
    // The changes run one after another on the same console, so each case starts from what the
    // earlier ones left; only the difference across its own change counts.
    struct Case {
        const char* what;
        std::function<void(Console&)> change;
        std::vector<int> rows;  // 1-25: the rows whose generation moves
    };
    const auto all = [] {
        std::vector<int> rows;
        for (int row = 1; row <= 25; ++row) rows.push_back(row);
        return rows;
    }();
    const std::vector<Case> cases = {
        {"text on row 3",
         [](Console& c) {
             // Columns 5 and 6 alone are written, yet the whole row counts as changed: a
             // generation belongs to a row, not to a cell.
             c.locate(3, 5);
             c.print_text("HI");
         },
         {3}},
        {"memory of row 2", [](Console& c) { c.write_memory_byte(0xB800, 40 * 2 + 7, 65); }, {2}},
        {"memory past row 25", [](Console& c) { c.write_memory_byte(0xB800, 25 * 40 * 2 + 4, 65); }, {}},
        {"memory of page 1", [](Console& c) { c.write_memory_byte(0xB800, 2048 + 10, 65); }, {}},
        {"the active page 1 only",
         [](Console& c) {
             // Writes to page 1 while page 0 stays on view, so no generation of the viewed page
             // may move.
             c.select_pages(1, 0);
             c.locate(4, 1);
             c.print_text("X");
         },
         {}},
        {"a scroll",
         [](Console& c) {
             // A line end on row 24 scrolls rows 1-24, which all get new contents; row 25 stays
             // out of it.
             c.locate(24, 1);
             c.print_text("", true);
         },
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {"a clear", [](Console& c) { c.clear_page(); }, all},
        {"a cursor move", [](Console& c) { c.locate(10, 10); }, {}},
    };
    for (const Case& c : cases) {
        const DisplayView before_view = console.display().view();
        ASSERT_EQ(before_view.row_generations.size(), 25U);
        // Copied out before the change, so that the comparison does not depend on what the view
        // refers to afterwards.
        const std::vector<std::uint64_t> before(before_view.row_generations.begin(), before_view.row_generations.end());
        c.change(console);
        // Puts page 0 back as active and visual page after the case that leaves page 1 active. It
        // runs after every case, so selecting the same visual page must not move a generation
        // either.
        console.select_pages(0, 0);
        const DisplayView after = console.display().view();
        for (int row = 1; row <= 25; ++row) {
            const bool moved =
                after.row_generations[static_cast<std::size_t>(row - 1)] != before[static_cast<std::size_t>(row - 1)];
            const bool wanted = std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
            EXPECT_EQ(moved, wanted) << c.what << ", row " << row;
        }
    }
    // Another page shows rows of its own generations, never one of the page before.
    const DisplayView page0 = console.display().view();
    const std::vector<std::uint64_t> first(page0.row_generations.begin(), page0.row_generations.end());
    console.select_pages(1, 1);
    const DisplayView page1 = console.display().view();
    for (const std::uint64_t generation : page1.row_generations) {
        // No number may occur on both pages; otherwise comparing generations alone could take a
        // row of page 1 for an unchanged row of page 0.
        EXPECT_EQ(std::find(first.begin(), first.end(), generation), first.end());
    }
}

TEST_F(DisplayFixture, PrintText_WrapAndScrollRules) {
    struct Case {
        int row, column, length;
        int end_row, end_column;
        bool scrolled;
    };
    // Whether the text fits is a matter of column + length - 1 against 40: 35 + 10 - 1 = 44 does
    // not fit and moves to row 6, while 3 + 38 - 1 = 40 just does.
    const Case cases[] = {
        {25, 1, 40, 24, 1, true},    // 40 characters from row 25 scroll rows 1-24 at once
        {25, 1, 39, 25, 40, false},  // 39 characters stay on row 25
        {5, 35, 10, 6, 11, false},   // too long for the rest of the row: starts on the next row
        {23, 3, 38, 24, 1, false},   // fits exactly and leaves the cursor on row 24
    };
    for (const Case& c : cases) {
        console.clear_page();
        console.locate(1, 1);
        console.print_text("TOP");
        console.locate(c.row, c.column);
        console.print_text(std::string(static_cast<std::size_t>(c.length), 'x'));
        EXPECT_EQ(console.cursor_row(), c.end_row) << c.row << "," << c.column;
        EXPECT_EQ(console.cursor_column(), c.end_column) << c.row << "," << c.column;
        // TOP stands in row 1 before the print, so it is still there exactly when nothing
        // scrolled.
        EXPECT_EQ(row_text(0, 1).substr(0, 3) == "TOP", !c.scrolled) << c.row << "," << c.column;
    }
    // The wrapped 10 characters stand at row 6, columns 1-10.
    console.clear_page();
    console.locate(5, 35);
    console.print_text("0123456789");
    EXPECT_EQ(row_text(0, 6).substr(0, 10), "0123456789");
    // The text moves down as a whole: the rest of row 5 stays blank instead of taking the first
    // six characters.
    EXPECT_EQ(console.display().cell_char(0, 5, 35), 32);
}

TEST_F(DisplayFixture, LineEnd_OnRow24ScrollsAndKeepsRow25) {
    console.clear_page();
    console.locate(2, 1);
    // Row 2 is the marker here: one scroll brings it to row 1, while row 25 must keep its text.
    console.print_text("SECOND");
    console.locate(25, 1);
    console.print_text("BOTTOM");
    console.locate(24, 5);
    console.print_text("", true);
    EXPECT_EQ(console.cursor_row(), 24);
    EXPECT_EQ(console.cursor_column(), 1);
    EXPECT_EQ(row_text(0, 1).substr(0, 6), "SECOND");
    EXPECT_EQ(row_text(0, 25).substr(0, 6), "BOTTOM");
}

TEST_F(DisplayFixture, ClearPage_Row25IsCharacterZero) {
    console.set_colors(14, 1);
    // Active page 3 differs from visual page 0, so the checks show that clearing and reading back
    // both work on the active page.
    console.select_pages(3, 0);
    console.locate(10, 10);
    console.clear_page();
    EXPECT_EQ(console.read_screen_char(24, 40), 32);
    EXPECT_EQ(console.read_screen_char(25, 1), 0);
    // Row 25 gets character 0 but still the current colours: 1 * 16 + 14 = 0x1E.
    EXPECT_EQ(console.display().cell_attribute(3, 25, 1), 0x1E);
    EXPECT_EQ(console.cursor_row(), 1);
    EXPECT_EQ(console.cursor_column(), 1);
}

TEST_F(DisplayFixture, SetColors_Attributes) {
    struct Case {
        int fg, bg;
        std::uint8_t attribute;
    };
    // Foregrounds from 16 up set the blink bit: 31 is 15 plus blink, so with background 1 it gives
    // 0x80 + 0x10 + 0x0F = 0x9F. A background keeps its low three bits: 9 becomes 1, hence 0x13.
    for (const Case c : {Case{15, 1, 0x1F}, Case{31, 1, 0x9F}, Case{7, 0, 0x07}, Case{14, 1, 0x1E}, Case{3, 9, 0x13}}) {
        console.set_colors(c.fg, c.bg);
        EXPECT_EQ(console.display().attribute(), c.attribute) << c.fg << "/" << c.bg;
    }
    console.set_colors(31, 1);
    // Omitted colours keep their values, so only the border changes.
    console.set_colors({}, {}, 4);
    EXPECT_EQ(console.display().attribute(), 0x9F);
    EXPECT_EQ(console.display().border_on_view(), 4);
}

TEST_F(DisplayFixture, Locate_ShapeRulesAndRange) {
    console.locate({}, {}, 1, 6, 7);
    console.locate(10, 5);
    EXPECT_TRUE(console.display().cursor_visible());
    EXPECT_EQ(console.display().cursor_start_line(), 6);
    // A start line given alone sets the stop line too: the earlier 7 becomes 3.
    console.locate({}, {}, {}, 3);
    EXPECT_EQ(console.display().cursor_start_line(), 3);
    EXPECT_EQ(console.display().cursor_stop_line(), 3);
    expect_illegal([&] { console.locate(26, 1); });
    // A refused move leaves the cursor where it was.
    EXPECT_EQ(console.cursor_row(), 10);
    expect_illegal([&] { console.locate(1, 41); });
    // Column 40 is the last valid one; a character printed there takes the cursor to the start of
    // the next row.
    console.locate(1, 40);
    console.print_text("A");
    EXPECT_EQ(console.cursor_row(), 2);
    EXPECT_EQ(console.cursor_column(), 1);
}

TEST_F(DisplayFixture, SelectPages_WritesToActiveWhileVisualStays) {
    console.select_pages(1, 1);
    console.locate(5, 7);
    console.select_pages(3, 1);
    console.locate(2, 2);
    console.print_text("P3");
    EXPECT_EQ(console.display().cell_char(3, 2, 2), 'P');
    EXPECT_EQ(console.display().cell_char(1, 2, 2), 32);
    EXPECT_EQ(console.read_screen_char(2, 2), 'P');
    const DisplayView view = console.display().view();
    EXPECT_EQ(view.visual_page, 1);
    // The view gives the cursor of visual page 1 as it was left there, not that of page 3, where
    // the printing went on.
    EXPECT_EQ(view.cursor_row, 5);
    EXPECT_EQ(view.cursor_column, 7);
}

TEST_F(DisplayFixture, PageRangesByWidth) {
    // Page 4 is accepted at 40 columns and refused at 80, so the same call is tried on both sides
    // of the width change.
    console.select_pages(4, 4);
    console.set_width(80);
    expect_illegal([&] { console.select_pages(4, 4); });
    expect_illegal([&] { console.set_width(60); });
    expect_illegal([&] { console.set_colors(32); });
    expect_illegal([&] { console.set_screen_mode(2, 1); });
    EXPECT_EQ(console.display().width(), 80);
}

TEST_F(DisplayFixture, SetWidth_RemembersActivePageAndResets) {
    console.locate(7, 7);
    console.set_width(40);  // same width: nothing at all changes
    EXPECT_EQ(console.cursor_row(), 7);
    console.select_pages(2, 1);
    console.print_text("X");
    // A real change of width clears the pages and returns both page numbers to 0, but active page
    // 2 is remembered for the next mode change.
    console.set_width(80);
    EXPECT_EQ(console.display().visual_page(), 0);
    EXPECT_EQ(console.display().active_page(), 0);
    EXPECT_EQ(console.display().cell_char(2, 1, 1), 32);
    EXPECT_EQ(console.display().cell_char(0, 25, 1), 0);
    console.set_screen_mode(0, 1);
    EXPECT_EQ(console.display().active_page(), 2);
    // The visual page follows the remembered active page; the earlier visual page 1 does not come
    // back.
    EXPECT_EQ(console.display().visual_page(), 2);
}

TEST_F(DisplayFixture, WritePort_ShiftsThePicture) {
    // The first port selects a register and the second writes its value, so each pair must keep
    // this order. Raising register 2 by 3 moves the picture 3 columns left; lowering register 7 by
    // 2 moves it 2 rows down.
    console.write_port(0x3D4, 2);
    console.write_port(0x3D5, Display::default_register2_40 + 3);
    console.write_port(0x3D4, 7);
    console.write_port(0x3D5, Display::default_register7 - 2);
    const DisplayView view = console.display().view();
    EXPECT_EQ(view.picture_shift_columns, -3);
    EXPECT_EQ(view.picture_shift_rows, 2);
    console.set_width(80);  // a display reset brings back the default position
    EXPECT_EQ(console.display().view().picture_shift_columns, 0);
}

}  // namespace
}  // namespace flipreel
