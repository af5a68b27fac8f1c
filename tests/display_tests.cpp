// The text display: pages, cursor, wrap and scroll, attributes, widths, and error 5.

#include <gtest/gtest.h>

#include <string>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "host/headless/headless_host.hpp"

namespace flipreel {
namespace {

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
            ADD_FAILURE() << "no error raised";
        } catch (const TrappedError& e) {
            EXPECT_EQ(e.code, ErrorCode::illegal_function_call);
        }
        console.resume_at();
        console.clear_error_handler();
    }
};

TEST_F(DisplayFixture, PrintText_WrapAndScrollRules) {
    struct Case {
        int row, column, length;
        int end_row, end_column;
        bool scrolled;
    };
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
        EXPECT_EQ(row_text(0, 1).substr(0, 3) == "TOP", !c.scrolled) << c.row << "," << c.column;
    }
    // The wrapped 10 characters stand at row 6, columns 1-10.
    console.clear_page();
    console.locate(5, 35);
    console.print_text("0123456789");
    EXPECT_EQ(row_text(0, 6).substr(0, 10), "0123456789");
    EXPECT_EQ(console.display().cell_char(0, 5, 35), 32);
}

TEST_F(DisplayFixture, LineEnd_OnRow24ScrollsAndKeepsRow25) {
    console.clear_page();
    console.locate(2, 1);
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
    console.select_pages(3, 0);
    console.locate(10, 10);
    console.clear_page();
    EXPECT_EQ(console.read_screen_char(24, 40), 32);
    EXPECT_EQ(console.read_screen_char(25, 1), 0);
    EXPECT_EQ(console.display().cell_attribute(3, 25, 1), 0x1E);
    EXPECT_EQ(console.cursor_row(), 1);
    EXPECT_EQ(console.cursor_column(), 1);
}

TEST_F(DisplayFixture, SetColors_Attributes) {
    struct Case {
        int fg, bg;
        std::uint8_t attribute;
    };
    for (const Case c : {Case{15, 1, 0x1F}, Case{31, 1, 0x9F}, Case{7, 0, 0x07}, Case{14, 1, 0x1E}, Case{3, 9, 0x13}}) {
        console.set_colors(c.fg, c.bg);
        EXPECT_EQ(console.display().attribute(), c.attribute) << c.fg << "/" << c.bg;
    }
    console.set_colors(31, 1);
    console.set_colors({}, {}, 4);
    EXPECT_EQ(console.display().attribute(), 0x9F);
    EXPECT_EQ(console.display().border_on_view(), 4);
}

TEST_F(DisplayFixture, Locate_ShapeRulesAndRange) {
    console.locate({}, {}, 1, 6, 7);
    console.locate(10, 5);
    EXPECT_TRUE(console.display().cursor_visible());
    EXPECT_EQ(console.display().cursor_start_line(), 6);
    console.locate({}, {}, {}, 3);
    EXPECT_EQ(console.display().cursor_start_line(), 3);
    EXPECT_EQ(console.display().cursor_stop_line(), 3);
    expect_illegal([&] { console.locate(26, 1); });
    EXPECT_EQ(console.cursor_row(), 10);
    expect_illegal([&] { console.locate(1, 41); });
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
    EXPECT_EQ(view.cursor_row, 5);
    EXPECT_EQ(view.cursor_column, 7);
}

TEST_F(DisplayFixture, PageRangesByWidth) {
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
    console.set_width(80);
    EXPECT_EQ(console.display().visual_page(), 0);
    EXPECT_EQ(console.display().active_page(), 0);
    EXPECT_EQ(console.display().cell_char(2, 1, 1), 32);
    EXPECT_EQ(console.display().cell_char(0, 25, 1), 0);
    console.set_screen_mode(0, 1);
    EXPECT_EQ(console.display().active_page(), 2);
    EXPECT_EQ(console.display().visual_page(), 2);
}

TEST_F(DisplayFixture, WritePort_ShiftsThePicture) {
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
