// The terminal front-end's screen writer: frames in, the exact bytes that reach the terminal out,
// with the escape sequences of xterm as terminfo gives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/terminal/screen_writer.hpp"
#include "terminal_model.hpp"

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
    // Colours once, in one sequence; after the last column the cursor's place is unknown, so the second
    // row starts with cup.
    EXPECT_EQ(out, "\x1b[1;1H\x1b[0;37;44mxx\x1b[2;1Hxx");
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
        {"both colours in one sequence", {{5, {U'a', 1, 2, false, false}}}, "\x1b[2;6H\x1b[31;42ma"},
        {"colour by colour: the pen in force first, then back", {{5, {U'a', 1, 4, false, false}}, {6, plain(U'b')}},
         "\x1b[2;7Hb\x1b[6G\x1b[31ma"},
        {"colour by colour, a gap crossed by a move",
         {{5, {U'a', 1, 4, false, false}}, {6, plain(U'b')}, {7, {U'c', 1, 4, false, false}}},
         "\x1b[2;7Hb\x1b[6G\x1b[31ma\x1b[Cc"},
        {"two new pens side by side: in order", {{5, {U'a', 1, 4, false, false}}, {6, {U'b', 7, 2, false, false}}},
         "\x1b[2;6H\x1b[31ma\x1b[37;42mb"},
        {"bold goes only by a reset, so bold cells come last",
         {{5, {U'a', 7, 4, true, false}}, {7, plain(U'b')}, {8, {U'c', 7, 4, true, false}}},
         "\x1b[2;8Hb\x1b[6G\x1b[1ma\x1b[2Cc"},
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

TEST(ScreenWriter, MoveCursor_AnywhereBeforeAnyFrameOrBeyondItsSize) {
    ScreenWriter writer(xterm_strings());
    std::string out;
    writer.move_cursor(11, 40, out);
    EXPECT_EQ(out, "\x1b[12;41H");
    const std::vector<TerminalCell> frame(4, plain(U'x'));
    writer.draw(frame, 2, 2, out);
    out.clear();
    writer.move_cursor(30, 90, out);
    EXPECT_EQ(out, "\x1b[31;91H");
}

TEST_F(ScreenWriterTest, Draw_AfterTheLastColumnTheCursorIsUnknown) {
    at(0, columns - 1) = plain(U'a');
    at(1, 0) = plain(U'b');
    EXPECT_EQ(draw(), "\x1b[1;20Ha\x1b[2;1Hb");
}

TEST_F(ScreenWriterTest, Draw_ForgetOrANewSizeWritesEverythingAgain) {
    writer_.forget();
    const std::string again = draw();
    EXPECT_EQ(again.rfind("\x1b[1;1H\x1b[0;37;44m", 0), 0U) << again;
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
    EXPECT_EQ(out, "\x1b[1;1H\x1b[0;37;44mxx\x1b[2;1Hx");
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

// xterm-direct's colour strings: values from 8 up are 0xRRGGBB, the colon form.
constexpr const char* direct_setaf =
    "\x1b[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m";
constexpr const char* direct_setab =
    "\x1b[%?%p1%{8}%<%t4%p1%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m";

TEST(ScreenWriter, Draw_SendsColoursInTheFormTheTerminalTakes) {
    struct Case {
        const char* what;
        bool terminfo_rgb;  // setaf/setab of a direct-colour entry
        ColourValues values;
        std::int32_t foreground;
        std::string pen;
        std::int32_t background = -1;  // black
    };
    // clang-format off
    const std::vector<Case> cases{
        {"an index through a 256-colour entry",      false, ColourValues::indexed, 227,      "\x1b[0;38;5;227;48;5;16m"},
        // Black is below 8, which a direct-colour entry would take as a palette colour. A colon
        // form goes out on its own: xterm misreads two joined in one SGR (the background lost).
        {"RGB through a direct-colour entry",        true,  ColourValues::direct,  0xAA5500, "\x1b[0;48;2;0;0;0m\x1b[38:2::170:85:0m"},
        {"two colours of a direct-colour entry",     true,  ColourValues::direct,  0x5555FF, "\x1b[m\x1b[38:2::85:85:255m\x1b[48:2::0:0:170m", 0x0000AA},
        {"RGB where only COLORTERM promises it",     false, ColourValues::direct,  0xAA5500, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
        {"an index forced on a direct-colour entry", true,  ColourValues::indexed, 227,      "\x1b[0;38;5;227;48;5;16m"},
    };
    // clang-format on
    for (const Case& c : cases) {
        TerminalStrings strings = xterm_strings();
        if (c.terminfo_rgb) {
            strings.setaf = direct_setaf;
            strings.setab = direct_setab;
            strings.rgb = true;
        }
        ScreenWriter writer(strings, c.values);
        const std::int32_t black = c.values == ColourValues::direct ? 0x000000 : 16;
        const std::vector<TerminalCell> frame{
            {U'a', c.foreground, c.background < 0 ? black : c.background, false, false}};
        std::string out;
        writer.draw(frame, 1, 1, out);
        EXPECT_EQ(out, "\x1b[1;1H" + c.pen + "a") << c.what;
    }
}

TEST(ScreenWriter, Draw_RepeatsARunOfOneGlyphWhereTheTerminalCan) {
    TerminalStrings strings = xterm_strings();
    strings.rep = "%p1%c\x1b[%p2%{1}%-%db";
    ScreenWriter writer(strings);
    std::vector<TerminalCell> frame(columns, plain(U'.'));
    std::string out;
    writer.draw(frame, columns, 1, out);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[0;37;44m.\x1b[19b");
    // Short runs and glyphs beyond ASCII go out as they are.
    frame[3] = frame[4] = plain(U'a');
    frame[10] = frame[11] = frame[12] = plain(U'═');
    out.clear();
    writer.draw(frame, columns, 1, out);
    // The repeat ended in the last column, where the cursor's place is unknown.
    EXPECT_EQ(out, "\x1b[1;4Haa\x1b[5C\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90");
}

TEST(ScreenWriter, Draw_MovesBackByTheShortestStep) {
    TerminalStrings strings = xterm_strings();
    strings.cub1 = "\b";
    ScreenWriter writer(strings);
    std::vector<TerminalCell> frame(columns, plain(U'.'));
    std::string ignored;
    writer.draw(frame, columns, 1, ignored);
    // Colour by colour: the red cell after the white ones, one step back.
    frame[5] = {U'r', 1, 4, false, false};
    frame[6] = plain(U'w');
    std::string out;
    writer.draw(frame, columns, 1, out);
    EXPECT_EQ(out, "\x1b[1;7Hw\b\b\x1b[31mr");
}

TEST(ScreenWriter, Draw_GoesDownByLineFeedsWhereTheyKeepTheColumn) {
    struct Case {
        const char* what;
        int row;
        int column;
        std::string move;
    };
    // From row 0, column 11 (after a cell written at column 10).
    // clang-format off
    const std::vector<Case> cases{
        {"one row down, same column",  1, 11, "\n"},
        {"one row down, back two",     1, 9,  "\n\b\b"},
        {"two rows down, on a little", 2, 14, "\n\n\x1b[3C"},
        {"five rows down: vpa",        5, 11, "\x1b[6d"},
    };
    // clang-format on
    for (const Case& c : cases) {
        TerminalStrings strings = xterm_strings();
        strings.cub1 = "\b";
        strings.vpa = "\x1b[%i%p1%dd";
        strings.line_feed_keeps_column = true;
        ScreenWriter writer(strings);
        std::vector<TerminalCell> frame(columns * 6, plain(U'.'));
        std::string ignored;
        writer.draw(frame, columns, 6, ignored);
        frame[10] = plain(U'a');
        writer.draw(frame, columns, 6, ignored);
        frame[static_cast<std::size_t>(c.row * columns + c.column)] = plain(U'b');
        std::string out;
        writer.draw(frame, columns, 6, out);
        EXPECT_EQ(out, c.move + "b") << c.what;
    }
}

// The picture the model shows, as the writer's cells.
std::vector<TerminalCell> shown_on(const model::TerminalModel& screen) {
    std::vector<TerminalCell> cells;
    for (int row = 0; row < screen.rows(); ++row) {
        for (int column = 0; column < screen.columns(); ++column) {
            const model::Cell& cell = screen.at(row, column);
            const auto value = [](const model::Colour& colour) {
                return colour.kind == model::Colour::Kind::terminal_default ? -1 : colour.value;
            };
            cells.push_back({cell.glyph, value(cell.foreground), value(cell.background), cell.bold, cell.reverse});
        }
    }
    return cells;
}

TEST(ScreenWriter, Draw_OrdersColoursOverTheFrameAndCrossesCellsStillToWrite) {
    struct Change {
        int row;
        int column;
        TerminalCell look;
    };
    struct Case {
        const char* what;
        int from_row;  // where the cursor stands before the frame
        int from_column;
        std::vector<Change> changes;
        std::string bytes;
    };
    const TerminalCell red_a{U'a', 1, 4, false, false};
    const TerminalCell red_b{U'b', 1, 4, false, false};
    const TerminalCell green_c{U'c', 2, 4, false, false};
    const TerminalCell green_d{U'd', 2, 4, false, false};
    const TerminalCell red_e{U'e', 1, 4, false, false};
    // clang-format off
    const std::vector<Case> cases{
        // Row by row this would take four colour changes; pen by pen over both rows two.
        {"one colour change serves every row", 0, 0,
         {{0, 2, red_a}, {0, 4, green_c}, {1, 2, red_b}, {1, 4, green_d}},
         "..\x1b[31ma\x1b[2;3Hb\x1bM\x1b[C\x1b[32mc\x1b[2;5Hd"},
        // The cell between the two red ones is written later: a blank crosses it for one byte.
        {"a blank over a cell still to write", 1, 5,
         {{1, 5, red_a}, {1, 6, green_c}, {1, 7, red_e}},
         "\x1b[31ma e\x1b[7G\x1b[32mc"},
        {"up a row", 2, 10, {{1, 10, plain(U'b')}}, "\x1bMb"},
        {"up three rows", 5, 10, {{2, 10, plain(U'b')}}, "\x1b[3Ab"},
        {"home", 2, 5, {{0, 0, plain(U'b')}}, "\x1b[Hb"},
    };
    // clang-format on
    TerminalStrings strings = xterm_strings();
    strings.cuu1 = "\x1bM";
    strings.cuu = "\x1b[%p1%dA";
    strings.home = "\x1b[H";
    constexpr int height = 6;
    for (const Case& c : cases) {
        ScreenWriter writer(strings);
        model::TerminalModel screen(columns, height);
        std::vector<TerminalCell> frame(columns * height, plain(U'.'));
        std::string before;
        writer.draw(frame, columns, height, before);
        writer.move_cursor(c.from_row, c.from_column, before);
        screen.feed(before);
        for (const Change& change : c.changes)
            frame[static_cast<std::size_t>(change.row * columns + change.column)] = change.look;
        std::string out;
        writer.draw(frame, columns, height, out);
        EXPECT_EQ(out, c.bytes) << c.what;
        screen.feed(out);
        EXPECT_TRUE(screen.unknown().empty()) << c.what;
        EXPECT_EQ(shown_on(screen), frame) << c.what << "\n" << screen.text();
    }
}

TEST(ScreenWriter, Draw_AfterANewSizeMovesOnlyFromWhereItHasPutTheCursor) {
    // The terminal kept the cursor within its new size, not where it stood: a move relative to the
    // old place would land elsewhere.
    TerminalStrings strings = xterm_strings();
    strings.cuu1 = "\x1bM";
    strings.line_feed_keeps_column = true;
    ScreenWriter writer(strings);
    model::TerminalModel screen(columns, rows);
    std::string out;
    writer.draw(std::vector<TerminalCell>(columns * rows, plain(U'.')), columns, rows, out);
    writer.move_cursor(2, 19, out);
    screen.feed(out);
    std::vector<TerminalCell> smaller(10 * 2, plain(U'.'));
    for (int column = 0; column < 10; ++column) smaller[static_cast<std::size_t>(column)] = {U'x', 1, 4, false, false};
    screen.resize(10, 2);
    out.clear();
    writer.draw(smaller, 10, 2, out);
    screen.feed(out);
    EXPECT_TRUE(screen.unknown().empty());
    EXPECT_EQ(shown_on(screen), smaller) << screen.text();
}

// An animation draws the same few changes again and again: from the same picture, cursor and pen a
// change already drawn goes out as the same bytes, and it still reaches its picture. From another
// cursor place (the same pictures) the bytes are worked out anew, and reach it too.
TEST(ScreenWriter, Draw_AChangeDrawnBeforeGoesOutAsTheSameBytes) {
    constexpr int width = 23;
    constexpr int height = 6;
    std::mt19937 random(5);
    std::vector<std::vector<TerminalCell>> pages;
    for (int page = 0; page < 3; ++page) {
        std::vector<TerminalCell> frame(width * height, plain(U'.'));
        for (int i = 0; i < 30; ++i) {
            TerminalCell& cell = frame[std::uniform_int_distribution<std::size_t>(0, frame.size() - 1)(random)];
            cell.glyph = U"ab═█"[std::uniform_int_distribution<std::size_t>(0, 3)(random)];
            cell.foreground = 16 + std::uniform_int_distribution(0, 3)(random);
        }
        pages.push_back(frame);
    }
    ScreenWriter writer(xterm_strings());
    model::TerminalModel screen(width, height);
    std::string out;
    writer.draw(pages[0], width, height, out);
    screen.feed(out);
    std::vector<std::string> second_cycle;
    for (int cycle = 0; cycle < 3; ++cycle) {
        for (std::size_t step = 1; step <= pages.size(); ++step) {
            const std::vector<TerminalCell>& page = pages[step % pages.size()];
            out.clear();
            writer.draw(page, width, height, out);
            screen.feed(out);
            ASSERT_EQ(shown_on(screen), page) << "cycle " << cycle << ", step " << step;
            // The first cycle starts from the first picture drawn whole; from then on each change
            // starts where the same change of the cycle before did.
            if (cycle == 1) {
                second_cycle.push_back(out);
            } else if (cycle == 2) {
                EXPECT_EQ(out, second_cycle[step - 1]) << "step " << step;
            }
        }
    }
    // The cursor somewhere else before the same change: other moves, the same picture.
    out.clear();
    writer.move_cursor(height - 1, width - 2, out);
    writer.draw(pages[1], width, height, out);
    screen.feed(out);
    EXPECT_EQ(shown_on(screen), pages[1]);
}

// Random frames drawn one after another, each replayed on the terminal model: what the terminal
// shows must be the frame, on every kind of terminal the writer knows, and an update never costs
// more than drawing the whole frame again.
TEST(ScreenWriter, Draw_LeavesTheTerminalShowingTheFrame) {
    struct Terminal {
        const char* what;
        TerminalStrings strings;
        ColourValues values;
    };
    std::vector<Terminal> terminals;
    terminals.push_back({"256 colours", xterm_strings(), ColourValues::indexed});
    {
        TerminalStrings strings = xterm_strings();
        strings.rep = "%p1%c\x1b[%p2%{1}%-%db";
        strings.cub1 = "\b";
        strings.cub = "\x1b[%p1%dD";
        strings.vpa = "\x1b[%i%p1%dd";
        strings.cud = "\x1b[%p1%dB";
        strings.cuu1 = "\x1bM";
        strings.cuu = "\x1b[%p1%dA";
        strings.home = "\x1b[H";
        strings.line_feed_keeps_column = true;
        terminals.push_back({"with repeat, back, up and down moves", strings, ColourValues::indexed});
    }
    {
        TerminalStrings strings = xterm_strings();
        strings.setaf = direct_setaf;
        strings.setab = direct_setab;
        strings.rgb = true;
        terminals.push_back({"direct colour", strings, ColourValues::direct});
    }
    terminals.push_back({"COLORTERM direct colour", xterm_strings(), ColourValues::direct});
    {
        TerminalStrings strings = xterm_strings();
        strings.hpa.clear();
        strings.cuf.clear();
        strings.sgr0 = "\x1b(B\x1b[m";
        terminals.push_back({"few moves, a reset that is not plain SGR", strings, ColourValues::indexed});
    }
    constexpr int width = 17;
    constexpr int height = 5;
    const std::u32string glyphs = U" .ab═█░";
    for (const Terminal& terminal : terminals) {
        std::mt19937 random(7);
        ScreenWriter writer(terminal.strings, terminal.values);
        model::TerminalModel screen(width, height);
        std::vector<TerminalCell> frame(width * height);
        const auto colour = [&](int choices) {
            const int n = std::uniform_int_distribution(0, choices - 1)(random);
            return terminal.values == ColourValues::direct ? static_cast<std::int32_t>(n * 0x552A11) : 16 + n;
        };
        for (int step = 0; step < 60; ++step) {
            // From a few cells to all of them, in a few pens, with bold and reverse now and then.
            const int changes = std::uniform_int_distribution(1, width * height)(random);
            for (int i = 0; i < changes; ++i) {
                TerminalCell& cell = frame[std::uniform_int_distribution<std::size_t>(0, frame.size() - 1)(random)];
                cell.glyph = glyphs[std::uniform_int_distribution<std::size_t>(0, glyphs.size() - 1)(random)];
                cell.foreground = colour(3);
                cell.background = colour(2);
                cell.bold = std::uniform_int_distribution(0, 9)(random) == 0;
                cell.reverse = std::uniform_int_distribution(0, 9)(random) == 0;
            }
            std::string update;
            writer.draw(frame, width, height, update);
            screen.feed(update);
            ASSERT_TRUE(screen.unknown().empty()) << terminal.what << ": " << screen.unknown().front();
            ASSERT_EQ(screen.scrolled(), 0) << terminal.what;
            for (int row = 0; row < height; ++row) {
                for (int column = 0; column < width; ++column) {
                    const TerminalCell& want = frame[static_cast<std::size_t>(row * width + column)];
                    const model::Cell& got = screen.at(row, column);
                    const auto as_model = [&](std::int32_t value) {
                        if (value < 0) return model::Colour{};
                        return model::Colour{terminal.values == ColourValues::direct ? model::Colour::Kind::rgb
                                                                                     : model::Colour::Kind::indexed,
                                             value};
                    };
                    const model::Cell wanted{want.glyph, as_model(want.foreground), as_model(want.background),
                                             want.bold, want.reverse};
                    ASSERT_EQ(got, wanted)
                        << terminal.what << ", step " << step << ", row " << row << ", column " << column << "\n"
                        << screen.text();
                }
            }
            ScreenWriter afresh(terminal.strings, terminal.values);
            std::string repaint;
            afresh.draw(frame, width, height, repaint);
            EXPECT_LE(update.size(), repaint.size()) << terminal.what << ", step " << step;
        }
    }
}

// A caller that names the columns of each row that changed gets the very bytes a comparison of
// every cell gives, when the names cover the changes (exactly or loosely); a change outside them is
// taken to be none, and after forget() everything is written whatever is named.
TEST(ScreenWriter, Draw_WithTheChangedColumnsNamedWritesWhatComparingEveryCellWrites) {
    constexpr int width = 23;
    constexpr int height = 6;
    std::mt19937 random(11);
    ScreenWriter named(xterm_strings());
    ScreenWriter compared(xterm_strings());
    std::vector<TerminalCell> frame(width * height, plain(U'.'));
    std::vector<ChangedColumns> changes(height);
    const std::u32string glyphs = U" .ab═█";
    for (int step = 0; step < 200; ++step) {
        std::vector<TerminalCell> before = frame;
        const int count = std::uniform_int_distribution(0, 12)(random);
        for (int i = 0; i < count; ++i) {
            TerminalCell& cell = frame[std::uniform_int_distribution<std::size_t>(0, frame.size() - 1)(random)];
            cell.glyph = glyphs[std::uniform_int_distribution<std::size_t>(0, glyphs.size() - 1)(random)];
            cell.foreground = 16 + std::uniform_int_distribution(0, 2)(random);
        }
        const bool loosely = step % 3 == 0;
        for (int row = 0; row < height; ++row) {
            ChangedColumns& row_changes = changes[static_cast<std::size_t>(row)];
            row_changes = {};
            for (int column = 0; column < width; ++column) {
                const auto at = static_cast<std::size_t>(row * width + column);
                if (before[at] == frame[at]) continue;
                if (row_changes.first == row_changes.end) row_changes.first = column;
                row_changes.end = column + 1;
            }
            if (loosely && row % 2 == 0) row_changes = {0, width};
        }
        std::string by_names;
        std::string by_comparing;
        named.draw(frame, width, height, changes, by_names);
        compared.draw(frame, width, height, by_comparing);
        ASSERT_EQ(by_names, by_comparing) << "step " << step;
    }

    // A change that is not named is not looked at: the writer keeps what it drew there.
    const std::vector<ChangedColumns> nothing(height);
    frame[5] = plain(U'Z');
    std::string out;
    named.draw(frame, width, height, nothing, out);
    EXPECT_EQ(out, "");
    named.forget();
    out.clear();
    named.draw(frame, width, height, nothing, out);
    EXPECT_NE(out.find('Z'), std::string::npos);
    EXPECT_GE(out.size(), static_cast<std::size_t>(width * height));
}

}  // namespace
}  // namespace flipreel
