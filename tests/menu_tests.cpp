// The main menu, the editor launch and the exit, as key scripts on the headless host.

#include "program_fixture.hpp"

namespace flipreel {
namespace {

using program_testing::ProgramFixture;

// Drives the main menu with queued keys and hooks, then checks the screen, the tones, low memory
// and how the program ended. Keys and hooks run in the order they were queued, so a hook sees the
// effect of the keys before it, and the whole script must be in place before run(). An empty
// result means that the program was still waiting in the menu or a later screen; otherwise the
// result tells a launch from an exit.
struct MenuTest : ProgramFixture {
    std::vector<std::string> snapshot() const {
        std::vector<std::string> rows;
        for (int r = 1; r <= 25; ++r) rows.push_back(visible_row(r));
        return rows;
    }
};

TEST_F(MenuTest, ShowMainMenu_RowsColoursAndCursor) {
    EXPECT_FALSE(run());
    const std::pair<int, const char*> rows[] = {
        {3,
         "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
         "\xCD\xBB"},
        {5, "\xBA         Movistrip         \xBA"},
        {11, " 1  Change existing screens"},
        {13, " 2  Create 40-column screens"},
        {15, " 3  Create 80-column screens"},
        {17, " 4  Animate existing screens"},
    };
    // The texts are in the machine's one-byte code page, so the string's size is also its width in
    // cells: row 5 has 27 characters between two borders, 29 cells from column 7 to 35.
    for (const auto& [row, text] : rows)
        EXPECT_EQ(visible_text(row, 7, static_cast<int>(std::string(text).size())), text);
    EXPECT_EQ(visible_text(20, 5, 34), "Type the number of your choice [ ]");
    EXPECT_EQ(visible_text(23, 3, 38), "     Press Fn-F9 to exit program      ");
    // 0x1E is yellow on blue, which agrees with border colour 1 below.
    EXPECT_EQ(visible_attribute(11, 8), 0x1E);
    EXPECT_EQ(visible_attribute(1, 1), 0x1E);
    const DisplayView view = console.display().view();
    EXPECT_EQ(view.border_colour, 1);
    EXPECT_TRUE(view.cursor_visible);
    EXPECT_EQ(view.cursor_row, 20);
    // The prompt starts at column 5 and its bracket opens after 31 characters, at 36, so the
    // cursor stands on the blank at 37.
    EXPECT_EQ(view.cursor_column, 37);
    EXPECT_EQ(view.visual_page, 1);
    EXPECT_EQ(beeps(), 1);
}

TEST_F(MenuTest, KeyLoop_RejectedKeysSoundTheErrorToneAndChangeNothing) {
    std::vector<std::string> before;
    // Queued ahead of the keys, so the copy is of the menu before the first rejected one.
    host.then([&] { before = snapshot(); });
    host.key('x').key(keys::enter).key(keys::escape).key('0').key('5').key(keys::function(1)).key(keys::up);
    EXPECT_FALSE(run());
    // One tone for each of the seven keys queued above.
    EXPECT_EQ(error_tones(), 7);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(console.display().view().cursor_column, 37);
}

TEST_F(MenuTest, KeyLoop_ThreeRefusedWhenFortyColumnOnly) {
    set_parameters({45, 0, 28, 0, 1, 90, 0});
    host.key('3');
    EXPECT_FALSE(run());  // no end, so no launch either
    EXPECT_EQ(error_tones(), 1);
    EXPECT_EQ(visible_text(15, 7, 28), " 3  Create 80-column screens");
}

TEST_F(MenuTest, KeyLoop_KeysTypedWhileDrawingAreDropped) {
    // With the editor present, a '1' that got through would end the run with a launch.
    drive_a.touch("KINEDIT.EXE");
    host.key_at_poll(3, keys::character('1'));
    EXPECT_FALSE(run());  // no end, so no launch either
    EXPECT_EQ(error_tones(), 0);
    // The early key must be gone from the keyboard buffer as well, or the next read would still
    // take it.
    EXPECT_EQ(console.read_key(), "");
}

TEST_F(MenuTest, LaunchEditor_RunsTheEditorWithByte6Set) {
    drive_a.touch("KINEDIT.EXE");
    std::vector<std::pair<int, int>> writes;
    console.on_parameter_write([&](int index, std::uint8_t value) { writes.emplace_back(index, value); });
    host.key('2');
    const auto end = run();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->launched);
    EXPECT_EQ(end->launch_path, (drive_a.path() / "KINEDIT.EXE").string());
    // Exactly one parameter write is allowed, and its value is the digit typed.
    EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{6, 2}}));
    EXPECT_EQ(console.memory().read(0x501), 0);
    // A vector takes four bytes, so interrupt 0x1B has its offset word at 0x1B * 4 = 0x6C; the
    // expected value is 0xE1B0.
    EXPECT_EQ(console.memory().read_word(0x6C), 0xE000 + 0x1B * 0x10);  // the break vector put back
}

TEST_F(MenuTest, LaunchEditor_TheInstalledEditorIsTheProgramDiskette) {
    // No KINEDIT.EXE on drive A: the package's own editor is launched, as the package's program.
    const std::filesystem::path editor = "/opt/movistrip/bin/flipreel-edit";
    console.install_program("KINEDIT.EXE", editor);
    host.key('3');
    const auto end = run();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->launched);
    // Tells the caller that the path is the installed program and not a file found on a drive; the
    // next test expects false for the latter.
    EXPECT_TRUE(end->package_program);
    EXPECT_EQ(end->launch_path, editor.string());
    EXPECT_EQ(console.memory().read(0x4F6), 3);
}

TEST_F(MenuTest, LaunchEditor_AKineditOnTheDriveComesBeforeTheInstalledEditor) {
    drive_a.touch("KINEDIT.EXE");
    console.install_program("KINEDIT.EXE", "/opt/movistrip/bin/flipreel-edit");
    host.key('1');
    const auto end = run();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->package_program);
    EXPECT_EQ(end->launch_path, (drive_a.path() / "KINEDIT.EXE").string());
}

// Leaving the program also looks for the program diskette, and the installed editor satisfies that
// search just as it does for a launch.
TEST_F(MenuTest, ExitProgram_TheInstalledEditorIsTheProgramDiskette) {
    console.install_program("KINEDIT.EXE", "/opt/movistrip/bin/flipreel-edit");
    host.key(keys::function(9));
    const auto end = run();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->launched);
    EXPECT_EQ(end->exit_status, 0);
}

TEST_F(MenuTest, LaunchEditor_MissingDisketteMessageAndEscape) {
    host.key('1');
    int tones_at_message = 0;
    host.then([&] {
        EXPECT_EQ(visible_text(23, 3, 38), "PROGRAM DISKETTE NOT FOUND (press Esc)");
        EXPECT_EQ(visible_text(20, 37, 1), "1");
        // Bit 0x80 is the blink bit: the chosen digit blinks while the message stands.
        EXPECT_EQ(visible_attribute(20, 37) & 0x80, 0x80);
        tones_at_message = error_tones();
    });
    // After a failed launch only Esc of these three leads back to the menu; Fn-F9 is refused here,
    // unlike after a failed exit.
    host.key('a').key(keys::function(9)).key(keys::escape);
    // 99 cannot pass for the expected 1, so the test also fails if the hook never runs.
    std::size_t depth_in_wait = 99;
    host.then([&] { depth_in_wait = console.control_flow().depth(); });
    EXPECT_FALSE(run());
    EXPECT_EQ(tones_at_message, 1);
    EXPECT_EQ(error_tones(), 3);  // at once, then after 'a' and after the refused Fn-F9
    EXPECT_EQ(visible_text(20, 5, 34), "Type the number of your choice [ ]");
    EXPECT_EQ(visible_text(23, 3, 38), "     Press Fn-F9 to exit program      ");
    // One beep for the first drawing of the menu and one for its return after Esc.
    EXPECT_EQ(beeps(), 2);
    // A failed launch must not leave the choice in the byte that a successful one sets.
    EXPECT_EQ(console.memory().read(0x4F6), 0);
    EXPECT_EQ(depth_in_wait, 1U);
}

TEST_F(MenuTest, ExitProgram_MissingDisketteThenFoundEndsInGreyOnBlack) {
    host.key(keys::function(9));
    host.then([&] { EXPECT_EQ(visible_text(23, 3, 38), "PROGRAM DISKETTE NOT FOUND (press Esc)"); });
    // Puts the file on the drive while the message is showing, so the first attempt fails and the
    // second finds it.
    host.then([&] { drive_a.touch("KINEDIT.EXE"); });
    host.key(keys::function(9));  // taken after a failed exit: a new attempt, which now succeeds
    const auto end = run();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
    EXPECT_FALSE(end->launched);
    EXPECT_EQ(error_tones(), 1);
    EXPECT_EQ(console.display().width(), 80);
    EXPECT_EQ(console.display().attribute(), 0x07);
    EXPECT_EQ(console.memory().read_word(0x410), 0x0061);
    EXPECT_EQ(console.memory().read(0x501), 0);
    EXPECT_TRUE(console.display().cursor_visible());
}

TEST_F(MenuTest, ChoiceFour_BlinkingDigitAndNextWorkPage) {
    host.key('4');
    EXPECT_FALSE(run());
    // Reads page 1 directly, because the visible page has already moved on to 2 and visible_text
    // would show the next screen.
    EXPECT_EQ(console.display().cell_char(1, 20, 37), '4');
    // 0x9F is the blink bit 0x80 plus 0x1F, white on blue.
    EXPECT_EQ(console.display().cell_attribute(1, 20, 37), 0x9F);
    EXPECT_EQ(program.state().visual_page, 2);
    EXPECT_EQ(visible_text(6, 7, 29), "\xBA         Flipreel          \xBA");
}

}  // namespace
}  // namespace flipreel
