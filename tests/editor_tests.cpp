// The editor's screens and keys on the headless front-end: keys in, the display and the files out.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "editor/editor.hpp"
#include "host/headless/headless_host.hpp"
#include "temp_folder.hpp"

namespace flipreel::editor {
namespace {

constexpr KeyEvent scan(std::uint8_t code) { return KeyEvent{0, code}; }
constexpr KeyEvent ctrl(char letter) {
    return KeyEvent{static_cast<std::uint8_t>(letter - 'a' + 1), scan_code::of_character(letter)};
}
constexpr KeyEvent alt_digit(char digit) { return scan(scan_code::of_character(digit)); }
constexpr KeyEvent ctrl_up = scan(scan_code::ctrl_up);
constexpr KeyEvent ctrl_right = scan(scan_code::ctrl_right);
constexpr KeyEvent f(int n) { return scan(scan_code::function(n)); }
constexpr KeyEvent shift_f(int n) { return scan(scan_code::shift_function(n)); }
constexpr KeyEvent ctrl_f(int n) { return scan(scan_code::ctrl_function(n)); }

struct EditorMachine {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    testing_support::TempFolder drive{"flipreel-editor"};
    std::vector<std::pair<int, int>> parameter_writes;
    std::optional<Editor> editor;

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
            console.run(editor->entry());
        } catch (const ScriptExhausted&) {
            return std::nullopt;
        } catch (const ProgramEnd& end) {
            return end;
        }
        return std::nullopt;
    }
    std::optional<ProgramEnd> run_on(const std::string& name) {
        Start start;
        start.set_name = name;
        return run(start);
    }
    void type(std::string_view text) {
        for (const char ch : text) host.key(KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)});
    }
    [[nodiscard]] const Display& display() const { return console.display(); }
    [[nodiscard]] std::uint8_t char_at(int row, int column) const { return display().cell_char(0, row, column); }
    [[nodiscard]] std::uint8_t attribute_at(int row, int column) const {
        return display().cell_attribute(0, row, column);
    }
    [[nodiscard]] std::string text_at(int row, int column, int length) const {
        std::string text;
        for (int c = column; c < column + length; ++c) text += static_cast<char>(char_at(row, c));
        return text;
    }
    [[nodiscard]] std::string row_text(int row) const { return text_at(row, 1, display().width()); }
    [[nodiscard]] bool on_screen(std::string_view text) const {
        for (int r = 1; r <= 25; ++r) {
            if (row_text(r).find(text) != std::string::npos) return true;
        }
        return false;
    }
    [[nodiscard]] std::vector<std::uint8_t> file(const std::string& name) const {
        std::ifstream in(drive / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// A new 40-column set named T: the width question answered.
struct NewSet : EditorMachine {
    NewSet() { host.key(KeyEvent{'4', scan_code::of_character('4')}); }
};

TEST(EditorKeys, TypedCharactersTakeThePenAndMoveOn) {
    struct Case {
        const char* what;
        std::vector<KeyEvent> keys;
        std::string row1;                      // the first cells of row 1
        std::vector<std::uint8_t> attributes;  // of those cells
    };
    const auto key = [](char ch) { return KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)}; };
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
    EXPECT_FALSE(m.editor->status_line_shown());
    EXPECT_EQ(m.row_text(25), std::string(40, ' '));
}

TEST(EditorKeys, OnionSkinShowsTheScreenBeforeDimmed) {
    NewSet m;
    m.type("ab");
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
    const KeyEvent shift_right{'6', scan_code::right};
    const KeyEvent home = scan(scan_code::home);
    const auto key = [](char ch) { return KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)}; };
    struct Case {
        const char* what;
        std::vector<KeyEvent> keys;  // after "abc" typed on row 1
        std::string row1;
    };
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
    const std::vector<Case> cases{
        {"Enter stamps opaque", {enter}, "a c", "   ", "PASTE OPAQUE"},
        {"Ctrl+T, Enter: the blank leaves the Y", {ctrl('t'), enter}, "aYc", "   ", "PASTE TRANSP"},
        {"Ctrl+T twice is opaque again", {ctrl('t'), ctrl('t'), enter}, "a c", "   ", "PASTE OPAQUE"},
        {"Ctrl+E stamps every screen", {ctrl('e')}, "a c", "a c", "PASTE OPAQUE"},
        {"Ctrl+T, Ctrl+E: every screen, transparent", {ctrl('t'), ctrl('e')}, "aYc", "a c", "PASTE TRANSP"},
    };
    const auto row2 = [](const EditorMachine& m, int screen) {
        std::string text;
        for (int c = 0; c < 3; ++c)
            text += static_cast<char>(m.editor->session()->screen(screen).cell({1, c}).character);
        return text;
    };
    for (const Case& c : cases) {
        for (const bool undone : {false, true}) {
            NewSet m;
            m.host.key(scan(scan_code::page_down)).key(scan(scan_code::page_up));  // a second screen
            m.type("a c");
            m.host.key(enter);
            m.type("XYZ");
            m.host.key(scan(scan_code::up)).key(scan(scan_code::home)).key(shift_right).key(shift_right).key(ctrl('c'));
            m.host.key(scan(scan_code::down)).key(scan(scan_code::home)).key(ctrl('v'));
            for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) m.host.key(c.keys[i]);
            std::string status;
            m.host.then([&] { status = m.row_text(m.editor->status_row()); });
            m.host.key(c.keys.back());
            if (undone) m.host.key(ctrl('z'));
            m.run_on("T");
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
    m.host.key(scan(scan_code::down)).key(ctrl_right).key(ctrl('g'));
    m.run_on("T");
    EXPECT_EQ(m.editor->line_mode(), LineStyle::none);
    EXPECT_EQ(m.char_at(1, 1), 0xC4);  // a line from the first cell
    EXPECT_EQ(m.char_at(1, 3), 0xC2);  // where it turned down, joined to the line that came
    EXPECT_EQ(m.char_at(2, 3), 0xB3);
    // The flood fill from a blank cell: every blank joined to it takes the blue background.
    EXPECT_EQ(m.attribute_at(20, 30) & 0x70, 0x10);
}

TEST(EditorBlocks, ReverseAndBounceTheScreens) {
    NewSet m;
    m.type("1");
    m.host.key(scan(scan_code::page_down));
    m.type("2");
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
        std::ofstream(host_folder.path() / name, std::ios::binary) << bytes;
    }
    [[nodiscard]] std::string read_host_file(const std::string& name) const {
        std::ifstream in(host_folder.path() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void name_file(KeyEvent command, const std::string& name) {
        host.key(command);
        type(host_file(name));
        host.key(KeyEvent{13, scan_code::enter});
    }
    [[nodiscard]] std::string model_text(int screen, int row, int length) const {
        std::string text;
        for (int c = 0; c < length; ++c)
            text += static_cast<char>(editor->session()->screen(screen).cell({row, c}).character);
        return text;
    }
};

TEST(EditorArtFiles, ImportFillsTheScreensFromHereAsOneUndoStep) {
    const KeyEvent alt_i = scan(scan_code::of_character('i'));
    std::string tall;
    for (int line = 1; line <= 30; ++line) tall += "line " + std::to_string(line) + "\r\n";
    struct Case {
        const char* what;
        std::string file;  // in the host folder as art.txt; empty: no such file
        bool undo;
        int screens;
        std::string first_row;     // of screen 1
        std::string second_first;  // of screen 2, where there is one
        std::string shown;         // on the status line or in a box; empty: not looked at
    };
    const std::vector<Case> cases{
        {"text art into the screen", "Hello\r\nWorld\r\n", false, 1, "Hello", "", "Imported 1"},
        {"a tall art fills the next screen", tall, false, 2, "line 1 ", "line 26", "Imported 2"},
        {"Ctrl+Z takes the tall art back", tall, true, 1, "       ", "", ""},
        {"a file that is not there changes nothing", "", false, 1, "       ", "", "art.txt"},
        {"a wide art is cut, with the reader's warning", std::string(50, 'w') + "\r\n", false, 1, "wwww", "",
         "the art is 50"},
    };
    for (const Case& c : cases) {
        ArtFileMachine m;
        if (!c.file.empty()) m.put_host_file("art.txt", c.file);
        m.name_file(alt_i, "art.txt");
        std::string shown;
        m.host.then([&] { shown = m.row_text(m.editor->status_row()) + m.row_text(12) + m.row_text(13); });
        if (c.file.empty()) m.host.key(KeyEvent{27, 1});  // the error's box
        if (c.undo) m.host.key(ctrl('z'));
        m.run_on("T");
        ASSERT_EQ(m.editor->session()->screen_count(), c.screens) << c.what;
        EXPECT_EQ(m.model_text(0, 0, static_cast<int>(c.first_row.size())), c.first_row) << c.what;
        if (c.screens > 1) {
            EXPECT_EQ(m.model_text(1, 0, static_cast<int>(c.second_first.size())), c.second_first) << c.what;
        }
        if (!c.shown.empty()) {
            EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what << ": " << shown;
        }
    }
}

TEST(EditorArtFiles, ExportWritesTheKindTheNameSaysAndAsksBeforeWritingOver) {
    const KeyEvent alt_e = scan(scan_code::of_character('e'));
    const auto key = [](char ch) { return KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)}; };
    struct Case {
        const char* what;
        std::string name;
        std::string there_before;    // the file's bytes before; empty: none
        std::vector<KeyEvent> then;  // answers after the name
        std::string starts_with;     // the file's first bytes afterwards; empty: no file
    };
    const std::vector<Case> cases{
        {"BIN: character and attribute pairs",
         "out.bin",
         "",
         {},
         std::string("a\x07"
                     "b\x07",
                     4)},
        {"XBin: its header", "out.XB", "", {}, "XBIN\x1a"},
        {"ANSI: the text after the escape sequences", "out.ans", "", {}, "\x1b["},
        {"an existing file kept with N", "out.bin", "old", {key('n')}, "old"},
        {"an existing file written over with Y",
         "out.bin",
         "old",
         {key('y')},
         std::string("a\x07"
                     "b\x07",
                     4)},
        {"another extension is refused", "out.txt", "", {KeyEvent{27, 1}}, ""},
    };
    for (const Case& c : cases) {
        ArtFileMachine m;
        if (!c.there_before.empty()) m.put_host_file(c.name, c.there_before);
        m.type("ab");
        m.name_file(alt_e, c.name);
        for (const KeyEvent& k : c.then) m.host.key(k);
        m.run_on("T");
        const std::string written = m.read_host_file(c.name);
        EXPECT_EQ(written.substr(0, c.starts_with.size()), c.starts_with) << c.what;
        if (c.starts_with.empty()) {
            EXPECT_TRUE(written.empty()) << c.what;
        }
        if (c.name == "out.ans") {
            EXPECT_NE(written.find("ab"), std::string::npos) << c.what;
            EXPECT_NE(written.find("SAUCE00"), std::string::npos) << c.what;
        }
        EXPECT_TRUE(m.file("T.S81").empty()) << c.what << ": nothing on the drive";
    }
}

TEST(EditorScreens, HelpListsTheKeysAndGoesBack) {
    NewSet m;
    m.type("x");
    m.host.key(f(1));
    bool help_seen = false;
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
        m.host.key(KeyEvent{'4', 5});
        m.type("abc");
        m.host.key(f(9));
        bool asked = false;
        m.host.then([&] { asked = m.on_screen("Save the changes before leaving?"); });
        m.host.key(KeyEvent{static_cast<std::uint8_t>(c.answer), 0});
        const auto end = m.run_on("SET");
        EXPECT_TRUE(asked) << c.what;
        EXPECT_EQ(end.has_value(), c.ends) << c.what;
        EXPECT_EQ(std::filesystem::exists(m.drive / "SET.S41"), c.saved) << c.what;
        if (end) {
            EXPECT_EQ(end->exit_status, 0) << c.what;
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
    EXPECT_EQ((m.parameter_writes.front()), (std::pair<int, int>{6, 0}));
    const std::vector<std::uint8_t> first = m.file("FIRST.S41");
    const std::vector<std::uint8_t> second = m.file("FIRST.S42");
    ASSERT_EQ(first.size(), 7U + 2000U);
    ASSERT_EQ(second.size(), 7U + 2000U);
    EXPECT_EQ((std::vector<std::uint8_t>(first.begin(), first.begin() + 7)),
              (std::vector<std::uint8_t>{0xFD, 0x00, 0xB8, 0x00, 0x00, 0xD0, 0x07}));
    EXPECT_EQ(first[7], 'H');
    EXPECT_EQ(first[9], 'i');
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
        EditorMachine m({45, 0, 28, 0, c.forty_only, 90, c.byte6});
        bool seen = false;
        m.host.then([&] { seen = m.on_screen(c.seen); });
        Start start;
        start.from_player = true;
        m.run(start);
        EXPECT_TRUE(seen) << c.what;
        if (c.width != 0) {
            ASSERT_NE(m.editor->session(), nullptr) << c.what;
            EXPECT_EQ(m.editor->session()->columns(), c.width) << c.what;
        }
    }
}

TEST(EditorStart, ChoiceOneOpensAnExistingSet) {
    EditorMachine m({45, 0, 28, 0, 0, 90, 1});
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
    start.set_name = "KEPT";
    start.recovery_folder = state.path() / "movistrip";
    {
        NewSet m;
        m.type("Keep");
        const auto end = m.run(start);  // the script ends while the editor waits, the work unsaved
        EXPECT_FALSE(end);
        EXPECT_FALSE(std::filesystem::exists(m.drive / "KEPT.S41"));
        const RecoveryFile kept(start.recovery_folder, m.drive.path(), m.editor->session()->identity());
        const std::optional<ScreenSet> found = kept.find();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->screens.at(0).cell({0, 0}).character, 'K');

        // The next start on the same set asks; Y takes the work back, and a save puts it in the file.
        EditorMachine again;
        again.console.set_drive('A', m.drive.path());
        again.host.key(KeyEvent{'4', 5});
        bool asked = false;
        again.host.then([&] { asked = again.on_screen("Take it back?"); });
        again.host.key(KeyEvent{'y', 21}).key(ctrl('s'));
        again.run(start);
        EXPECT_TRUE(asked);
        EXPECT_EQ(m.file("KEPT.S41").at(7), 'K');
        EXPECT_FALSE(kept.find()) << "a save leaves nothing to recover";
    }
}

TEST(EditorLeaving, F5SavesAndHandsTheSetToFlipreel) {
    NewSet m;
    m.type("go");
    m.host.key(f(5));
    const auto end = m.run_on("REEL");
    ASSERT_TRUE(end);
    EXPECT_EQ(m.editor->handover().to, Handover::To::play);
    EXPECT_EQ(m.editor->handover().set_name, "REEL");
    EXPECT_EQ(m.file("REEL.S41").at(7), 'g');
}

}  // namespace
}  // namespace flipreel::editor
