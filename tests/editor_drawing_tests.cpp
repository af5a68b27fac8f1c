// The editor's drawing tools: line and box characters joined and mirrored, blocks, lines and boxes,
// flood fill and the transforms of the set, each taken back by undo.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/model/box_drawing.hpp"
#include "editor/model/edit_session.hpp"

namespace flipreel::editor {
namespace {

// The short names keep each arm table and call on one line. LineStyle::none, spelled out below,
// marks an arm that is missing.
constexpr LineStyle s = LineStyle::single;
constexpr LineStyle d = LineStyle::twin;

// Asks arms_of about each of the 256 codes and keeps those that have arms, in ascending order. The
// list comes from the code under test, so a character that arms_of forgot would be missing here
// without a sound; the first test therefore checks the count.
std::vector<std::uint8_t> box_characters() {
    std::vector<std::uint8_t> found;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int code = 0; code < 256; ++code) {
        if (arms_of(static_cast<std::uint8_t>(code))) found.push_back(static_cast<std::uint8_t>(code));
    }
    return found;
}

TEST(BoxDrawing, EveryCharacterIsItsArms) {
    const std::vector<std::uint8_t> boxes = box_characters();
    // The count and the two range checks below work together: 0xB3 to 0xDA is 40 codes, so 40
    // different codes inside that range leave no gap in it.
    EXPECT_EQ(boxes.size(), 40U);
    for (const std::uint8_t code : boxes) {
        // From character to arms and back must give the same character, which also shows that no
        // two characters share one set of arms. The code is printed as an int, since a
        // std::uint8_t would print as a raw character.
        EXPECT_EQ(character_for(arms_of(code).value_or(Arms{})), code) << int(code);
        EXPECT_GE(code, 0xB3);
        EXPECT_LE(code, 0xDA);
    }
    // The way from arms to character is wider than the way back: no arms give no character, while
    // a lone left arm gives the same 0xC4 as left and right together.
    EXPECT_EQ(character_for({}), std::nullopt);
    EXPECT_EQ(character_for({LineStyle::none, LineStyle::none, s, LineStyle::none}), 0xC4) << "a lone arm: the line";
    EXPECT_EQ(character_for({d, LineStyle::none, LineStyle::none, LineStyle::none}), 0xBA);
}

TEST(BoxDrawing, FlipsOfEveryCharacter) {
    for (const std::uint8_t code : box_characters()) {
        SCOPED_TRACE(int(code));
        const Arms arms = arms_of(code).value_or(Arms{});
        // The fields of Arms stand in the order up, down, left, right. A flip left and right swaps
        // the last two and a flip up and down the first two; the styles travel with their arms.
        EXPECT_EQ(arms_of(mirrored_left_right(code)), (Arms{arms.up, arms.down, arms.right, arms.left}));
        EXPECT_EQ(arms_of(mirrored_up_down(code)), (Arms{arms.down, arms.up, arms.left, arms.right}));
        EXPECT_EQ(mirrored_left_right(mirrored_left_right(code)), code);
        EXPECT_EQ(mirrored_up_down(mirrored_up_down(code)), code);
    }
    // Codes written out by hand, because the loop above sees only characters with arms. Half
    // blocks, brackets, slashes and arrows have none and need pairs of their own.
    struct Case {
        std::uint8_t code;
        std::uint8_t left_right;
        std::uint8_t up_down;
    };
    // Each row is the code, then its flip left and right, then its flip up and down. 0xDA is a top
    // left corner: it becomes the top right corner 0xBF and the bottom left corner 0xC0. A slash
    // turns into a backslash either way, and a letter stays as it is.
    const Case cases[] = {
        {0xDA, 0xBF, 0xC0},  // corners
        {0xD5, 0xB8, 0xD4},  // a corner of double across, single down
        {0xC3, 0xB4, 0xC3},  // a T to the right
        {0xC4, 0xC4, 0xC4},  // a line across
        {0xDD, 0xDE, 0xDD},  // half blocks, left and right
        {0xDF, 0xDF, 0xDC},  // half blocks, upper and lower
        {0xDB, 0xDB, 0xDB},  // the full block
        {'(', ')', '('},    {'/', '\\', '\\'}, {0x10, 0x11, 0x10}, {0x18, 0x18, 0x19}, {'A', 'A', 'A'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(mirrored_left_right(c.code), c.left_right);
        EXPECT_EQ(mirrored_up_down(c.code), c.up_down);
    }
}

// Every line or box character, given an arm in any direction and style: the new arm is there in
// its style, its axis takes that style, the other axis is as it was.
TEST(BoxDrawing, JoinsOfEveryCrossing) {
    std::vector<std::uint8_t> codes = box_characters();
    // The blank stands for a cell without arms, so a line started on empty ground is covered too:
    // 41 codes, 4 directions and 2 styles make 328 joins.
    codes.push_back(' ');
    for (const std::uint8_t code : codes) {
        for (const Direction direction : {Direction::up, Direction::down, Direction::left, Direction::right}) {
            for (const LineStyle style : {s, d}) {
                SCOPED_TRACE(std::to_string(code) + " " + std::to_string(int(direction)) + " " +
                             std::to_string(int(style)));
                const Arms before = arms_of(code).value_or(Arms{});
                const std::optional<Arms> after = arms_of(with_arm(code, direction, style));
                // A result without arms ends the test here, as it would mean that with_arm gave
                // back something that is no line at all.
                ASSERT_TRUE(after.has_value());
                const bool vertical = direction == Direction::up || direction == Direction::down;
                // Gives an arm the new style but leaves a missing arm missing. A whole axis has to
                // change together because the code page has no character with two styles on one
                // axis: 0xC5 given a twin arm up becomes 0xD7, twin both up and down.
                const auto restyled = [&](LineStyle arm) { return arm == LineStyle::none ? arm : style; };
                Arms expected = before;
                if (vertical) {
                    expected.up = restyled(before.up);
                    expected.down = restyled(before.down);
                } else {
                    expected.left = restyled(before.left);
                    expected.right = restyled(before.right);
                }
                (direction == Direction::up     ? expected.up
                 : direction == Direction::down ? expected.down
                 : direction == Direction::left ? expected.left
                                                : expected.right) = style;
                // A lone arm draws the whole line of its axis.
                if (vertical && expected.up == LineStyle::none && expected.left == LineStyle::none &&
                    expected.right == LineStyle::none)
                    expected.up = style;
                // The opposite arm is filled in only when the other axis is empty. A blank given
                // an arm up gets one down as well and becomes 0xB3, but 0xC4 given an arm up has
                // arms left and right, so down stays missing and the result is the T 0xC1.
                if (vertical && expected.down == LineStyle::none && expected.left == LineStyle::none &&
                    expected.right == LineStyle::none)
                    expected.down = style;
                if (!vertical && expected.left == LineStyle::none && expected.up == LineStyle::none &&
                    expected.down == LineStyle::none)
                    expected.left = style;
                if (!vertical && expected.right == LineStyle::none && expected.up == LineStyle::none &&
                    expected.down == LineStyle::none)
                    expected.right = style;
                EXPECT_EQ(after, expected);
            }
        }
    }
    // The crossings by name.
    EXPECT_EQ(with_arm(with_arm(0xC4, Direction::up, s), Direction::down, s), 0xC5);  // ─ and │: ┼
    // Two joins are needed for a crossing, with a T in between: 0xCD with a single arm up is 0xCF,
    // and the arm down then makes it 0xD8.
    EXPECT_EQ(with_arm(with_arm(0xCD, Direction::up, s), Direction::down, s), 0xD8);  // ═ and │: ╪
    EXPECT_EQ(with_arm(with_arm(0xC4, Direction::up, d), Direction::down, d), 0xD7);  // ─ and ║: ╫
    EXPECT_EQ(with_arm(with_arm(0xCD, Direction::up, d), Direction::down, d), 0xCE);  // ═ and ║: ╬
    EXPECT_EQ(with_arm(0xBA, Direction::right, s), 0xC7);                             // ║ and a line: ╟
    EXPECT_EQ(with_arm(0xDA, Direction::left, s), 0xC2);                              // ┌ and a line: ┬
    // A letter has no arms to keep, so the line replaces it.
    EXPECT_EQ(with_arm('A', Direction::right, s), 0xC4);
}

// A 40-column set of one blank screen, the pen yellow on blue.
EditSession blank_session(int screens = 1) {
    // The set is topped up to the number asked for, counting what fresh already put in it.
    ScreenSet set = ScreenSet::fresh({'A', "DRAW", 40});
    while (static_cast<int>(set.screens.size()) < screens) set.screens.emplace_back(40);
    EditSession session(std::move(set));
    session.set_colours(Colours::of(0x1E));
    return session;
}

// Reads count cells of one row as raw code page bytes, so the result compares with literals such
// as "\xC4". A negative screen means the one in view. Rows and columns count from 0, and the range
// has to lie within the screen.
std::string text_at(const EditSession& session, int row, int from, int count, int screen = -1) {
    std::string text;
    const Screen& on = screen < 0 ? session.screen() : session.screen(screen);
    for (int column = from; column < from + count; ++column)
        text += static_cast<char>(on.cell({row, column}).character);
    return text;
}

// Puts each character in a cell of its own with the given attribute, not the pen's. Nothing wraps
// at the end of a row, so the text has to fit.
void write_text(EditSession& session, Position at, const std::string& text, std::uint8_t attribute = 0x07) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast turns characters such as \xDA, negative where char is signed, into their codes
        // from 128 to 255.
        session.put_cell({at.row, at.column + static_cast<int>(i)}, {static_cast<std::uint8_t>(text[i]), attribute});
    }
}

TEST(Drawing, LinesJoinWhereTheyMeet) {
    EditSession session = blank_session();
    // Two steps from column 5 draw three cells, because a step marks both the cell it leaves and
    // the cell it enters; the cursor ends on the last of them, column 7.
    session.move_cursor_to({5, 5});
    session.draw_line(Direction::right, s);
    session.draw_line(Direction::right, s);
    EXPECT_EQ(text_at(session, 5, 5, 3), "\xC4\xC4\xC4");
    EXPECT_EQ(session.cursor(), (Position{5, 7}));
    EXPECT_EQ(session.screen().cell({5, 6}).attribute, 0x1E);
    // Starts one row above the line, so that two steps down go through it. The cell at column 6
    // gets an arm up from the first step and one down from the second: 0xC4, then 0xC1, then 0xC5.
    session.move_cursor_to({4, 6});
    session.draw_line(Direction::down, s);
    session.draw_line(Direction::down, s);
    EXPECT_EQ(text_at(session, 5, 5, 3), "\xC4\xC5\xC4") << "the crossing";
    EXPECT_EQ(session.screen().cell({4, 6}).character, 0xB3);
    EXPECT_EQ(session.screen().cell({6, 6}).character, 0xB3);
    session.move_cursor_to({5, 7});
    session.draw_line(Direction::down, d);
    // The line's end is a whole line across (code page 437 has no half lines): a T, single across.
    EXPECT_EQ(session.screen().cell({5, 7}).character, 0xD2);

    // Column 39 is the last of 40, so there is no cell to step into. The cell under the cursor has
    // to stay blank too, and not gain an arm from a step that did not happen.
    session.move_cursor_to({0, 39});
    session.draw_line(Direction::right, s);
    EXPECT_EQ(session.cursor(), (Position{0, 39})) << "nothing at the edge";
    EXPECT_EQ(session.screen().cell({0, 39}), blank_cell);

    // The work is in the condition: undo returns false once no step is left, which ends the loop.
    while (session.undo()) {
    }
    EXPECT_EQ(session.screen(), Screen(40));
}

TEST(Drawing, BoxesJoinTheLinesTheyCross) {
    EditSession session = blank_session();
    // The corners are given bottom right first; between puts them in order, so the box covers rows
    // 2 to 6 and columns 2 to 6.
    session.draw_box(Block::between({6, 6}, {2, 2}), s);
    EXPECT_EQ(text_at(session, 2, 2, 5), "\xDA\xC4\xC4\xC4\xBF");
    EXPECT_EQ(text_at(session, 4, 2, 5), "\xB3   \xB3");
    EXPECT_EQ(text_at(session, 6, 2, 5), "\xC0\xC4\xC4\xC4\xD9");
    // The twin box starts inside the single one and ends outside it, so the two edges cross at two
    // cells, while its own corners at (4,4) and (8,8) lie on blank ground and stay plain.
    session.draw_box({{4, 4}, {8, 8}}, d);
    EXPECT_EQ(session.screen().cell({4, 6}).character, 0xD8) << "its top edge over the single right edge";
    EXPECT_EQ(session.screen().cell({6, 4}).character, 0xD7) << "its left edge over the single bottom edge";
    EXPECT_EQ(session.screen().cell({4, 4}).character, 0xC9);
    EXPECT_EQ(session.screen().cell({8, 8}).character, 0xBC);
    session.draw_box({{10, 10}, {10, 14}}, s);
    // Reading starts one column before the line and ends one after it, to show that nothing spills
    // over either end.
    EXPECT_EQ(text_at(session, 10, 9, 7), " \xC4\xC4\xC4\xC4\xC4 ") << "a block of one row: a line";
    // A box is one step however many cells it has. The first undo takes back the line, the second
    // the twin box, and the crossing at (4,6) is the single edge 0xB3 again.
    ASSERT_TRUE(session.undo());
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(session.screen().cell({4, 6}).character, 0xB3);
}

struct BlockCase {
    const char* what;
    // May make several edits, as the paste cases do: the test counts undo steps instead of
    // expecting one.
    std::function<void(EditSession&)> operation;
    std::vector<std::string> rows;  // rows 0-2, columns 0-5, afterwards
};

// On rows 0-2: "AB(\xDA\xDD." / "CD)\xC0\xDF." / "EFG   " in grey on black.
TEST(Drawing, Blocks_DoneAndUndone) {
    // Columns 2 to 4 of the first two rows hold characters that a flip changes, and column 5 holds
    // a dot that the flips must leave alone.
    const std::vector<std::string> start{"AB(\xDA\xDD.", "CD)\xC0\xDF.", "EFGHIJ"};
    const BlockCase cases[] = {
        {"erase: blanks in the pen's colours",
         [](EditSession& e) {
             // The corners are mixed, bottom right and top left; put in order they are rows 0 to 1
             // and columns 1 to 4.
             e.erase_block(Block::between({1, 4}, {0, 1}));
         },
         {"A    .", "C    .", "EFGHIJ"}},
        {"fill with a character, the colours kept",
         [](EditSession& e) {
             // An attribute of std::nullopt leaves the colours of each cell. The rows compared
             // hold characters only, so this case checks that the characters change and that undo
             // restores both.
             e.fill_block({{0, 0}, {1, 1}}, {std::uint8_t{'*'}, std::nullopt});
         },
         {"**(\xDA\xDD.", "**)\xC0\xDF.", "EFGHIJ"}},
        {"flip left and right: the cells and their mirrored characters",
         [](EditSession& e) {
             // Row 0 reads A, B, (, 0xDA, 0xDD. Reversed it is 0xDD, 0xDA, (, B, A, and with each
             // character mirrored it is 0xDE, 0xBF, ), B, A.
             e.flip_block({{0, 0}, {1, 4}}, Flip::left_right);
         },
         {"\xDE\xBF)BA.", "\xDF\xD9(DC.", "EFGHIJ"}},
        {"flip up and down",
         [](EditSession& e) {
             // The two rows change places in columns 2 to 4 and each character is mirrored: 0xC0
             // from row 1 arrives in row 0 as 0xDA, and 0xDF as 0xDC.
             e.flip_block({{0, 2}, {1, 4}}, Flip::up_down);
         },
         {"AB)\xDA\xDC.", "CD(\xC0\xDD.", "EFGHIJ"}},
        {"paste, opaque, cut at the edge of the page",
         [](EditSession& e) {
             const Clip clip = e.copy_block({{0, 0}, {1, 1}});
             e.paste(clip, {2, 4}, Paste::opaque);
             // Only the top left cell of the clip fits at the last row and column. It lies outside
             // the rows compared, so what it tests is that the paste is cut and can be undone.
             e.paste(clip, {24, 39}, Paste::opaque);
         },
         {"AB(\xDA\xDD.", "CD)\xC0\xDF.", "EFGHAB"}},
        {"cut, then pasted elsewhere",
         [](EditSession& e) {
             const Clip clip = e.cut_block({{0, 0}, {0, 1}});
             e.paste(clip, {2, 0}, Paste::opaque);
         },
         {"  (\xDA\xDD.", "CD)\xC0\xDF.", "ABGHIJ"}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        EditSession session = blank_session();
        for (int row = 0; row < 3; ++row) write_text(session, {row, 0}, start[static_cast<std::size_t>(row)]);
        const Screen before = session.screen();
        // Counted after the text is written, so that undo stops at the prepared screen and does
        // not take the text away as well.
        const std::size_t steps = session.undo_steps();
        c.operation(session);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(text_at(session, row, 0, 6), c.rows[static_cast<std::size_t>(row)]) << "row " << row;
        }
        while (session.undo_steps() > steps) ASSERT_TRUE(session.undo());
        // Compares the whole screen, attributes included, and so also the cells outside rows 0 to
        // 2 that a paste reached.
        EXPECT_EQ(session.screen(), before);
    }
}

TEST(Drawing, Paste_TransparentAndIntoEveryScreen) {
    EditSession session = blank_session(3);
    write_text(session, {0, 0}, "X Y", 0x07);
    session.put_cell({0, 1}, {' ', 0x07});
    session.put_cell({0, 3}, {' ', 0x40});  // a red space shows
    const Clip clip = session.copy_block({{0, 0}, {0, 3}});
    write_text(session, {5, 0}, "abcd");
    // Cell by cell: X covers a, the grey space lets b through, Y covers c, and the red space
    // covers d because its background can be seen.
    session.paste(clip, {5, 0}, Paste::transparent);
    EXPECT_EQ(text_at(session, 5, 0, 4), "XbY ");
    EXPECT_EQ(session.screen().cell({5, 3}).attribute, 0x40);

    const std::size_t steps = session.undo_steps();
    // The clip is four cells wide and starts at column 38, so only its first two cells, X and a
    // space, land on each screen.
    session.paste_into_every_screen(clip, {10, 38}, Paste::opaque);
    EXPECT_EQ(session.undo_steps(), steps + 1) << "one step for every screen";
    for (int screen = 0; screen < 3; ++screen) EXPECT_EQ(text_at(session, 10, 38, 2, screen), "X ") << screen;
    ASSERT_TRUE(session.undo());
    for (int screen = 0; screen < 3; ++screen) EXPECT_EQ(text_at(session, 10, 38, 2, screen), "  ") << screen;
}

TEST(Drawing, FloodFill_ByCharacterAndByColour) {
    EditSession session = blank_session();
    session.draw_box({{2, 2}, {6, 10}}, s);  // a closed box of rows 3-5, columns 3-9 inside
    // Recolours nine of the blanks inside and leaves their characters, so the inside is one region
    // by character but two by colour.
    session.fill_block({{3, 3}, {5, 5}}, {std::nullopt, std::uint8_t{0x4F}});
    session.move_cursor_to({4, 7});
    session.flood_fill(FloodBy::character, {std::uint8_t{0xB1}, std::uint8_t{0x2A}});
    int inside = 0;
    int outside = 0;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 40; ++column) {
            const bool is_inside = row >= 3 && row <= 5 && column >= 3 && column <= 9;
            const Cell cell = session.screen().cell({row, column});
            if (is_inside) inside += cell == Cell{0xB1, 0x2A} ? 1 : 0;
            if (!is_inside) outside += cell.character == 0xB1 ? 1 : 0;
        }
    }
    // Three rows of seven columns are 21 cells; a fill that stopped at the change of colour would
    // reach only twelve.
    EXPECT_EQ(inside, 21) << "every blank inside the box, whatever its colours";
    EXPECT_EQ(outside, 0) << "the box holds the fill";

    // Takes back the fill alone. The box and the recoloured cells stay, since the next fill needs
    // the two colour regions.
    session.undo();
    session.move_cursor_to({4, 4});
    session.flood_fill(FloodBy::colours, {std::nullopt, std::uint8_t{0x1E}});
    // The fill names no character, so the blank stays and only its colours change.
    EXPECT_EQ(session.screen().cell({5, 5}), (Cell{' ', 0x1E}));
    EXPECT_EQ(session.screen().cell({4, 6}), blank_cell) << "the grey cells are another region";
}

// Each screen carries its label in the top left cell, so the order of the set can be read as a
// word.
std::string labels_of(const EditSession& session) {
    std::string labels;
    for (int i = 0; i < session.screen_count(); ++i)
        labels += static_cast<char>(session.screen(i).cell({0, 0}).character);
    return labels;
}

TEST(Drawing, Transforms_ReverseAndBounce) {
    // When done is false, the transform is refused and after has to equal labels.
    struct Case {
        const char* what;
        std::string labels;
        int columns;
        bool bounce;
        bool done;
        std::string after;
    };
    // A bounce of n screens needs 2n - 2, as the first and the last are not repeated: 4 become 6,
    // 5 become 8, 6 would become 10. A set holds 8 screens of 40 columns or 4 of 80, so at 80
    // columns 3 screens still fit and 4 do not.
    const Case cases[] = {
        {"reverse", "abcd", 40, false, true, "dcba"},
        {"bounce: back and forth without an end twice", "abcd", 40, true, true, "abcdcb"},
        {"bounce of five fills eight", "abcde", 40, true, true, "abcdedcb"},
        {"bounce of six would be ten", "abcdef", 40, true, false, "abcdef"},
        {"bounce at 80 columns", "abc", 80, true, true, "abcb"},
        {"bounce of four at 80 columns would be six", "abcd", 80, true, false, "abcd"},
        {"bounce of two is itself", "ab", 40, true, true, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenSet set = ScreenSet::fresh({'A', "T", c.columns});
        // The set must hold the labelled screens and nothing else, so the one that fresh made goes
        // first.
        set.screens.clear();
        for (const char label : c.labels) {
            set.screens.emplace_back(c.columns);
            set.screens.back().set_cell({0, 0}, {static_cast<std::uint8_t>(label), 0x07});
        }
        EditSession session(std::move(set));
        // Puts b in view. After reversing abcd it stands at index 2 instead of 1, so the session
        // has to follow the screen and not its index.
        session.go_to_screen(1);
        const Outcome outcome = c.bounce ? session.bounce_screens() : session.reverse_screens();
        EXPECT_EQ(outcome.ok(), c.done) << outcome.why();
        EXPECT_EQ(labels_of(session), c.after);
        EXPECT_EQ(session.screen().cell({0, 0}).character, 'b') << "the screen in view stays in view";
        // A bounce of two leaves the order as it was, and a refused one changes nothing, so
        // neither has a change for undo to take back.
        if (c.done && c.after != c.labels) {
            ASSERT_TRUE(session.undo());
            EXPECT_EQ(labels_of(session), c.labels);
        }
        if (!c.done) {
            EXPECT_NE(outcome.why().find("more than the"), std::string::npos) << outcome.why();
        }
    }
}

}  // namespace
}  // namespace flipreel::editor
