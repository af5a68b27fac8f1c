// Start-up and the display adjustment.

#include "program_fixture.hpp"

namespace flipreel {
namespace {

using program_testing::ProgramFixture;

// Adds nothing to the fixture; it only gives these tests their suite name.
struct StartupTest : ProgramFixture {};

TEST_F(StartupTest, Start_FirstValuesAndMachineState) {
    set_parameters({50, 0, 30, 0, 0, 95, 0});
    EXPECT_FALSE(run());
    // Bits 4 and 5 are cleared and bit 4 is set again, the others stay: 0x61 becomes 0x51.
    EXPECT_EQ(console.memory().read(0x410), (0x61 & 0xCF) | 0x10);
    EXPECT_EQ(console.memory().read_word(0x6C), 0xFF53);
    EXPECT_EQ(console.memory().read_word(0x6E), 0xF000);
    // At 40 columns register 2 takes byte 0 of the parameters and register 7 takes byte 2; the 95
    // in byte 5 is not used here.
    EXPECT_EQ(console.display().crt_register(2), 50);
    EXPECT_EQ(console.display().crt_register(7), 30);
    EXPECT_EQ(console.display().width(), 40);
    EXPECT_EQ(program.state().error_tone_music, "o0t180c");
    EXPECT_EQ(program.state().enter_glyph, "\x11\xC4\xD9");
    EXPECT_EQ(program.state().name_characters.size(), 62U);
    EXPECT_EQ(program.state().visual_page, 1);  // the menu was drawn on work page 1 and shown
    EXPECT_EQ(visible_text(6, 7, 29), "\xBA         Main Menu         \xBA");
}

TEST_F(StartupTest, Start_ChoicesFromTheParameterArea) {
    struct Case {
        std::array<int, 7> bytes;
        const char* drives;
        int title;
        int text;
        const char* choices;
        bool entry;
    };
    // An area of zeros gives the defaults. A 1 in byte 1 leaves only drive A's letters, while 0
    // and 2 keep both drives. The last two rows show that a 1 in byte 6 opens another first
    // screen, and a 2 opens the menu as 0 does.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, "AaBb", 14, 15, "123", false},
        {{45, 1, 28, 0, 0, 90, 0}, "Aa", 14, 15, "123", false},
        {{45, 2, 28, 2, 0, 90, 0}, "AaBb", 15, 7, "123", false},
        {{45, 0, 28, 1, 1, 90, 0}, "AaBb", 14, 15, "12", false},
        {{45, 0, 28, 0, 2, 90, 1}, "AaBb", 14, 15, "123", true},
        {{45, 0, 28, 0, 0, 90, 2}, "AaBb", 14, 15, "123", false},
    };
    for (const Case& c : cases) {
        // Each row gets a new clock, host, console and program, so no state of an earlier start
        // can pass for a result of this one.
        VirtualClock virtual_clock;
        HeadlessHost headless{virtual_clock};
        Console con{headless, virtual_clock, host_media()};
        Program prog{con};
        std::array<std::uint8_t, 7> area{};
        for (std::size_t i = 0; i < area.size(); ++i) area[i] = static_cast<std::uint8_t>(c.bytes[i]);
        con.set_parameter_area(area);
        // No keys are scripted, so this exception is the expected end of the run; the state it
        // leaves is examined below.
        EXPECT_THROW(con.run(prog.entry()), ScriptExhausted);
        EXPECT_EQ(prog.state().drive_letters, c.drives);
        EXPECT_EQ(prog.title_colour_number(), c.title);
        EXPECT_EQ(prog.state().text_color, c.text);
        EXPECT_EQ(prog.state().editor_choices, c.choices);
        const Display& d = con.display();
        const int page = d.visual_page();
        // The menu's box line is at column 7 and nine blanks follow, so the M of its title stands
        // at column 17.
        EXPECT_EQ(d.cell_char(page, 6, 17), c.entry ? 'F' : 'M') << "byte 6 = " << c.bytes[6];
        EXPECT_EQ(d.crt_register(2), c.bytes[0]);
    }
}

TEST_F(StartupTest, ApplyDisplayAdjustment_UsesByte5At80ColumnsAndShowsRememberedPage) {
    set_parameters({41, 0, 27, 0, 0, 93, 0});
    preset([](ProgramState& state) { state.screen_width = 80; });
    console.select_pages(2, 1);
    console.set_width(80);
    // Runs this one routine without the start-up, so the width and the pages set above are what it
    // finds. The two pages differ beforehand (2 and 1) and must both be 2 afterwards.
    console.run(program.to(&Program::apply_display_adjustment, "apply_display_adjustment"));
    EXPECT_EQ(console.display().crt_register(2), 93);
    EXPECT_EQ(console.display().crt_register(7), 27);
    EXPECT_EQ(console.display().visual_page(), 2);
    EXPECT_EQ(console.display().active_page(), 2);
}

TEST_F(StartupTest, Start_CursorHiddenWithUnderlineShape) {
    console.set_screen_mode(0, 1);
    preset([](ProgramState& state) { state.screen_width = 40; });
    // Start-up itself, before the menu shows the cursor: stop at the first polling point of the menu.
    host.key_at_poll(1, keys::character('x'));
    EXPECT_FALSE(run());
    EXPECT_EQ(console.display().cursor_start_line(), 6);
    EXPECT_EQ(console.display().cursor_stop_line(), 7);
}

}  // namespace
}  // namespace flipreel
