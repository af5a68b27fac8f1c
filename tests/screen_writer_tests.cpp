// The terminal front-end's screen writer: frames in, the exact bytes that reach the terminal out,
// with the escape sequences of xterm as terminfo gives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/terminal/screen_writer.hpp"

namespace flipreel {
namespace {

TerminalStrings xterm_strings() {
    TerminalStrings strings;
    strings.cup = "\x1b[%i%p1%d;%p2%dH";
    strings.hpa = "\x1b[%i%p1%dG";
    strings.cuf = "\x1b[%p1%dC";
    strings.cuf1 = "\x1b[C";
    strings.cr = "\r";
    strings.cud1 = "\n";
    strings.sgr0 = "\x1b[m";
    strings.bold = "\x1b[1m";
    strings.rev = "\x1b[7m";
    strings.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    strings.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    return strings;
}

constexpr int columns = 20;
constexpr int rows = 3;

// White on blue, the colours the frames start with.
TerminalCell plain(char32_t glyph) { return {glyph, 7, 4, false, false}; }

class ScreenWriterTest : public ::testing::Test {
protected:
    ScreenWriterTest() : writer_(xterm_strings()), frame_(columns * rows, plain(U'.')) {
        std::string first;
        writer_.draw(frame_, columns, rows, first);
    }

    TerminalCell& at(int row, int column) { return frame_[static_cast<std::size_t>(row * columns + column)]; }

    std::string draw() {
        std::string out;
        writer_.draw(frame_, columns, rows, out);
        return out;
    }

    ScreenWriter writer_;
    std::vector<TerminalCell> frame_;
};

TEST(ScreenWriter, Draw_FirstFrameWritesEveryCellOnceInItsColours) {
    ScreenWriter writer(xterm_strings());
    const std::vector<TerminalCell> frame(4, plain(U'x'));
    std::string out;
    writer.draw(frame, 2, 2, out);
    // Colours once; after the last column the cursor's place is unknown, so the second row starts with cup.
    EXPECT_EQ(out, "\x1b[1;1H\x1b[m\x1b[37m\x1b[44mxx\x1b[2;1Hxx");
}

TEST_F(ScreenWriterTest, Draw_AnUnchangedFrameWritesNothing) {
    EXPECT_EQ(draw(), "");
    at(1, 5) = plain(U'a');
    draw();
    EXPECT_EQ(draw(), "");
}

TEST(ScreenWriter, Draw_WritesOnlyTheChangedCells) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, TerminalCell>> changes;  // column in row 1, new look
        std::string bytes;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"one cell, same colours", {{5, plain(U'a')}}, "\x1b[2;6Ha"},
        {"a run of cells", {{5, plain(U'a')}, {6, plain(U'b')}, {7, plain(U'c')}}, "\x1b[2;6Habc"},
        {"only the foreground changed", {{5, {U'a', 1, 4, false, false}}}, "\x1b[2;6H\x1b[31ma"},
        {"only the background changed", {{5, {U'a', 7, 2, false, false}}}, "\x1b[2;6H\x1b[42ma"},
        {"a 256-colour foreground", {{5, {U'a', 196, 4, false, false}}}, "\x1b[2;6H\x1b[38;5;196ma"},
        {"back to the colours before", {{5, {U'a', 1, 4, false, false}}, {6, plain(U'b')}},
         "\x1b[2;6H\x1b[31ma\x1b[37mb"},
        {"bold on, then off again", {{5, {U'a', 7, 4, true, false}}, {6, plain(U'b')}},
         "\x1b[2;6H\x1b[1ma\x1b[m\x1b[37m\x1b[44mb"},
        {"reverse on", {{5, {U'a', 7, 4, false, true}}}, "\x1b[2;6H\x1b[7ma"},
        {"a glyph beyond ASCII, as UTF-8", {{5, plain(U'═')}}, "\x1b[2;6H\xe2\x95\x90"},
        {"code 0 shows blank", {{5, plain(U'\0')}}, "\x1b[2;6H "},
    };
    // clang-format on
    for (const Case& c : cases) {
        ScreenWriter writer(xterm_strings());
        std::vector<TerminalCell> frame(columns * rows, plain(U'.'));
        std::string ignored;
        writer.draw(frame, columns, rows, ignored);
        for (const auto& [column, look] : c.changes) frame[static_cast<std::size_t>(columns + column)] = look;
        std::string out;
        writer.draw(frame, columns, rows, out);
        EXPECT_EQ(out, c.bytes) << c.what;
    }
}

TEST(ScreenWriter, Draw_TakesTheCheapestCursorMove) {
    struct Case {
        const char* what;
        int first_column;  // in row 1, or -1 for none
        int row;
        int column;
        bool middle_recoloured;  // the cells between the two in other colours
        std::string move;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"rewrite the cell between",         0, 1, 2,  false, "."},
        {"cuf1 past a cell in other colours", 0, 1, 2,  true,  "\x1b[C"},
        {"cuf across a gap",                  0, 1, 10, false, "\x1b[9C"},
        {"cr back to the start of the row",   5, 1, 0,  false, "\r"},
        {"hpa back along the row",            9, 1, 3,  false, "\x1b[4G"},
        {"cr lf down to the next row",        5, 2, 0,  false, "\r\n"},
        {"cup further away",                  5, 0, 3,  false, "\x1b[1;4H"},
    };
    // clang-format on
    for (const Case& c : cases) {
        ScreenWriter writer(xterm_strings());
        std::vector<TerminalCell> frame(columns * rows, plain(U'.'));
        if (c.middle_recoloured) frame[static_cast<std::size_t>(columns + 1)] = {U'.', 3, 4, false, false};
        std::string ignored;
        writer.draw(frame, columns, rows, ignored);
        writer.move_cursor(1, c.first_column, ignored);
        std::string first;
        frame[static_cast<std::size_t>(columns + c.first_column)] = plain(U'a');
        writer.draw(frame, columns, rows, first);
        // The second change in a frame of its own: the cursor stands after the first one.
        std::string out;
        frame[static_cast<std::size_t>(c.row * columns + c.column)] = plain(U'b');
        writer.draw(frame, columns, rows, out);
        EXPECT_EQ(first, "a") << c.what;
        EXPECT_EQ(out, c.move + "b") << c.what;
    }
}

TEST_F(ScreenWriterTest, MoveCursor_NothingWhenTheCursorStandsThere) {
    std::string out;
    writer_.move_cursor(2, 4, out);
    EXPECT_EQ(out, "\x1b[3;5H");
    out.clear();
    writer_.move_cursor(2, 4, out);
    EXPECT_EQ(out, "");
}

TEST_F(ScreenWriterTest, Draw_AfterTheLastColumnTheCursorIsUnknown) {
    at(0, columns - 1) = plain(U'a');
    at(1, 0) = plain(U'b');
    EXPECT_EQ(draw(), "\x1b[1;20Ha\x1b[2;1Hb");
}

TEST_F(ScreenWriterTest, Draw_ForgetOrANewSizeWritesEverythingAgain) {
    writer_.forget();
    const std::string again = draw();
    EXPECT_EQ(again.rfind("\x1b[1;1H\x1b[m\x1b[37m\x1b[44m", 0), 0U) << again;
    EXPECT_EQ(std::count(again.begin(), again.end(), '.'), columns * rows);

    const std::vector<TerminalCell> smaller(columns * 2, plain(U'.'));
    std::string out;
    writer_.draw(smaller, columns, 2, out);
    EXPECT_EQ(std::count(out.begin(), out.end(), '.'), columns * 2);
}

TEST(ScreenWriter, Draw_LeavesTheBottomRightCellWhereWritingItWouldScroll) {
    TerminalStrings strings = xterm_strings();
    strings.last_cell_scrolls = true;
    ScreenWriter writer(strings);
    const std::vector<TerminalCell> frame(4, plain(U'x'));
    std::string out;
    writer.draw(frame, 2, 2, out);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[m\x1b[37m\x1b[44mxx\x1b[2;1Hx");
}

TEST(ScreenWriter, Draw_MonochromeSendsNoColours) {
    TerminalStrings strings = xterm_strings();
    strings.setaf.clear();
    strings.setab.clear();
    ScreenWriter writer(strings);
    std::vector<TerminalCell> frame{{U'a'}, {U'b', -1, -1, false, true}};
    std::string out;
    writer.draw(frame, 2, 1, out);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[ma\x1b[7mb");
}

}  // namespace
}  // namespace flipreel
