// The editor's model: typing and the keys that change a screen, the page operations, the colour
// cycles, and an undo history that takes each of them back.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/model/edit_session.hpp"

namespace flipreel::editor {
namespace {

// The characters of a row of the screen on view.
std::string row_text(const EditSession& session, int row) {
    // Each cell's character code becomes one byte of the string, with no conversion to UTF-8, so a
    // code such as 0xDB has to be expected as the single byte "\xDB". The result is as long as the
    // screen is wide, trailing blanks included.
    std::string text;
    for (int column = 0; column < session.columns(); ++column) {
        text += static_cast<char>(session.screen().cell({row, column}).character);
    }
    return text;
}

// The 26 capitals and the 14 letters a to n fill the row exactly. lettered_set indexes columns 0
// to 39 of it, so a shorter string would be read past its end.
const std::string alphabet_row = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 cells

// A 40-column set of one screen: row 0 the alphabet row in grey on black, the rest blank.
ScreenSet lettered_set() {
    ScreenSet set = ScreenSet::fresh({'A', "TEST", 40});
    for (int column = 0; column < 40; ++column) {
        set.screens[0].set_cell({0, column},
                                {static_cast<std::uint8_t>(alphabet_row[static_cast<std::size_t>(column)]), 0x07});
    }
    return set;
}

// It differs from the 0x07 of the lettered row, so a cell written in the pen's colours can be told
// from one that kept or was given the old attribute.
constexpr std::uint8_t pen = 0x1E;  // yellow on blue

// One row of the table: keys runs on a fresh session with the cursor at start, and the remaining
// fields describe the screen and cursor once it returns. The same fields then serve for the check
// after redo.
struct CellCase {
    const char* what;
    TypingMode mode;
    Position start;
    std::function<void(EditSession&)> keys;
    std::string row0;  // expected row 0 afterwards ("" when unchanged)
    Position end;
    std::vector<std::pair<Position, Cell>> cells;  // further cells expected
};

// Each case is checked three ways: after its keys, after undoing everything and after redoing
// everything. A new case therefore tests the history as well, without any code of its own.
TEST(EditSession, CellOperations_DoneUndoneRedone) {
    // The loop compares row 0 in every case, so a case that works on other rows still gives the
    // whole row as its expectation.
    const std::string unchanged = alphabet_row;
    // A cell emptied by Backspace or Delete takes the pen's attribute 0x1E, not the 0x07 of the
    // letters around it.
    const Cell blank_in_pen{' ', pen};
    const CellCase cases[] = {
        {"overwrite: the cell at the cursor, the cursor right",
         TypingMode::overwrite,
         {0, 2},
         [](EditSession& s) { s.type('x'); },
         "ABxDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn",
         {0, 3},
         {{{0, 2}, {'x', pen}}}},
        {"insert: the rest of the row moves right, its last cell drops off",
         TypingMode::insert,
         {0, 2},
         [](EditSession& s) { s.type('x'); },
         "ABxCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm",
         {0, 3},
         {}},
        {"the last column: on to the next row",
         TypingMode::overwrite,
         {0, 39},
         [](EditSession& s) { s.type('x'); },
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmx",
         {1, 0},
         {}},
        {"the last cell of the page: the cursor stays",
         TypingMode::overwrite,
         {24, 39},
         [](EditSession& s) { s.type('x'); },
         unchanged,
         {24, 39},
         {{{24, 39}, {'x', pen}}}},
        {"a word typed",
         TypingMode::overwrite,
         {1, 38},
         [](EditSession& s) {
             // Three keys cross a row end: 'h' goes to column 38, 'e' to column 39, the cursor
             // wraps to {2, 0}, and 'y' there leaves it at {2, 1}.
             for (const char ch : std::string("hey")) s.type(static_cast<std::uint8_t>(ch));
         },
         unchanged,
         {2, 1},
         {{{1, 38}, {'h', pen}}, {{1, 39}, {'e', pen}}, {{2, 0}, {'y', pen}}}},
        {"Backspace, overwrite: the cell before blanked in the pen's colours",
         TypingMode::overwrite,
         {0, 3},
         [](EditSession& s) { s.backspace(); },
         "AB DEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn",
         {0, 2},
         {{{0, 2}, blank_in_pen}}},
        {"Backspace, insert: the rest of the row moves left",
         TypingMode::insert,
         {0, 3},
         [](EditSession& s) { s.backspace(); },
         "ABDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn ",
         {0, 2},
         {{{0, 39}, blank_in_pen}}},
        {"Backspace at the first column: the last cell of the row above",
         TypingMode::overwrite,
         {1, 0},
         [](EditSession& s) { s.backspace(); },
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm ",
         {0, 39},
         {{{0, 39}, blank_in_pen}}},
        {"Delete: the rest of the row moves left, the cursor stays",
         TypingMode::overwrite,
         {0, 2},
         [](EditSession& s) { s.delete_character(); },
         "ABDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn ",
         {0, 2},
         {{{0, 39}, blank_in_pen}}},
        {"Delete in the last column",
         TypingMode::insert,
         {0, 39},
         [](EditSession& s) { s.delete_character(); },
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm ",
         {0, 39},
         {}},
        {"put_cell: one cell, the cursor where it was",
         TypingMode::overwrite,
         {5, 5},
         [](EditSession& s) {
             // The row expected below is written as two literals because a hex escape takes in
             // every hex digit after it: in one literal, the B, C, D, E and F of the alphabet
             // would become part of \xDB.
             s.put_cell({0, 0}, {0xDB, 0x4F});
         },
         "\xDB"
         "BCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn",
         {5, 5},
         {{{0, 0}, {0xDB, 0x4F}}}},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.what);
        EditSession session(lettered_set());
        // The mode is toggled only when it differs, so the cases don't depend on which mode a new
        // session starts in.
        if (session.typing_mode() != c.mode) session.toggle_typing_mode();
        session.set_colours(Colours::of(pen));
        session.move_cursor_to(c.start);
        // Taken after the pen and cursor are set, and held as a copy because the keys are about to
        // change the session's screen. Setting up adds no undo step, which is why undoing
        // everything below ends at c.start and not at the session's first cursor position.
        const Screen before = session.screen();

        c.keys(session);
        EXPECT_EQ(row_text(session, 0), c.row0);
        EXPECT_EQ(session.cursor(), c.end);
        for (const auto& [at, cell] : c.cells) EXPECT_EQ(session.screen().cell(at), cell) << at.row << "," << at.column;
        EXPECT_TRUE(session.dirty());
        const Screen after = session.screen();

        // undo() returns false once no step is left, so the loop suits a case of one key as well
        // as "hey", whose keys are undone without the test knowing how many steps they made.
        while (session.undo()) {
        }
        EXPECT_EQ(session.screen(), before);
        EXPECT_EQ(session.cursor(), c.start);
        // A session starts out clean, so being back at the loaded state means there is nothing to
        // save, even though steps can still be redone.
        EXPECT_FALSE(session.dirty());
        while (session.redo()) {
        }
        EXPECT_EQ(session.screen(), after);
        EXPECT_EQ(session.cursor(), c.end);
    }
}

// Cursor moves, and a key that leaves the cell as it was, must add nothing to the history and must
// not mark the set as changed. Both are checked once at the end, so a step made by any call in
// between fails the test.
TEST(EditSession, MovesThatChangeNoCell_AreNoSteps) {
    EditSession session(lettered_set());
    session.move_cursor_to({0, 0});
    session.backspace();  // nothing before the top left corner
    EXPECT_EQ(session.cursor(), (Position{0, 0}));
    session.move_cursor_to({3, 7});
    // Enter goes to the first column of the next row and writes nothing. In the last row, 24,
    // there is no next row, so only the column changes.
    session.enter();
    EXPECT_EQ(session.cursor(), (Position{4, 0}));
    session.move_cursor_to({24, 7});
    session.enter();
    EXPECT_EQ(session.cursor(), (Position{24, 0}));
    session.move_cursor_to({0, 0});
    // 0x07 is the attribute lettered_set gives its letters. With any other pen, typing 'A' over
    // the 'A' at {0, 0} would change the cell's colours and count as a step.
    session.set_colours(Colours::of(0x07));
    session.type('A');  // the same cell again
    EXPECT_EQ(session.cursor(), (Position{0, 1}));
    // Positions outside the page are brought to the nearest edge, each coordinate by itself: row
    // -3 becomes 0 and column 99 becomes 39.
    session.move_cursor_to({-3, 99});
    EXPECT_EQ(session.cursor(), (Position{0, 39}));
    EXPECT_FALSE(session.can_undo());
    EXPECT_FALSE(session.dirty());
}

// A set whose screens carry a letter in their first cell.
ScreenSet labelled_set(const std::string& labels, int columns = 40) {
    // fresh() supplies the identity with its width, and its screens are then replaced by one per
    // label. The screens are built with the same number of columns so that they agree with that
    // identity.
    ScreenSet set = ScreenSet::fresh({'A', "PAGES", columns});
    set.screens.clear();
    for (const char label : labels) {
        Screen screen(columns);
        screen.set_cell({0, 0}, {static_cast<std::uint8_t>(label), 0x07});
        set.screens.push_back(screen);
    }
    return set;
}

// Gives the order and number of screens as one string, which lets a page operation be checked with
// a single comparison. A blank screen shows as a space: "a c" is three screens with the middle one
// cleared.
std::string labels_of(const EditSession& session) {
    std::string labels;
    for (int i = 0; i < session.screen_count(); ++i)
        labels += static_cast<char>(session.screen(i).cell({0, 0}).character);
    return labels;
}

struct PageCase {
    const char* what;
    std::string labels;
    int current;
    std::function<Outcome(EditSession&)> operation;
    // Also decides what is expected of the reason text, the dirty flag and the history: a refused
    // operation gives a reason and leaves the session clean with nothing to undo.
    bool done;
    std::string labels_after;
    int current_after;
    // Last and with a default, so that only the 80-column cases have to name it.
    int columns = 40;
};

TEST(EditSession, PageOperations_DoneUndoneRedone) {
    // The limits tested are eight screens at 40 columns and four at 80. The view follows the
    // content where it can: swapping screen 1 of "abc" gives "acb" with b still in view, now as 2.
    // When the screen on view goes from the end, the view falls back to the last one left, as from
    // 3 to 1 when four screens become two.
    const PageCase cases[] = {
        {"clear the screen on view", "abc", 1, [](EditSession& s) { return s.clear_screen(); }, true, "a c", 1},
        {"copy to the next: a new frame after this one, in view", "abc", 1,
         [](EditSession& s) { return s.copy_to_next(); }, true, "abbc", 2},
        {"copy the last screen", "abc", 2, [](EditSession& s) { return s.copy_to_next(); }, true, "abcc", 3},
        {"copy in a full set is refused", "abcdefgh", 3, [](EditSession& s) { return s.copy_to_next(); }, false,
         "abcdefgh", 3},
        {"80 columns hold four screens", "abcd", 0, [](EditSession& s) { return s.copy_to_next(); }, false, "abcd", 0,
         80},
        {"swap with the next, the screen stays in view", "abc", 1, [](EditSession& s) { return s.swap_with_next(); },
         true, "acb", 2},
        {"swap on the last screen is refused", "abc", 2, [](EditSession& s) { return s.swap_with_next(); }, false,
         "abc", 2},
        {"delete: the later screens move up", "abcd", 1, [](EditSession& s) { return s.delete_screen(); }, true, "acd",
         1},
        {"delete the last screen: the new last in view", "abc", 2, [](EditSession& s) { return s.delete_screen(); },
         true, "ab", 1},
        {"delete the only screen is refused", "a", 0, [](EditSession& s) { return s.delete_screen(); }, false, "a", 0},
        {"more screens: blanks at the end", "abc", 1, [](EditSession& s) { return s.set_screen_count(5); }, true,
         "abc  ", 1},
        {"fewer screens: the last ones go", "abcd", 3, [](EditSession& s) { return s.set_screen_count(2); }, true, "ab",
         1},
        {"no screens is refused", "abc", 0, [](EditSession& s) { return s.set_screen_count(0); }, false, "abc", 0},
        {"nine is refused", "abc", 0, [](EditSession& s) { return s.set_screen_count(9); }, false, "abc", 0},
        {"five at 80 columns is refused", "ab", 0, [](EditSession& s) { return s.set_screen_count(5); }, false, "ab", 0,
         80},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        EditSession session(labelled_set(c.labels, c.columns));
        // Neither the change of screen nor the cursor move is a step, so the single undo below
        // takes back the operation itself and must also restore this screen and the cursor at {4,
        // 9}.
        session.go_to_screen(c.current);
        session.move_cursor_to({4, 9});
        const Outcome result = c.operation(session);
        EXPECT_EQ(result.ok(), c.done) << result.why();
        EXPECT_EQ(result.why().empty(), c.done);
        EXPECT_EQ(labels_of(session), c.labels_after);
        EXPECT_EQ(session.current_screen(), c.current_after);
        EXPECT_EQ(session.dirty(), c.done);
        EXPECT_EQ(session.can_undo(), c.done);
        // A refused operation left no step, so the ASSERT_TRUE on undo() would fail and end the
        // whole test, skipping the cases after it.
        if (!c.done) continue;

        ASSERT_TRUE(session.undo());
        EXPECT_EQ(labels_of(session), c.labels);
        EXPECT_EQ(session.current_screen(), c.current);
        EXPECT_EQ(session.cursor(), (Position{4, 9}));
        EXPECT_FALSE(session.dirty());
        ASSERT_TRUE(session.redo());
        EXPECT_EQ(labels_of(session), c.labels_after);
        EXPECT_EQ(session.current_screen(), c.current_after);
    }
}

TEST(EditSession, ColourCycles) {
    struct Case {
        const char* what = "";
        Colours from;
        // Points to the free functions, which take colours and return the changed ones. The
        // session has members of the same names that change its own pen, used further down.
        Colours (*step)(Colours) = nullptr;
        Colours to;
    };
    const Case cases[] = {
        {"next foreground", {3, 1, false}, next_foreground, {4, 1, false}},
        {"next foreground wraps 15 to 0", {15, 1, false}, next_foreground, {0, 1, false}},
        {"previous foreground wraps 0 to 15", {0, 1, true}, previous_foreground, {15, 1, true}},
        {"next background", {7, 0, false}, next_background, {7, 1, false}},
        {"next background wraps 7 to 0", {7, 7, false}, next_background, {7, 0, false}},
        {"previous background wraps 0 to 7", {7, 0, false}, previous_background, {7, 7, false}},
        {"blink on", {14, 1, false}, with_blink_toggled, {14, 1, true}},
        {"blink off", {14, 1, true}, with_blink_toggled, {14, 1, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.step(c.from), c.to);
    }
    // The attribute holds the foreground in its low four bits, the background in the next three
    // and blink in the top bit: 1 * 16 + 14 is 0x1E, and 0x80 + 0x10 + 0x0F is 0x9F.
    EXPECT_EQ((Colours{14, 1, false}).attribute(), 0x1E);
    EXPECT_EQ((Colours{15, 1, true}).attribute(), 0x9F);
    EXPECT_EQ(Colours::of(0x9F), (Colours{15, 1, true}));
    EXPECT_EQ(Colours::of(0x70), (Colours{0, 7, false}));

    EditSession session(lettered_set());
    // 0xCB is 0x80 + 4 * 16 + 11, so the pen picked up from this cell is foreground 11 on
    // background 4 with blink.
    session.put_cell({2, 2}, {'x', 0xCB});
    session.move_cursor_to({2, 2});
    session.pick_up_colours();
    EXPECT_EQ(session.colours(), (Colours{11, 4, true}));
    // Sixteen foregrounds and eight backgrounds are full cycles, so the pen must come back to
    // where it was, with blink untouched by either. Toggling blink off then leaves 4 * 16 + 11,
    // the 0x4B expected below.
    for (int i = 0; i < 16; ++i) session.next_foreground();
    for (int i = 0; i < 8; ++i) session.previous_background();
    EXPECT_EQ(session.colours(), (Colours{11, 4, true}));
    session.toggle_blink();
    session.type('y');
    EXPECT_EQ(session.screen().cell({2, 2}), (Cell{'y', 0x4B}));
}

// Follows four steps over three screens: '1' on a, the copy, '2' on the copy, and the deletion of
// a. The save falls after the third, so the set is dirty on either side of that point and clean
// only at it.
TEST(EditSession, History_StepsAcrossScreensAndTheSavedState) {
    EditSession session(labelled_set("ab"));
    session.set_colours(Colours::of(0x1F));
    session.move_cursor_to({1, 0});
    session.type('1');                         // on a
    ASSERT_TRUE(session.copy_to_next().ok());  // a' after a, in view
    // The cursor stayed at {1, 1} through the copy, so the '2' lands beside the copied '1'. The
    // undo further down looks for a blank there.
    session.type('2');                         // on the copy
    session.mark_saved();
    EXPECT_FALSE(session.dirty());
    session.go_to_screen(0);
    ASSERT_TRUE(session.delete_screen().ok());  // a goes
    // The labels read as they did at the start, but the first screen is now the copy, which took
    // over the a in its first cell.
    EXPECT_EQ(labels_of(session), "ab");
    EXPECT_TRUE(session.dirty());

    ASSERT_TRUE(session.undo());
    EXPECT_FALSE(session.dirty()) << "back at the saved state";
    EXPECT_EQ(session.current_screen(), 0);
    // Undoing a step brings its screen into view: the view was on 0 after the deletion was undone,
    // and this step belongs to screen 1.
    ASSERT_TRUE(session.undo());  // the '2' on the copy
    EXPECT_TRUE(session.dirty());
    EXPECT_EQ(session.current_screen(), 1);
    EXPECT_EQ(session.screen().cell({1, 1}), blank_cell);
    EXPECT_EQ(session.cursor(), (Position{1, 1}));
    // These take back the copy and then the '1'. With four steps made and four undone, the next
    // undo() has to return false.
    ASSERT_TRUE(session.undo());
    ASSERT_TRUE(session.undo());
    EXPECT_FALSE(session.undo());
    EXPECT_EQ(labels_of(session), "ab");
    EXPECT_EQ(session.screen(0).cell({1, 0}), blank_cell);

    // A new change after undoing drops what could be redone; the saved state is no longer reachable.
    session.type('3');
    EXPECT_FALSE(session.can_redo());
    EXPECT_TRUE(session.dirty());
    // The set is back as it was loaded, but the last save was made with the '2' in place, so it
    // still differs from what was saved.
    ASSERT_TRUE(session.undo());
    EXPECT_TRUE(session.dirty()) << "the state saved was on the dropped branch";
}

// Typing inside a group is joined into one step, except that a page operation splits it. The four
// steps are "word", the copy, "!?" and, after the group, "x".
TEST(EditSession, History_AGroupIsOneStep) {
    EditSession session(lettered_set());
    session.move_cursor_to({2, 0});
    session.begin_group();
    for (const char ch : std::string("word")) session.type(static_cast<std::uint8_t>(ch));
    ASSERT_TRUE(session.copy_to_next().ok());  // a step of its own
    session.type('!');
    session.type('?');
    session.end_group();
    session.type('x');  // after the group: its own step
    EXPECT_EQ(session.undo_steps(), 4U);

    ASSERT_TRUE(session.undo());
    // The blank in the seventh place shows that the 'x' alone was undone, with "!?" still there.
    EXPECT_EQ(row_text(session, 2).substr(0, 7), "word!? ");
    ASSERT_TRUE(session.undo());
    // Both characters go in one undo, while the copy stays in view because making it is a
    // separate, earlier step.
    EXPECT_EQ(row_text(session, 2).substr(0, 7), "word   ");
    EXPECT_EQ(session.current_screen(), 1);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(session.screen_count(), 1);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(row_text(session, 2).substr(0, 4), "    ");
    EXPECT_EQ(session.cursor(), (Position{2, 0}));
    EXPECT_FALSE(session.dirty());
    while (session.redo()) {
    }
    EXPECT_EQ(row_text(session, 2).substr(0, 7), "word!?x");
}

// The history is limited by memory and not by a number of steps. Shrinking the budget takes effect
// at once and drops the oldest steps, so the latest state stays reachable by redo while the loaded
// one does not.
TEST(EditSession, History_AsDeepAsItsBudget) {
    EditSession session(lettered_set());
    // Every key has to change its cell, or it would not count as a step. The positions repeat
    // after 200 keys, and by then the letter has moved on by 200 % 26 = 18, so no cell is given
    // the letter it already holds.
    for (int i = 0; i < 3000; ++i) {
        session.move_cursor_to({i % 25, i % 40});
        session.type(static_cast<std::uint8_t>('a' + i % 26));
    }
    EXPECT_EQ(session.undo_steps(), 3000U);
    const Screen last = session.screen();

    session.set_history_budget(std::size_t{64} * 1024);  // a few hundred steps
    // Bounded on both sides and not compared with an exact number, so the test doesn't depend on
    // how many bytes a step takes.
    const std::size_t kept = session.undo_steps();
    EXPECT_LT(kept, 3000U);
    EXPECT_GT(kept, 10U);
    std::size_t undone = 0;
    while (session.undo()) ++undone;
    EXPECT_EQ(undone, kept);
    EXPECT_TRUE(session.dirty()) << "the loaded state fell out of the history";
    while (session.redo()) {
    }
    EXPECT_EQ(session.screen(), last);
}

}  // namespace
}  // namespace flipreel::editor
