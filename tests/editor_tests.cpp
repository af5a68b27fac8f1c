// The editor's screens and keys on the headless front-end: keys in, the display and the files out.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "editor/editor.hpp"
#include "host/headless/headless_host.hpp"
#include "screenfile/art.hpp"
#include "temp_folder.hpp"

namespace flipreel::editor {
namespace {

// Runs the editor against a scripted front-end and checks what it leaves on the display, in the
// open session and on disk. A test queues keys, pointer events and callbacks on the host, then
// calls one of the run methods, which feeds that script to the editor until it runs out or the
// program ends. The script has to be queued before the run, and values seen partway are captured
// by callbacks placed between the keys. The editor, console and drive folder outlive the run, so
// the checks read them afterwards. Display positions count from 1 here, while cells in the session
// count from 0.
constexpr KeyEvent scan(std::uint8_t code) { return KeyEvent{0, code}; }
// Takes a lowercase letter and gives the control character for it together with the letter's own
// scan code: 'b' becomes 2 and 'z' becomes 26. An uppercase letter would fall outside 1 to 26.
constexpr KeyEvent ctrl(char letter) {
    return KeyEvent{static_cast<std::uint8_t>(letter - 'a' + 1), scan_code::of_character(letter)};
}
// The character is 0, so the digit is told from a typed one by having just its scan code. Several
// in a row spell a character code in decimal.
constexpr KeyEvent alt_digit(char digit) { return scan(scan_code::of_character(digit)); }
constexpr KeyEvent ctrl_up = scan(scan_code::ctrl_up);
constexpr KeyEvent ctrl_right = scan(scan_code::ctrl_right);
constexpr KeyEvent f(int n) { return scan(scan_code::function(n)); }
constexpr KeyEvent shift_f(int n) { return scan(scan_code::shift_function(n)); }
constexpr KeyEvent ctrl_f(int n) { return scan(scan_code::ctrl_function(n)); }

// Everything a test needs for one editor run. The order of the members matters: the host is built
// on the clock and the console on both, so each must be declared after what it uses. The
// constructor hands the console a callback that holds this object's address, so a machine must
// stay where it was built and not be copied or moved.
struct EditorMachine {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    testing_support::TempFolder drive{"flipreel-editor"};
    // Index and value of each parameter write the console reports, in the order they came. The
    // area set in the constructor goes in before the callback is installed.
    std::vector<std::pair<int, int>> parameter_writes;
    // Empty until a run builds it, because the editor needs its Start. It is kept after the run so
    // that tests can look at its session, block and handover; a second run would replace it.
    std::optional<Editor> editor;

    // The area's seven bytes are the parameters the editor finds at its start. Tests change byte 6
    // for the choice made in the menu and byte 4 for a display limited to 40 columns.
    explicit EditorMachine(std::array<std::uint8_t, 7> area = {45, 0, 28, 0, 0, 90, 0}) {
        console.set_drive('A', drive.path());
        console.set_parameter_area(area);
        console.on_parameter_write(
            [this](int index, std::uint8_t value) { parameter_writes.emplace_back(index, value); });
    }
    // Runs the editor until the script is used up (nothing) or it ends (how).
    std::optional<ProgramEnd> run(Start start) {
        editor.emplace(console, std::move(start));
        try {
            // Both ways out of the editor's entry are exceptions caught here. Running out of
            // script is the ordinary end of a test that leaves the editor waiting for a key, so it
            // gives nothing; a ProgramEnd is handed back with its exit status.
            console.run(editor->entry());
        } catch (const ScriptExhausted&) {
            return std::nullopt;
        } catch (const ProgramEnd& end) {
            return end;
        }
        return std::nullopt;
    }
    // Starts on a named set, with the other Start fields left at their defaults.
    std::optional<ProgramEnd> run_on(const std::string& name) {
        Start start;
        start.set_name = name;
        return run(start);
    }
    // Queues one key for each character, with the scan code that belongs to it. Nothing is shown
    // until the run, so this must be called before it.
    void type(std::string_view text) {
        for (const char ch : text) host.key(KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)});
    }
    [[nodiscard]] const Display& display() const { return console.display(); }
    // Row and column count from 1, and the first argument of 0 picks the display page that is
    // read.
    [[nodiscard]] std::uint8_t char_at(int row, int column) const { return display().cell_char(0, row, column); }
    [[nodiscard]] std::uint8_t attribute_at(int row, int column) const {
        return display().cell_attribute(0, row, column);
    }
    // Reads the display, not the session, so the status line, boxes and the onion skin are part of
    // the text. The cells taken are column to column + length - 1, which must lie inside the row.
    [[nodiscard]] std::string text_at(int row, int column, int length) const {
        std::string text;
        for (int c = column; c < column + length; ++c) text += static_cast<char>(char_at(row, c));
        return text;
    }
    [[nodiscard]] std::string row_text(int row) const { return text_at(row, 1, display().width()); }
    // Looks at one row at a time, so a text that wraps onto the next row is not found. The width
    // is asked again for each row through row_text, which lets this work on 40-column and
    // 80-column screens alike.
    [[nodiscard]] bool on_screen(std::string_view text) const {
        for (int r = 1; r <= 25; ++r) {
            if (row_text(r).find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Gives the file's raw bytes from the folder that serves as drive A. A file that cannot be
    // opened reads as empty, which is how a test can check that nothing was written.
    [[nodiscard]] std::vector<std::uint8_t> file(const std::string& name) const {
        std::ifstream in(drive / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// A new 40-column set named T: the width question answered.
struct NewSet : EditorMachine {
    // The answer is queued in the constructor so that it comes ahead of whatever the test adds. It
    // suits a start that asks for the width; a start with a menu choice in byte 6 uses
    // EditorMachine directly, or the '4' would be taken as something else.
    NewSet() { host.key(KeyEvent{'4', scan_code::of_character('4')}); }
};

// Each case runs on a fresh machine and checks the start of row 1. An attribute holds the
// foreground in its low four bits, the background in bits 4 to 6 and blinking in bit 7. From the
// starting 0x07, the next foreground gives 0x08, the next background 0x17 and blinking 0x87.
TEST(EditorKeys, TypedCharactersTakeThePenAndMoveOn) {
    struct Case {
        const char* what;
        std::vector<KeyEvent> keys;
        std::string row1;                      // the first cells of row 1
        std::vector<std::uint8_t> attributes;  // of those cells
    };
    const auto key = [](char ch) { return KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)}; };
    // Alt+6, Alt+5 spells 65, which is 'A'. With two digits the code is still open, so the
    // following 'x' closes it and is then typed itself, giving "Ax". Three digits need no closing
    // key: 219 is 0xDB and appears at once.
    const std::vector<Case> cases{
        {"plain", {key('a'), key('b')}, "ab", {0x07, 0x07}},
        {"Ctrl+Up: the next foreground", {key('a'), ctrl_up, key('b')}, "ab", {0x07, 0x08}},
        {"Ctrl+Right: the next background", {ctrl_right, key('a')}, "a", {0x17}},
        {"Ctrl+B: blinking", {ctrl('b'), key('a')}, "a", {0x87}},
        {"a glyph typed as a character (scan code 0)", {KeyEvent{19, 0}}, "\x13", {0x07}},
        {"Alt+6, Alt+5 and the next key", {alt_digit('6'), alt_digit('5'), key('x')}, "Ax", {0x07, 0x07}},
        {"Alt with three digits", {alt_digit('2'), alt_digit('1'), alt_digit('9')}, "\xDB", {0x07}},
        {"Shift+F1: the first favourite", {shift_f(1)}, "\xDA", {0x07}},
        {"Ctrl+F2 chooses the double lines", {ctrl_f(2), shift_f(1)}, "\xC9", {0x07}},
        {"Backspace erases to the left", {key('a'), key('b'), KeyEvent{8, scan_code::backspace}}, "a ", {0x07, 0x07}},
        {"Ctrl+P picks up the colours",
         {ctrl_up, key('a'), scan(scan_code::home), ctrl_up, ctrl('p'), scan(scan_code::end), key('z')},
         "a",
         {0x08}},
    };
    for (const Case& c : cases) {
        NewSet m;
        for (const KeyEvent& k : c.keys) m.host.key(k);
        m.run_on("T");
        EXPECT_EQ(m.text_at(1, 1, static_cast<int>(c.row1.size())), c.row1) << c.what;
        for (std::size_t i = 0; i < c.attributes.size(); ++i)
            EXPECT_EQ(m.attribute_at(1, static_cast<int>(i) + 1), c.attributes[i]) << c.what << ", cell " << i + 1;
    }
}

TEST(EditorKeys, CursorKeysMoveOverTheTrueSizedPage) {
    NewSet m;
    // Ctrl+End goes to the last cell of the page, row 25, column 40. That is where the status line
    // would stand, so it has to give way for the typed 'e' to be visible.
    m.host.key(scan(scan_code::ctrl_end)).key(KeyEvent{'e', 18});
    m.run_on("T");
    EXPECT_EQ(m.display().width(), 40);
    // The last cell written; the cursor stays on it, the status line moved to the top row.
    EXPECT_EQ(m.char_at(25, 40), 'e');
    EXPECT_EQ(m.editor->status_row(), 1);
    EXPECT_NE(m.row_text(1).find("1/1 25:40"), std::string::npos) << m.row_text(1);
}

TEST(EditorKeys, TheStatusLineComesAndGoesWithF4) {
    NewSet m;
    m.type("hi");
    m.host.key(f(4));
    m.run_on("T");
    // With the line hidden, row 25 shows the page again, and the page is blank there. The whole
    // row is compared, so any remnant of the status line would fail the test.
    EXPECT_FALSE(m.editor->status_line_shown());
    EXPECT_EQ(m.row_text(25), std::string(40, ' '));
}

TEST(EditorKeys, OnionSkinShowsTheScreenBeforeDimmed) {
    NewSet m;
    m.type("ab");
    // PageDown makes the second screen but keeps the cursor's column, so Home is needed to put the
    // "X" over the 'a' and leave the cell under 'b' blank.
    m.host.key(scan(scan_code::page_down)).key(scan(scan_code::home)).key(ctrl('o'));
    m.type("X");
    m.run_on("T");
    ASSERT_TRUE(m.editor->onion_skin_shown());
    EXPECT_EQ(m.char_at(1, 1), 'X');
    EXPECT_EQ(m.attribute_at(1, 1), 0x07);
    EXPECT_EQ(m.char_at(1, 2), 'b');  // screen 1's, under screen 2's blank
    EXPECT_EQ(m.attribute_at(1, 2), 0x08);
    // Only on view: screen 2 holds nothing there.
    EXPECT_EQ(m.editor->session()->screen().cell({0, 1}).character, ' ');
}

TEST(EditorBlocks, MarkedWithShiftArrowsAndWorkedOn) {
    // The character '6' beside the arrow's scan code is what marks this as a shifted arrow. The
    // plain arrow used in the same cases has character 0, and it moves without marking.
    const KeyEvent shift_right{'6', scan_code::right};
    const KeyEvent home = scan(scan_code::home);
    const auto key = [](char ch) { return KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)}; };
    struct Case {
        const char* what;
        std::vector<KeyEvent> keys;  // after "abc" typed on row 1
        std::string row1;
    };
    // The mark takes in both the cell it starts on and the cell the cursor reaches, so one
    // Shift+Right from 'a' covers "ab" and two cover "abc". In the cut case "ab" leaves two blanks
    // before the 'c', then the stamps land at columns 4-5 and 6-7, since the block goes on
    // floating after the first Enter.
    const std::vector<Case> cases{
        {"Delete erases the block", {home, shift_right, scan(scan_code::del)}, "  c"},
        {"Ctrl+K flips it across", {home, shift_right, shift_right, ctrl('k')}, "cba"},
        {"Ctrl+X cuts, Ctrl+V floats, Enter stamps twice",
         {home, shift_right, ctrl('x'), ctrl('v'), scan(scan_code::right), scan(scan_code::right),
          KeyEvent{13, scan_code::enter}, scan(scan_code::right), scan(scan_code::right),
          KeyEvent{13, scan_code::enter}},
         "  cabab"},
        {"Esc drops the floating copy; a key after a mark ends it",
         {home, shift_right, ctrl('c'), ctrl('v'), KeyEvent{27, 1}, scan(scan_code::end), key('z')},
         "abc"},
    };
    for (const Case& c : cases) {
        NewSet m;
        m.type("abc");
        for (const KeyEvent& k : c.keys) m.host.key(k);
        m.run_on("T");
        EXPECT_EQ(m.text_at(1, 1, static_cast<int>(c.row1.size())), c.row1) << c.what;
        // "abc" is the expected row of the Esc case alone, so this asks that Esc ended the
        // floating there. The cut case may still have its block afloat, as Enter does not drop it.
        EXPECT_FALSE(m.editor->pasting() && c.row1 == "abc") << c.what;
    }
}

TEST(EditorBlocks, TheFloatingBlockStampsOpaqueOrTransparentHereOrOnEveryScreen) {
    const KeyEvent shift_right{'6', scan_code::right};
    const KeyEvent enter{13, scan_code::enter};
    struct Case {
        const char* what;
        std::vector<KeyEvent> keys;  // with "a c" floating over "XYZ" on row 2 of screen 1
        std::string first_screen;    // row 2 of each screen after the keys
        std::string second_screen;
        std::string status;  // on the status line just before the stamp
    };
    // The block "a c" has a blank in the middle. Opaque, that blank replaces the 'Y'; transparent,
    // it lets the 'Y' stand and gives "aYc". Row 2 of the second screen is blank beforehand, so a
    // transparent stamp there reads "a c" just as an opaque one does.
    const std::vector<Case> cases{
        {"Enter stamps opaque", {enter}, "a c", "   ", "PASTE OPAQUE"},
        {"Ctrl+T, Enter: the blank leaves the Y", {ctrl('t'), enter}, "aYc", "   ", "PASTE TRANSP"},
        {"Ctrl+T twice is opaque again", {ctrl('t'), ctrl('t'), enter}, "a c", "   ", "PASTE OPAQUE"},
        {"Ctrl+E stamps every screen", {ctrl('e')}, "a c", "a c", "PASTE OPAQUE"},
        {"Ctrl+T, Ctrl+E: every screen, transparent", {ctrl('t'), ctrl('e')}, "aYc", "a c", "PASTE TRANSP"},
    };
    // Reads the session's cells, not the display, because the floating block is drawn over the
    // page and would hide what is really stored. It also reaches the screen that is not on view.
    const auto row2 = [](const EditorMachine& m, int screen) {
        std::string text;
        for (int c = 0; c < 3; ++c)
            text += static_cast<char>(m.editor->session()->screen(screen).cell({1, c}).character);
        return text;
    };
    for (const Case& c : cases) {
        // Each case runs a second time with Ctrl+Z after the stamp. A single undo must restore
        // both screens, so a stamp on every screen has to be one step.
        for (const bool undone : {false, true}) {
            NewSet m;
            m.host.key(scan(scan_code::page_down)).key(scan(scan_code::page_up));  // a second screen
            m.type("a c");
            m.host.key(enter);
            m.type("XYZ");
            // Marks "a c" on row 1 from its first cell and copies it, then goes to the start of
            // row 2 and floats it over "XYZ". Home is needed both times because the cursor keeps
            // its column when it changes rows.
            m.host.key(scan(scan_code::up)).key(scan(scan_code::home)).key(shift_right).key(shift_right).key(ctrl('c'));
            m.host.key(scan(scan_code::down)).key(scan(scan_code::home)).key(ctrl('v'));
            // The last key is held back, as it is the one that stamps. The callback between reads
            // the status line while the block still floats with its final mode set.
            for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) m.host.key(c.keys[i]);
            std::string status;
            m.host.then([&] { status = m.row_text(m.editor->status_row()); });
            m.host.key(c.keys.back());
            if (undone) m.host.key(ctrl('z'));
            m.run_on("T");
            // Asserted before the cells are read, since row2 asks for screen 1 and that must
            // exist.
            ASSERT_EQ(m.editor->session()->screen_count(), 2) << c.what;
            EXPECT_NE(status.find(c.status), std::string::npos) << c.what << ": " << status;
            EXPECT_EQ(row2(m, 0), undone ? "XYZ" : c.first_screen) << c.what << (undone ? ", undone" : "");
            EXPECT_EQ(row2(m, 1), undone ? "   " : c.second_screen) << c.what << (undone ? ", undone" : "");
        }
    }
}

TEST(EditorBlocks, LineModeDrawsJoinedLinesAndFloodFillTakesTheColours) {
    NewSet m;
    // Ctrl+L: single lines; right twice, then down: a line across that turns a corner.
    m.host.key(ctrl('l')).key(scan(scan_code::right)).key(scan(scan_code::right)).key(scan(scan_code::down));
    m.host.key(ctrl('l')).key(ctrl('l'));  // double, then off: the arrows move again
    // The plain Down steps off the drawn line onto a blank cell, so the fill spreads through the
    // blanks. Ctrl+Right changes the background first, because the fill uses the pen's colours at
    // that moment.
    m.host.key(scan(scan_code::down)).key(ctrl_right).key(ctrl('g'));
    m.run_on("T");
    EXPECT_EQ(m.editor->line_mode(), LineStyle::none);
    EXPECT_EQ(m.char_at(1, 1), 0xC4);  // a line from the first cell
    EXPECT_EQ(m.char_at(1, 3), 0xC2);  // where it turned down, joined to the line that came
    EXPECT_EQ(m.char_at(2, 3), 0xB3);
    // The flood fill from a blank cell: every blank joined to it takes the blue background.
    EXPECT_EQ(m.attribute_at(20, 30) & 0x70, 0x10);
}

// The pointer on the editing screen, on a new 40-column set: each case is the script (keys and
// pointer events, at display cells), then what it must have left.
TEST(EditorPointer, ClicksDragsAndTheWheel) {
    using Step = std::variant<KeyEvent, PointerEvent>;
    using pointing::move;
    using pointing::press;
    using pointing::release;
    constexpr auto right = PointerButton::right;
    constexpr std::uint8_t ink = 0xDB;  // the picker's choice at the start
    // The tables below hold keys and pointer events in one list, since their order against each
    // other matters: an undo after a release and a key in the middle of a drag are different
    // cases.
    const KeyEvent undo = ctrl('z');
    const KeyEvent pg_down = scan(scan_code::page_down);
    const KeyEvent pg_up = scan(scan_code::page_up);
    const auto key = [](char ch) { return KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)}; };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // Every cell of screen 1 is compared with this list, so an empty list means that nothing
        // may be drawn.
        std::vector<Position> inked;  // the cells of screen 1 holding the ink, every other one blank
        Position cursor;
        std::optional<Block> block = std::nullopt;
        int screen = 0;
    };
    // Pointer events count from 1 and the expected cells from 0, so a press at 5,10 puts the
    // cursor at {4, 9}. The host reports just some cells of a drag: from 2,2 to 2,5 and on to 4,5
    // the editor must draw the cells between as well, six in all. An undo takes the cursor back to
    // where the undone step began.
    const std::vector<Case> cases{
        {"a click places the cursor and draws nothing", {press(5, 10), release(5, 10)}, {}, {4, 9}},
        {"a left drag draws along its path, the cells it skipped too",
         {press(2, 2), move(2, 5), move(4, 5), release(4, 5)},
         {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 4}, {3, 4}},
         {3, 4}},
        {"a slanting drag", {press(1, 1), move(4, 4), release(4, 4)}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {3, 3}},
        {"one Ctrl+Z takes back the whole drag",
         {press(2, 2), move(2, 4), move(3, 4), release(3, 4), undo},
         {},
         {1, 1}},
        {"two drags are two steps",
         {press(1, 1), move(1, 2), release(1, 2), press(3, 1), move(3, 2), release(3, 2), undo},
         {{0, 0}, {0, 1}},
         {2, 0}},  // where the second drag began
        {"a key during a drag ends it: the key is a step of its own",
         {press(1, 1), move(1, 3), key('x'), undo},
         {{0, 0}, {0, 1}, {0, 2}},
         {0, 2}},
        {"a right drag marks a block, the cursor at its far corner",
         {press(2, 2, right), move(4, 6, right), release(4, 6, right)},
         {},
         {3, 5},
         Block{{1, 1}, {3, 5}}},
        {"a right drag's block is what Ctrl+F fills",
         {press(1, 1, right), move(1, 2, right), release(1, 2, right), ctrl('f')},
         {},
         {0, 1}},
        {"a click ends the marking",
         {press(2, 2, right), move(3, 3, right), release(3, 3, right), press(9, 9)},
         {},
         {8, 8}},
        {"the status line's row takes no click", {press(25, 3)}, {}, {0, 0}},
        {"without the status line the row is the page's", {f(4), press(25, 3), release(25, 3)}, {}, {24, 2}},
        {"a click on the help page does nothing", {f(1), press(5, 5), release(5, 5), KeyEvent{27, 1}}, {}, {0, 0}},
        {"the wheel turns the screens there are and adds none",
         {pg_down, pg_up, pointing::wheel(false), pointing::wheel(false), pointing::wheel(false)},
         {},
         {0, 0},
         std::nullopt,
         1},
        {"the wheel up comes back, and stops at the first",
         {pg_down, pointing::wheel(true), pointing::wheel(true)},
         {},
         {0, 0},
         std::nullopt,
         0},
        {"a floating block goes where it is clicked; Enter stamps it there",
         {press(1, 1), move(1, 2), release(1, 2), press(1, 1, right), move(1, 2, right), release(1, 2, right),
          ctrl('c'), ctrl('v'), press(6, 11), release(6, 11), KeyEvent{13, scan_code::enter}},
         {{0, 0}, {0, 1}, {5, 10}, {5, 11}},
         {0, 1}},
    };
    for (const Case& c : cases) {
        NewSet m;
        for (const Step& step : c.steps) {
            // The variant holds either kind of event, and each goes into the same host script in
            // the order of the case.
            if (const KeyEvent* k = std::get_if<KeyEvent>(&step)) {
                m.host.key(*k);
            } else {
                m.host.pointer(std::get<PointerEvent>(step));
            }
        }
        m.run_on("T");
        ASSERT_TRUE(m.editor->session()) << c.what;
        // The reference points into the editor owned by this case's machine, so it is good until
        // the end of the loop body.
        const EditSession& s = *m.editor->session();
        EXPECT_TRUE(m.host.pointer_reports_on()) << c.what;
        EXPECT_EQ(s.current_screen(), c.screen) << c.what;
        for (int r = 0; r < screen_rows; ++r) {
            for (int col = 0; col < s.columns(); ++col) {
                const Position at{r, col};
                const bool inked = std::find(c.inked.begin(), c.inked.end(), at) != c.inked.end();
                // Screen 0 is read even where the wheel case ends on screen 1, as the inked cells
                // are always given for the first screen.
                const Cell cell = s.screen(0).cell(at);
                EXPECT_EQ(cell.character, inked ? ink : ' ') << c.what << " at " << r << "," << col;
                if (inked) {
                    EXPECT_EQ(cell.attribute, 0x07) << c.what;
                }
            }
        }
        EXPECT_EQ(s.cursor(), c.cursor) << c.what << ": " << s.cursor().row << "," << s.cursor().column;
        EXPECT_EQ(m.editor->block(), c.block) << c.what;
    }
}

TEST(EditorPointer, ADragDrawsInThePensColoursAndAFillTakesTheRightDragsBlock) {
    NewSet m;
    // The pen becomes 0x17, and both the drag and the fill must use it. The fill comes while the
    // right button is still down: no release is queued, so the block has to be usable during the
    // marking.
    m.host.key(ctrl_right);  // a blue background
    m.host.pointer(pointing::press(1, 1)).pointer(pointing::move(1, 2)).pointer(pointing::release(1, 2));
    m.host.pointer(pointing::press(3, 1, PointerButton::right)).pointer(pointing::move(4, 3, PointerButton::right));
    m.host.key(ctrl('f'));
    m.run_on("T");
    const EditSession& s = *m.editor->session();
    EXPECT_EQ(s.screen().cell({0, 1}), (Cell{0xDB, 0x17}));
    // The drag from 3,1 to 4,3 covers rows 2 to 3 and columns 0 to 2, counted from 0. The two
    // checks after the loop are the cells just below and just right of it, which must keep 0x07.
    for (int r = 2; r <= 3; ++r) {
        for (int col = 0; col <= 2; ++col) EXPECT_EQ(s.screen().cell({r, col}).attribute, 0x17) << r << "," << col;
    }
    EXPECT_EQ(s.screen().cell({4, 0}).attribute, 0x07);
    EXPECT_EQ(s.screen().cell({2, 3}).attribute, 0x07);
}

TEST(EditorBlocks, ReverseAndBounceTheScreens) {
    NewSet m;
    m.type("1");
    m.host.key(scan(scan_code::page_down));
    m.type("2");
    // Bouncing two screens adds nothing, since the ends are not repeated, so the order is still 1
    // 2. The reversal that follows then gives 2 1, which is what the checks look for.
    m.host.key(scan(scan_code::of_character('b')));  // Alt+B: 1 2 becomes 1 2 (the end shown once)
    m.host.key(scan(scan_code::of_character('r')));  // Alt+R
    m.run_on("T");
    const EditSession& s = *m.editor->session();
    ASSERT_GE(s.screen_count(), 2);
    // The cursor keeps its column from screen to screen: "2" stands one cell on.
    EXPECT_EQ(s.screen(0).cell({0, 1}).character, '2');
    EXPECT_EQ(s.screen(1).cell({0, 0}).character, '1');
}

// Alt+I and Alt+E name host files: art read into the screens, the set written as art.
struct ArtFileMachine : NewSet {
    testing_support::TempFolder host_folder{"flipreel-art"};
    [[nodiscard]] std::string host_file(const std::string& name) const { return (host_folder.path() / name).string(); }
    void put_host_file(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the run begins. Binary mode keeps the "\r\n" pairs and attribute bytes as given.
        std::ofstream(host_folder.path() / name, std::ios::binary) << bytes;
    }
    [[nodiscard]] std::string read_host_file(const std::string& name) const {
        std::ifstream in(host_folder.path() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Queues the command key, the file's full path and Enter. Nothing may come between the command
    // and the path, so this does not suit an export that first asks for the screen or the set.
    void name_file(KeyEvent command, const std::string& name) {
        host.key(command);
        type(host_file(name));
        host.key(KeyEvent{13, scan_code::enter});
    }
    // Takes the text from the session with screen, row and column all counted from 0. A box or
    // status line over the page does not affect it, and the screen must exist in the set.
    [[nodiscard]] std::string model_text(int screen, int row, int length) const {
        std::string text;
        for (int c = 0; c < length; ++c)
            text += static_cast<char>(editor->session()->screen(screen).cell({row, c}).character);
        return text;
    }
    // The text of the box on the display, its wrapped lines joined again with blanks.
    [[nodiscard]] std::string box_text() const {
        std::string text;
        for (int r = 1; r <= 25; ++r) {
            const std::string row = row_text(r);
            const std::size_t left = row.find('\xBA');
            const std::size_t right = row.rfind('\xBA');
            if (left == std::string::npos || right <= left) continue;
            std::string line = row.substr(left + 1, right - left - 1);
            // On a line of blanks the search finds nothing and the erase takes the whole line; the
            // next erase then starts at 0 on an empty string, which is allowed. Such a line adds
            // no extra blank to the text.
            line.erase(0, line.find_first_not_of(' '));
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty()) text += (text.empty() ? "" : " ") + line;
        }
        return text;
    }
};

TEST(EditorArtFiles, ImportAsksWhetherATallArtFillsTheScreensOrIsCut) {
    const KeyEvent alt_i = scan(scan_code::of_character('i'));
    const KeyEvent page_down = scan(scan_code::page_down);
    const KeyEvent page_up = scan(scan_code::page_up);
    const KeyEvent esc{27, 1};
    const auto key = [](char ch) { return KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)}; };
    const auto lines = [](int count) {
        std::string art;
        for (int line = 1; line <= count; ++line) art += "line " + std::to_string(line) + "\r\n";
        return art;
    };
    const std::string tall = lines(30);
    struct Case {
        const char* what;
        std::string file;             // in the host folder as art.txt; empty: no such file
        std::vector<KeyEvent> first;  // before Alt+I
        std::vector<KeyEvent> then;   // after the name: the answer, and more
        std::string asked;            // in the box after the name; empty: no question asked
        int screens;
        std::vector<std::pair<int, std::string>> first_rows;  // a screen (from 0) and the start of its row 1
        std::string shown;                                    // on the status line or in a box; empty: not looked at
    };
    const std::vector<Case> cases{
        {"text art into the screen", "Hello\r\nWorld\r\n", {}, {}, "", 1, {{0, "Hello"}}, "Imported 1"},
        {"F: a tall art fills the next screen",
         tall,
         {},
         {key('f')},
         "The art has 30 rows, 2 screens' worth. F fills screens 1-2. C cuts it at 25 rows, into screen 1 alone.",
         2,
         {{0, "line 1 "}, {1, "line 26"}},
         "Imported 2"},
        {"C: only the first 25 rows, into the screen on view",
         tall,
         {},
         {key('c')},
         "C cuts",
         1,
         {{0, "line 1 "}},
         "the art has 30 rows"},
        {"Esc: nothing imported", tall, {}, {esc}, "F fills", 1, {{0, "       "}}, ""},
        {"Ctrl+Z takes the filled screens back as one step",
         tall,
         {},
         {key('f'), ctrl('z')},
         "F",
         1,
         {{0, "    "}},
         ""},
        {"the screens after this one that are there are named",
         lines(60),
         {page_down, key('x'), page_up},
         {key('f')},
         "The art has 60 rows, 3 screens' worth. F fills screens 1-3, writing over screen 2 as well.",
         3,
         {{1, "line 26"}, {2, "line 51"}},
         "Imported 3"},
        {"what does not fit in the set is told, and filled up to its end",
         lines(230),
         {page_down},
         {key('f')},
         "F fills screens 2-8; the rows after 175 do not fit (a set holds 8 screens of 40 columns).",
         8,
         {{0, "    "}, {1, "line 1 "}, {7, "line 151"}},
         "the art has 230 rows"},
        {"on the set's last screen there is only this screen to fill: no question",
         tall,
         {page_down, page_down, page_down, page_down, page_down, page_down, page_down},
         {},
         "",
         8,
         {{7, "line 1 "}},
         "the art has 30 rows"},
        {"a file that is not there changes nothing", "", {}, {esc}, "No such file", 1, {{0, "       "}}, ""},
        {"a wide art is cut, with the reader's warning",
         std::string(50, 'w') + "\r\n",
         {},
         {},
         "",
         1,
         {{0, "wwww"}},
         "the art is 50"},
    };
    for (const Case& c : cases) {
        ArtFileMachine m;
        // An empty text means that no file is made, yet the name is still typed below, which gives
        // the case of a missing file.
        if (!c.file.empty()) m.put_host_file("art.txt", c.file);
        for (const KeyEvent& k : c.first) m.host.key(k);
        m.name_file(alt_i, "art.txt");
        std::string asked;
        // The first callback reads the box after the name and before any answer; the second, after
        // the answers, reads the status line and whatever box is up. Both write to locals by
        // reference, which must live until the run is over.
        m.host.then([&] { asked = m.box_text(); });
        std::string shown;
        for (const KeyEvent& k : c.then) m.host.key(k);
        m.host.then([&] { shown = m.row_text(m.editor->status_row()) + m.box_text(); });
        m.run_on("T");
        if (c.asked.empty()) {
            // "worth" belongs to the wording of the question about tall art, so its absence shows
            // that the question was not asked. Another message may still be in a box.
            EXPECT_EQ(asked.find("worth"), std::string::npos) << c.what << ": " << asked;
        } else {
            EXPECT_NE(asked.find(c.asked), std::string::npos) << c.what << ": " << asked;
        }
        // Asserted first because the rows below are read from screens by number.
        ASSERT_EQ(m.editor->session()->screen_count(), c.screens) << c.what;
        for (const auto& [screen, text] : c.first_rows) {
            EXPECT_EQ(m.model_text(screen, 0, static_cast<int>(text.size())), text) << c.what << ", screen " << screen;
        }
        if (!c.shown.empty()) {
            EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what << ": " << shown;
        }
    }
}

TEST(EditorArtFiles, ExportWritesTheScreenOrTheSetAsTheKindTheNameSays) {
    const KeyEvent alt_e = scan(scan_code::of_character('e'));
    const KeyEvent esc{27, 1};
    const auto key = [](char ch) { return KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)}; };
    // The literal is split after the first attribute because 'b' is a hexadecimal digit: written
    // together, \x07b would be read as a single escape. The four bytes are two cells, each a
    // character followed by its attribute 0x07.
    const std::string ab_bin(
        "a\x07"
        "b\x07",
        4);
    struct Case {
        const char* what;
        bool two_screens;              // "ab" on screen 1 and "cd" on screen 2, which is on view
        std::vector<KeyEvent> choice;  // after Alt+E, before the name; Esc ends there
        std::string name;
        std::string there_before;               // the file's bytes before; empty: none
        std::vector<KeyEvent> then;             // answers after the name
        std::string starts_with;                // the file's first bytes afterwards; empty: no file
        std::vector<std::string> screens_read;  // the start of each screen's row 1, read back as art
    };
    // A choice between the screen and the set is answered just in the cases with two screens; with
    // one screen the name is typed straight after Alt+E. Where an old file is kept, its bytes
    // "old" are not art, so nothing is read back from it.
    const std::vector<Case> cases{
        {"BIN: character and attribute pairs", false, {}, "out.bin", "", {}, ab_bin, {"ab"}},
        {"XBin: its header", false, {}, "out.XB", "", {}, "XBIN\x1a", {"ab"}},
        {"ANSI: the text after the escape sequences", false, {}, "out.ans", "", {}, "\x1b[", {"ab"}},
        {"an existing file kept with N", false, {}, "out.bin", "old", {key('n')}, "old", {}},
        {"an existing file written over with Y", false, {}, "out.bin", "old", {key('y')}, ab_bin, {"ab"}},
        {"another extension is refused", false, {}, "out.txt", "", {esc}, "", {}},
        {"T: the screen on view alone", true, {key('t')}, "one.ans", "", {}, "\x1b[", {"cd"}},
        {"T as BIN: one page of cells", true, {key('t')}, "one.bin", "", {}, "c\x07", {"cd"}},
        {"A: the whole set, a screen after another", true, {key('a')}, "all.ans", "", {}, "\x1b[", {"ab", "cd"}},
        {"A as XBin", true, {key('a')}, "all.xb", "", {}, "XBIN\x1a", {"ab", "cd"}},
        {"Esc at the choice writes nothing", true, {esc}, "", "", {}, "", {}},
    };
    for (const Case& c : cases) {
        ArtFileMachine m;
        if (!c.there_before.empty()) m.put_host_file(c.name, c.there_before);
        m.type("ab");
        if (c.two_screens) {
            // The cursor keeps its column on a new screen, so Home is needed for "cd" to start at
            // column 1, where the read-back expects it.
            m.host.key(scan(scan_code::page_down)).key(scan(scan_code::home));
            m.type("cd");
        }
        m.host.key(alt_e);
        for (const KeyEvent& k : c.choice) m.host.key(k);
        if (!c.name.empty()) {
            m.type(m.host_file(c.name));
            m.host.key(KeyEvent{13, scan_code::enter});
        }
        for (const KeyEvent& k : c.then) m.host.key(k);
        m.run_on("T");
        const std::string written = c.name.empty() ? "" : m.read_host_file(c.name);
        EXPECT_EQ(written.substr(0, c.starts_with.size()), c.starts_with) << c.what;
        // Comparing an empty prefix succeeds for any file, so the cases that must write nothing
        // need this check of their own. A missing file reads as empty too.
        if (c.starts_with.empty()) {
            EXPECT_TRUE(written.empty()) << c.what;
        }
        if (!c.screens_read.empty()) {
            const std::vector<std::uint8_t> bytes(written.begin(), written.end());
            // Reads the export back with the import's own reader, so the two are checked against
            // each other. The kept area is 40 columns by 8 screens of rows, enough for everything
            // these cases write.
            const art::ArtRead read = art::read_art(bytes, std::nullopt, art::KeptArea{40, 8 * art::screen_rows});
            ASSERT_TRUE(read.sauce.has_value()) << c.what;
            EXPECT_EQ(read.art_width, 40) << c.what;
            // A set is exported as one tall picture, 25 rows for each screen: "ab" and "cd" give a
            // height of 50. This is asserted because the loop below uses row i x 25 as the top of
            // screen i.
            ASSERT_EQ(read.image.height, 25 * static_cast<int>(c.screens_read.size())) << c.what;
            // In a SAUCE record for ANSI art the second type field is the number of lines, so it
            // must agree with the height that was read. The other kinds are not compared here.
            if (read.kind == art::ArtKind::ansi) {
                EXPECT_EQ(read.sauce->type_info[1], read.image.height) << c.what << ": the SAUCE height";
            }
            for (std::size_t i = 0; i < c.screens_read.size(); ++i) {
                std::string row;
                for (std::size_t k = 0; k < c.screens_read[i].size(); ++k)
                    row += static_cast<char>(read.image.cells[read.image.index(static_cast<int>(i) * art::screen_rows,
                                                                               static_cast<int>(k))]);
                EXPECT_EQ(row, c.screens_read[i]) << c.what << ", screen " << i + 1;
            }
        }
        EXPECT_TRUE(m.file("T.S81").empty()) << c.what << ": nothing on the drive";
    }
}

TEST(EditorScreens, HelpListsTheKeysAndGoesBack) {
    NewSet m;
    m.type("x");
    m.host.key(f(1));
    bool help_seen = false;
    // Requires the undo keys to be absent from the first page as well as present on the second,
    // which shows that PageDown really turned the page. The help is 80 columns wide even for a
    // 40-column set, so the checks after Esc make sure the width and the page come back.
    m.host.then(
        [&] { help_seen = m.display().width() == 80 && m.on_screen("Ctrl+Z, Ctrl+Y") == false && m.on_screen("F1"); });
    m.host.key(scan(scan_code::page_down));
    bool second_page = false;
    m.host.then([&] { second_page = m.on_screen("Ctrl+Z, Ctrl+Y") && m.on_screen("undo, redo"); });
    m.host.key(KeyEvent{27, 1});
    m.run_on("T");
    EXPECT_TRUE(help_seen);
    EXPECT_TRUE(second_page);
    EXPECT_EQ(m.display().width(), 40);
    EXPECT_EQ(m.char_at(1, 1), 'x');
}

TEST(EditorScreens, SettingsAreWrittenAtOnceAndShownLive) {
    NewSet m;
    // Two steps to the right take parameter 0 from 45 to 46 and 47. The callback then reads CRT
    // register 2 with the settings screen still open, to see that the change is already in effect
    // and does not wait for Esc.
    m.host.key(f(3)).key(scan(scan_code::right)).key(scan(scan_code::right));
    int register_2 = 0;
    m.host.then([&] { register_2 = m.display().crt_register(2); });
    // Down to the 80-column position, shown at 80 columns; then the drives and black-and-white.
    m.host.key(scan(scan_code::down));
    int width_for_80 = 0;
    m.host.then([&] { width_for_80 = m.display().width(); });
    m.host.key(scan(scan_code::down)).key(scan(scan_code::down)).key(scan(scan_code::right));
    m.host.key(scan(scan_code::down)).key(scan(scan_code::right)).key(KeyEvent{27, 1});
    m.run_on("T");
    EXPECT_EQ(register_2, 47);
    EXPECT_EQ(width_for_80, 80);
    // Four presses of Right give exactly four writes, each made at once with its new value. Moving
    // down between the settings writes nothing, and parameter 2, at 28, is passed over unchanged.
    EXPECT_EQ(m.parameter_writes, (std::vector<std::pair<int, int>>{{0, 46}, {0, 47}, {1, 1}, {3, 2}}));
    EXPECT_EQ(m.display().width(), 40);
}

TEST(EditorLeaving, F9AsksAboutUnsavedWork) {
    struct Case {
        const char* what;
        char answer;
        bool ends;
        bool saved;
    };
    const Case cases[] = {
        {"Esc goes on editing", 27, false, false},
        {"N leaves without saving", 'n', true, false},
        {"Y saves and leaves", 'y', true, true},
    };
    for (const Case& c : cases) {
        EditorMachine m;
        // The same width answer that NewSet queues, given here by hand.
        m.host.key(KeyEvent{'4', 5});
        m.type("abc");
        m.host.key(f(9));
        bool asked = false;
        m.host.then([&] { asked = m.on_screen("Save the changes before leaving?"); });
        // The scan code is 0, so the answer has to be recognised by its character. After Esc the
        // editor goes on waiting, the script runs out and run gives nothing, which is how the case
        // without an end is told apart.
        m.host.key(KeyEvent{static_cast<std::uint8_t>(c.answer), 0});
        const auto end = m.run_on("SET");
        EXPECT_TRUE(asked) << c.what;
        EXPECT_EQ(end.has_value(), c.ends) << c.what;
        EXPECT_EQ(std::filesystem::exists(m.drive / "SET.S41"), c.saved) << c.what;
        if (end) {
            EXPECT_EQ(end->exit_status, 0) << c.what;
            // This start does not come from the player, so leaving passes control to nothing. A
            // start from the player would lead back to its menu.
            EXPECT_EQ(m.editor->handover().to, Handover::To::nothing) << c.what;
        }
    }
}

TEST(EditorSaving, ANewSetIsSavedUnderTheNameAskedFor) {
    // Started from Flipreel's menu with choice 2: a new 40-column set, the name asked at the first save.
    EditorMachine m({45, 0, 28, 0, 0, 90, 2});
    m.type("Hi");
    m.host.key(ctrl('s'));
    m.type("first");
    m.host.key(KeyEvent{13, scan_code::enter});
    m.host.key(scan(scan_code::page_down));
    m.type("2nd");
    m.host.key(ctrl('s')).key(f(9));
    Start start;
    start.from_player = true;
    const auto end = m.run(start);
    ASSERT_TRUE(end);
    EXPECT_EQ(m.editor->handover().to, Handover::To::menu);
    // The first write of the run puts 0 in byte 6, so the menu's choice is used up and will not be
    // acted on again at a later start.
    EXPECT_EQ((m.parameter_writes.front()), (std::pair<int, int>{6, 0}));
    // The typed "first" is made uppercase, and each screen goes into a file of its own, numbered
    // by the last digit of the extension.
    const std::vector<std::uint8_t> first = m.file("FIRST.S41");
    const std::vector<std::uint8_t> second = m.file("FIRST.S42");
    // Seven header bytes, then 40 x 25 cells of two bytes each, 2000 in all. The last two header
    // bytes, D0 07 with the low byte first, give that same 2000.
    ASSERT_EQ(first.size(), 7U + 2000U);
    ASSERT_EQ(second.size(), 7U + 2000U);
    EXPECT_EQ((std::vector<std::uint8_t>(first.begin(), first.begin() + 7)),
              (std::vector<std::uint8_t>{0xFD, 0x00, 0xB8, 0x00, 0x00, 0xD0, 0x07}));
    EXPECT_EQ(first[7], 'H');
    EXPECT_EQ(first[9], 'i');
    // "Hi" left the cursor on the third column, so the new screen's text starts two cells in, 4
    // bytes after the header.
    EXPECT_EQ(second[7 + 2 * 2], '2');  // the cursor keeps its place from screen to screen
}

TEST(EditorStart, TheMenusChoicesInByte6) {
    struct Case {
        const char* what;
        std::uint8_t byte6;
        std::uint8_t forty_only;
        int width;         // of the set opened; 0: none, the editor went back
        const char* seen;  // on the screen on entry
    };
    const Case cases[] = {
        {"2: a new 40-column set", 2, 0, 40, "1/1 01:01"},
        {"3: a new 80-column set", 3, 0, 80, "1/1 01:01"},
        {"3 refused on a 40-column-only display", 3, 1, 0, "takes 40-column screens"},
        {"1: the set asked for", 1, 0, 0, "Change which screen set?"},
    };
    for (const Case& c : cases) {
        // Byte 4 is the 40-column limit and byte 6 the menu's choice. The one pair that clashes,
        // choice 3 with the limit set, must bring a message and not a set.
        EditorMachine m({45, 0, 28, 0, c.forty_only, 90, c.byte6});
        bool seen = false;
        // Nothing else is in the script, so this callback sees the screen the editor shows on
        // entry, before it gets any key.
        m.host.then([&] { seen = m.on_screen(c.seen); });
        Start start;
        start.from_player = true;
        m.run(start);
        EXPECT_TRUE(seen) << c.what;
        if (c.width != 0) {
            // A session is expected just for the choices that open a new set straight away. Choice
            // 1 is still waiting for a name when the script ends.
            ASSERT_NE(m.editor->session(), nullptr) << c.what;
            EXPECT_EQ(m.editor->session()->columns(), c.width) << c.what;
        }
    }
}

TEST(EditorStart, ChoiceOneOpensAnExistingSet) {
    EditorMachine m({45, 0, 28, 0, 0, 90, 1});
    // Builds a complete one-screen file by hand: the header, then 1000 cells of 'Q' in 0x1E, which
    // is 2000 bytes. It must be on the drive before the run, as the editor looks for it by name.
    std::vector<std::uint8_t> bytes{0xFD, 0x00, 0xB8, 0x00, 0x00, 0xD0, 0x07};
    for (int i = 0; i < 1000; ++i) {
        bytes.push_back('Q');
        bytes.push_back(0x1E);
    }
    m.drive.write("OLD.S41", bytes);
    m.type("nosuch");
    m.host.key(KeyEvent{13, scan_code::enter});
    bool not_found = false;
    m.host.then([&] { not_found = m.on_screen("NOT FOUND"); });
    // A key is needed to put the message away before the name is asked again; without it the 'o'
    // of "old" would be spent on the message.
    m.host.key(KeyEvent{' ', 57});
    m.type("old");
    m.host.key(KeyEvent{13, scan_code::enter});
    Start start;
    start.from_player = true;
    m.run(start);
    EXPECT_TRUE(not_found);
    ASSERT_NE(m.editor->session(), nullptr);
    EXPECT_EQ(m.char_at(1, 1), 'Q');
    EXPECT_EQ(m.attribute_at(1, 1), 0x1E);
}

TEST(EditorKeepsWork, UnsavedWorkIsKeptAndTakenBackAtTheNextStart) {
    testing_support::TempFolder state{"flipreel-state"};
    Start start;
    // The same Start serves both runs, since run takes its own copy. The set name and the recovery
    // folder must match for the second editor to find what the first one kept.
    start.set_name = "KEPT";
    start.recovery_folder = state.path() / "movistrip";
    {
        NewSet m;
        m.type("Keep");
        const auto end = m.run(start);  // the script ends while the editor waits, the work unsaved
        EXPECT_FALSE(end);
        EXPECT_FALSE(std::filesystem::exists(m.drive / "KEPT.S41"));
        // The kept work is looked up by the recovery folder, the drive's path and the session's
        // identity. The identity comes from the first editor, which is still there after its run.
        const RecoveryFile kept(start.recovery_folder, m.drive.path(), m.editor->session()->identity());
        const std::optional<ScreenSet> found = kept.find();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->screens.at(0).cell({0, 0}).character, 'K');

        // The next start on the same set asks; Y takes the work back, and a save puts it in the file.
        EditorMachine again;
        again.console.set_drive('A', m.drive.path());
        // The width is asked again because the first run saved no file. The recovery question
        // comes after it, so the answer 'y' has to follow the callback that looks for that
        // question.
        again.host.key(KeyEvent{'4', 5});
        bool asked = false;
        again.host.then([&] { asked = again.on_screen("Take it back?"); });
        again.host.key(KeyEvent{'y', 21}).key(ctrl('s'));
        again.run(start);
        EXPECT_TRUE(asked);
        // Byte 7 is the first after the header, so it holds the character of the top left cell.
        EXPECT_EQ(m.file("KEPT.S41").at(7), 'K');
        EXPECT_FALSE(kept.find()) << "a save leaves nothing to recover";
    }
}

TEST(EditorLeaving, F5SavesAndHandsTheSetToFlipreel) {
    NewSet m;
    m.type("go");
    m.host.key(f(5));
    // F5 needs no separate save key: the file must be on the drive by the time the program ends,
    // and the handover carries the set's name so that the player knows what to show.
    const auto end = m.run_on("REEL");
    ASSERT_TRUE(end);
    EXPECT_EQ(m.editor->handover().to, Handover::To::play);
    EXPECT_EQ(m.editor->handover().set_name, "REEL");
    EXPECT_EQ(m.file("REEL.S41").at(7), 'g');
}

}  // namespace
}  // namespace flipreel::editor
