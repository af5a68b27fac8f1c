// The animation player: playback order and timing, speed levels, the step method, method switches,
// the help overlay, the quit question and the ways back to the main menu, as scripts on the
// headless host.

#include <chrono>
#include <vector>

#include "program_fixture.hpp"

namespace flipreel {
namespace {

using namespace std::chrono_literals;

// Runs single routines of the program on a simulated machine and looks at what they leave in
// display memory, in the key traps and in the program state. PlayerMachine sets the state that a
// routine expects and fills display memory with a known pattern; a test then queues keys and
// callbacks on the host and starts the routine. The callbacks run in the middle of the script,
// which is how a test sees a help page or a question that is gone again by the end. Page changes
// are compared with exact times on the host's clock, and some keys are tied to a numbered polling
// point where their order of handling matters.
constexpr int beep_hz = 800;
// Stored as the first parameter byte, and expected in CRT register 2 once the menu is back at 40
// columns.
constexpr int parameter_position_40 = 50;

// A machine with a screen set in display memory: every byte of the display memory holds a value
// that depends on its offset, so any byte moved, lost or overwritten shows.
struct PlayerMachine : program_testing::ProgramMachine {
    // The pattern is written last, so nothing done while setting the width, colours and cursor can
    // disturb it.
    PlayerMachine(int width, int last_page) {
        set_parameters({parameter_position_40, 0, 30, 0, 0, 95, 0});
        // What start-up, the menus and the loading would have left.
        preset([&](ProgramState& state) {
            // Together with the text and title colours below this gives the attributes expected on
            // the help page: 15 on 1 is 0x1F and 14 on 1 is 0x1E.
            state.background_color = 1;
            state.enter_glyph = "\x11\xC4\xD9";
            state.error_tone_music = "o0t180c";
            state.video_segment = 0xB800;
            state.text_color = 15;
            state.title_color = 14;
            state.screen_width = width;
            state.last_page = last_page;
            state.visual_page = 0;
        });
        console.set_width(width);
        // White on black is attribute 0x0F, which the tests look for in wiped cells and after the
        // help has closed.
        console.set_colors(15, 0, 0);
        console.locate(1, 1, 0);
        for (int i = 0; i < static_cast<int>(display_memory_size); ++i)
            console.write_memory_byte(0xB800, i, pattern(i));
    }

    // The page on view as the program knows it.
    void set_visual_page(int page) {
        preset([page](ProgramState& state) { state.visual_page = page; });
    }

    // Multiplying by 7 alone would repeat every 256 bytes and make all pages equal. The division
    // shifts the sequence slowly: offset 0 gives 0, while offset 2048, the start of page 1 at 40
    // columns, gives 14336 + 8, which is 8 in the low byte.
    static std::uint8_t pattern(int offset) { return static_cast<std::uint8_t>((offset * 7 + offset / 253) & 0xFF); }

    [[nodiscard]] std::vector<std::uint8_t> bytes_from(int offset, int count) const {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<std::uint8_t>(console.read_memory_byte(0xB800, offset + i)));
        return bytes;
    }
    [[nodiscard]] std::vector<std::uint8_t> display_bytes() const {
        return bytes_from(0, static_cast<int>(display_memory_size));
    }
    // The size is the distance between pages, not the visible part: 25 rows of 40 cells take 2000
    // of the 2048 bytes, and the rest is compared too. It follows the program's width at the time
    // of the call.
    [[nodiscard]] std::vector<std::uint8_t> page_bytes(int page) const {
        const int size = program.state().screen_width == 80 ? 4096 : 2048;
        return bytes_from(page * size, size);
    }
    // Reads the characters of whichever page is asked for, on view or not.
    [[nodiscard]] std::string page_row(int page, int row) const {
        std::string text;
        for (int c = 1; c <= console.display().width(); ++c) {
            text += static_cast<char>(console.display().cell_char(page, row, c));
        }
        return text;
    }
    // The byte a cell held before the player touched it.
    [[nodiscard]] int original_char(int page, int row, int column) const {
        const int width = program.state().screen_width;
        // A cell is two bytes, the character first. Row 25, column 21 of page 0 at 80 columns is
        // at (24 * 80 + 20) * 2 = 3880.
        return pattern(page * (width == 80 ? 4096 : 2048) + ((row - 1) * width + column - 1) * 2);
    }

    // Computed from the pattern, so a test can check a page after the run without having saved it
    // first.
    [[nodiscard]] std::vector<std::uint8_t> original_page_bytes(int page) const {
        const int size = program.state().screen_width == 80 ? 4096 : 2048;
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < size; ++i) bytes.push_back(pattern(page * size + i));
        return bytes;
    }

    // The name given here is the one that handler_of reports for a bound trap.
    Routine routine(void (Program::*member)(), const char* name) { return program.to(member, name); }
    std::optional<ProgramEnd> play() { return run_routine(routine(&Program::play_animation, "play_animation")); }

    // Every change of the page on view, with the time it came into view.
    [[nodiscard]] std::vector<std::pair<int, Nanoseconds>> page_changes() const {
        // Needs keep_frames(true) before the run. Frames in a row with the same page count as one
        // change, and the first entry is the page of the first frame.
        std::vector<std::pair<int, Nanoseconds>> changes;
        for (const auto& frame : host.frames()) {
            if (changes.empty() || changes.back().first != frame.view.visual_page) {
                changes.emplace_back(frame.view.visual_page, frame.time);
            }
        }
        return changes;
    }
    [[nodiscard]] bool player_traps_on() const {
        bool all = true;
        // The traps of Fn-F1, Fn-F2, Fn-F9, Up and Down, in that order.
        for (const int trap : {1, 2, 9, 11, 14}) all = all && console.keyboard().trap(trap).on;
        return all;
    }
    // Not the opposite of player_traps_on: with some traps on and others off, both are false.
    [[nodiscard]] bool player_traps_off() const {
        bool none = true;
        for (const int trap : {1, 2, 9, 11, 14}) none = none && !console.keyboard().trap(trap).on;
        return none;
    }
    [[nodiscard]] std::string handler_of(int trap) const { return console.keyboard().trap(trap).handler.name; }
    // The main menu is up and waits for its digit.
    [[nodiscard]] bool at_main_menu() const {
        return handler_of(9) == "exit_program" && console.keyboard().trap(9).on &&
               visible_text(17, 7, 28) == " 4  Animate existing screens";
    }
};

// ---- Playback order and speed

struct OrderCase {
    // The highest page that holds a screen; -1 in some tests means that there is none.
    int last_page;
    std::vector<int> pages;
};

TEST(PlayerPlayback, PlayAnimation_ShowsPagesFromPageOneAtFiveHundredTwelveIterationsEach) {
    // Playback starts at page 1, and page 0 follows the last page before the round begins again.
    const OrderCase cases[] = {
        {3, {1, 2, 3, 0, 1, 2}},
        {7, {1, 2, 3, 4, 5, 6, 7, 0, 1}},
        {1, {1, 0, 1, 0}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.last_page);
        PlayerMachine m(40, c.last_page);
        m.host.keep_frames(true);
        // Stops inside the last expected page. Six pages give 6 * 512 - 100 = 2972 ms, after the
        // sixth came up at 2560 ms and before a seventh would at 3072 ms.
        m.host.set_time_limit(static_cast<long>(c.pages.size()) * 512ms - 100ms);
        EXPECT_FALSE(m.play());
        const auto changes = m.page_changes();
        // The loop below indexes both lists by the same number, so a difference in length has to
        // end the test here.
        ASSERT_EQ(changes.size(), c.pages.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].first, c.pages[i]);
            // One iteration of the delay takes one millisecond on this clock, so page i comes up
            // at exactly i * 512 ms.
            EXPECT_EQ(changes[i].second, static_cast<long>(i) * 512ms);
        }
        EXPECT_EQ(m.beeps(), 1);
        EXPECT_EQ(m.program.state().playback.frame_delay, 512);
        EXPECT_EQ(m.program.state().playback.animation_mode, 'A');
    }
}

TEST(PlayerPlayback, PlayAnimation_OnlyPageZeroWithOneOrNoScreen) {
    for (const int last_page : {0, -1}) {
        SCOPED_TRACE(last_page);
        PlayerMachine m(40, last_page);
        m.host.keep_frames(true);
        // Long enough for three delays of 512 ms, so a wrong page change would have had time to
        // show.
        m.host.set_time_limit(1600ms);
        EXPECT_FALSE(m.play());
        for (const auto& frame : m.host.frames()) EXPECT_EQ(frame.view.visual_page, 0);
        EXPECT_EQ(m.program.state().visual_page, 0);
    }
}

TEST(PlayerPlayback, PlayAnimation_WipesTheLoadingNoticeAndBindsTheAutoKeys) {
    PlayerMachine m(80, 3);
    m.console.locate(25, 1);
    m.console.print_text("Loading screens ...");
    m.host.set_time_limit(10ms);
    EXPECT_FALSE(m.play());
    // The notice is 19 characters long and 20 cells are wiped; the check of column 21 below shows
    // that the wipe ends there.
    EXPECT_EQ(m.page_row(0, 25).substr(0, 20), std::string(20, ' '));
    EXPECT_EQ(m.console.display().cell_attribute(0, 25, 20), 0x0F);
    EXPECT_EQ(m.console.display().cell_char(0, 25, 21), m.original_char(0, 25, 21));
    EXPECT_TRUE(m.player_traps_on());
    const std::pair<int, const char*> bindings[] = {
        {1, "show_help"}, {2, "toggle_mode"}, {9, "confirm_quit"}, {11, "speed_up"}, {14, "slow_down"}};
    for (const auto& [trap, name] : bindings) EXPECT_EQ(m.handler_of(trap), name);
    EXPECT_FALSE(m.console.display().cursor_visible());
}

// The Up presses come first, then the Down presses. limit_beeps counts presses that found the
// speed already at its limit.
struct SpeedCase {
    int ups;
    int downs;
    int frame_delay;
    int limit_beeps;
};

TEST(PlayerPlayback, SpeedUpSlowDown_EightLevelsAndABeepAtEachLimit) {
    // Up halves the delay and Down doubles it, between 32 and 4096, starting at 512. In {6, 2,
    // 128, 2} four presses reach 32, two more beep, and two Downs go through 64 to 128.
    const SpeedCase cases[] = {
        {1, 0, 256, 0},  {4, 0, 32, 0},   {5, 0, 32, 1},  {7, 0, 32, 3},   {0, 1, 1024, 0},
        {0, 3, 4096, 0}, {0, 4, 4096, 1}, {6, 2, 128, 2}, {0, 5, 4096, 2},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ups << " up, " << c.downs << " down");
        PlayerMachine m(40, 3);
        for (int i = 0; i < c.ups; ++i) m.host.key_after(300ms, keys::up);
        for (int i = 0; i < c.downs; ++i) m.host.key_after(300ms, keys::down);
        // Leaves another 300 ms after the last key, so that its handler and beep are included.
        m.host.set_time_limit((c.ups + c.downs + 1) * 300ms);
        EXPECT_FALSE(m.play());
        EXPECT_TRUE(m.host.script_done());
        EXPECT_EQ(m.program.state().playback.frame_delay, c.frame_delay);
        // The one added is the beep at the start of playback.
        EXPECT_EQ(m.beeps(), 1 + c.limit_beeps);
    }
}

TEST(PlayerPlayback, SpeedUp_DuringADelayAppliesFromTheNextPage) {
    PlayerMachine m(40, 3);
    m.host.keep_frames(true);
    // Falls in the delay that runs from 512 to 1024 ms. From there on pages come 256 ms apart, at
    // 1280 and 1536 ms.
    m.host.key_after(600ms, keys::up);
    m.host.set_time_limit(1600ms);
    EXPECT_FALSE(m.play());
    const auto changes = m.page_changes();
    ASSERT_GE(changes.size(), 5U);
    EXPECT_EQ(changes[1].second, 512ms);
    EXPECT_EQ(changes[2].second, 1024ms);  // the delay under way when Up came kept its 512
    EXPECT_EQ(changes[3].second, 1280ms);
    EXPECT_EQ(changes[4].second, 1536ms);
}

// ---- Step method and method switches

struct StepCase {
    int last_page;
    std::vector<KeyEvent> keys;
    std::vector<int> pages;  // on view after each key
};

TEST(PlayerStep, StepForwardBackward_MovesOnePageAndWrapsAround) {
    // The step method begins on page 1, which playback shows first, so a single Up leads to page
    // 2. With one screen or none the player stays on page 0 whatever is pressed.
    const StepCase cases[] = {
        {3, {keys::up, keys::up, keys::up, keys::down, keys::down}, {2, 3, 0, 3, 2}},
        {3, {keys::down, keys::down, keys::up}, {0, 3, 0}},
        {7, {keys::up, keys::up, keys::up, keys::up, keys::up, keys::up, keys::up}, {2, 3, 4, 5, 6, 7, 0}},
        {0, {keys::up, keys::down, keys::down}, {0, 0, 0}},
        {-1, {keys::up, keys::down}, {0, 0}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.last_page);
        PlayerMachine m(40, c.last_page);
        std::vector<int> seen;
        m.host.key_after(10ms, keys::function(2));
        for (const KeyEvent& key : c.keys) {
            m.host.key(key);
            // Queued after each key, so it notes the page which that key led to; the final state
            // alone would not show a wrong step in between.
            m.host.then([&] { seen.push_back(m.console.display().visual_page()); });
        }
        // There is no time limit here: in the step method the run ends when the script is used up
        // and the player is waiting for a key.
        EXPECT_FALSE(m.play());
        EXPECT_EQ(seen, c.pages);
        EXPECT_EQ(m.program.state().visual_page, c.pages.back());
        EXPECT_EQ(m.program.state().playback.frame_delay, 512);
        EXPECT_EQ(m.program.state().playback.animation_mode, 'S');
    }
}

// The number of polling points between Fn-F2 and Up; 0 makes both arrive at the same one.
struct ToggleOrderCase {
    std::uint64_t up_after_f2_polls;
    int frame_delay;
    int page;
};

TEST(PlayerStep, ToggleMode_UpPressedWithFnF2StillChangesTheSpeed) {
    const ToggleOrderCase cases[] = {
        {0, 256, 1},   // both waiting at one polling point: Up runs at toggle_mode's first step
        {10, 512, 2},  // Up after the switch steps the page at once
    };
    for (const ToggleOrderCase& c : cases) {
        SCOPED_TRACE(c.up_after_f2_polls);
        PlayerMachine m(40, 3);
        // Keys are placed by polling point and not by time, because the two cases differ only in
        // whether Up is taken before or after the keys are bound anew.
        m.host.key_at_poll(40, keys::function(2));
        m.host.key_at_poll(40 + c.up_after_f2_polls, keys::up);
        EXPECT_FALSE(m.play());
        EXPECT_TRUE(m.host.script_done());
        EXPECT_EQ(m.program.state().playback.frame_delay, c.frame_delay);
        EXPECT_EQ(m.program.state().visual_page, c.page);
        EXPECT_EQ(m.program.state().playback.animation_mode, 'S');
        EXPECT_EQ(m.handler_of(11), "step_forward");
        EXPECT_EQ(m.handler_of(14), "step_backward");
    }
}

TEST(PlayerStep, ToggleMode_UpDuringItsBeepIsHandledBeforeTheRebinding) {
    PlayerMachine m(40, 3);
    // The start beep still sounds when Fn-F2 comes, so toggle_mode's beep waits for it; Up arrives
    // meanwhile and is taken at the polling point before the switch.
    m.host.key_after(10ms, keys::function(2));
    m.host.key_after(90ms, keys::up);
    EXPECT_FALSE(m.play());
    EXPECT_TRUE(m.host.script_done());
    // Up still had its speed meaning: the delay was halved from 512 and the page did not move.
    EXPECT_EQ(m.program.state().playback.frame_delay, 256);
    EXPECT_EQ(m.program.state().visual_page, 1);
    EXPECT_EQ(m.program.state().playback.animation_mode, 'S');
}

TEST(PlayerStep, StepWait_UntrappedKeyInTheBufferNeitherAnswersNorStopsTheWait) {
    PlayerMachine m(40, 3);
    m.host.key_after(10ms, keys::function(2));
    m.host.key_after(600ms, keys::character('x'));
    m.host.key_after(300ms, keys::up);
    // Should not be reached; it ends the run if the wait keeps sleeping, which the clock check
    // below would then report.
    m.host.set_time_limit(1500ms);
    EXPECT_FALSE(m.play());
    EXPECT_TRUE(m.host.script_done());
    EXPECT_EQ(m.program.state().visual_page, 2);
    EXPECT_LT(m.clock.now(), 1500ms);  // it ended blocked in a wait for a trapped key, not sleeping
    // The untrapped key is still in the buffer, so the wait did not consume it.
    EXPECT_EQ(m.console.read_key(), "x");
}

TEST(PlayerStep, ToggleMode_AutoAgainAdvancesWithoutDelayAndKeepsTheSpeed) {
    PlayerMachine m(40, 3);
    m.host.keep_frames(true);
    m.host.key_after(10ms, keys::down);  // 1024 iterations
    m.host.key_after(10ms, keys::function(2));
    // Set by the callback just before the second Fn-F2, so that page 2 can be shown to appear at
    // that very moment.
    Nanoseconds back_to_auto{0};
    m.host.then([&] { back_to_auto = m.clock.now(); });
    m.host.key(keys::function(2));
    m.host.set_time_limit(4s);
    EXPECT_FALSE(m.play());
    // Page 1 stood in the step method; auto goes on at once from page 2, 1024 iterations a page.
    const auto changes = m.page_changes();
    ASSERT_GE(changes.size(), 3U);
    EXPECT_EQ(changes[1].first, 2);
    EXPECT_EQ(changes[1].second, back_to_auto);
    // The delay set by Down before the switch is still in force, double the starting 512.
    EXPECT_EQ(changes[2].second - changes[1].second, 1024ms);
    EXPECT_EQ(m.program.state().playback.frame_delay, 1024);
    EXPECT_EQ(m.handler_of(11), "speed_up");
    EXPECT_EQ(m.handler_of(14), "slow_down");
}

TEST(PlayerStep, ToggleMode_SecondFnF2AtTheTopOfThePassMovesOnePageAndStands) {
    PlayerMachine m(40, 3);
    m.host.key_after(10ms, keys::function(2));
    Nanoseconds switched_back{0};
    // The polling points after the step wait wakes: its own, toggle_mode's first step, then the top
    // of the next pass of the loop, where the second press is handled.
    m.host.then([&] {
        switched_back = m.clock.now();
        // The polling point is counted from the moment the callback runs, since the number reached
        // by then depends on everything before it.
        m.host.key_at_poll(m.console.polls() + 3, keys::function(2));
    });
    m.host.key(keys::function(2));
    EXPECT_FALSE(m.play());
    EXPECT_TRUE(m.host.script_done());
    EXPECT_EQ(m.program.state().visual_page, 2);
    EXPECT_EQ(m.program.state().playback.animation_mode, 'S');
    EXPECT_GE(m.clock.now() - switched_back, 512ms);  // that page's delay ran in full
    // One beep at the start of playback and one for each of the three presses of Fn-F2.
    EXPECT_EQ(m.beeps(), 4);
}

// ---- Help overlay

// The help page at 40 columns; at 80 columns every row stands 20 columns further right.
// clang-format off
const char* const help_rows_40[] = {
    "      \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "      \xBA                           \xBA",
    "      \xBA         Flipreel          \xBA",
    "      \xBA        Help Screen        \xBA",
    "      \xBA                           \xBA",
    "      \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
    "",
    "",
    "",
    "Fn-F1   Displays this help screen",
    "",
    "Fn-F2   Switch to auto or step method",
    "",
    "Fn-F9   Quit and return to Main Menu",
    "",
    "  \x18     Speeds auto method animation",
    "        Goes forward in step method",
    "",
    "  \x19     Slows auto method animation",
    "        Goes backward in step method",
    "",
    "",
    "",
    "",
    "           Press \x11\xC4\xD9 to continue",
};
// clang-format on
static_assert(std::size(help_rows_40) == 25);

// Rows 1 to 24 whole; row 25 only as far as its text goes (clear_page leaves no blanks there).
void expect_help_page(const PlayerMachine& m, int page, int width) {
    const std::size_t shift = width == 80 ? 20 : 0;
    for (int row = 1; row <= 24; ++row) {
        std::string expected = std::string(shift, ' ') + help_rows_40[row - 1];
        // Padded with blanks to the full width, so leftover pattern or text anywhere in the row
        // makes the comparison fail.
        expected.resize(static_cast<std::size_t>(width), ' ');
        EXPECT_EQ(m.page_row(page, row), expected) << "row " << row;
    }
    const std::string last = help_rows_40[24];
    EXPECT_EQ(m.page_row(page, 25).substr(shift, last.size()), last);
}

// help_page is the page after the one on view, with page 0 after the last.
struct HelpCase {
    int width;
    int visual_page;
    int help_page;
};

TEST(PlayerHelp, ShowHelp_DrawsTheHelpNextPageAndRestoresItByteForByte) {
    const HelpCase cases[] = {{40, 7, 0}, {40, 2, 3}, {80, 3, 0}, {80, 1, 2}};
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " columns, page " << c.visual_page);
        // The memory holds eight pages of 2048 bytes at 40 columns or four of 4096 at 80, so the
        // last page is 7 or 3.
        PlayerMachine m(c.width, c.width == 80 ? 3 : 7);
        m.set_visual_page(c.visual_page);
        // The console is set to the page that the program state names, as it would be during
        // playback.
        m.console.select_pages(c.visual_page, c.visual_page);
        // An unusual cursor position, so that a cursor not put back after the help is noticed.
        m.console.locate(12, 5);
        const std::vector<std::uint8_t> before = m.display_bytes();
        m.console.press(keys::enter);  // typed ahead: must not close the help
        // Shows that the callback ran; without it the checks inside could be skipped and the test
        // would still pass.
        bool shown = false;
        m.host.then([&] {
            shown = true;
            EXPECT_EQ(m.console.display().visual_page(), c.help_page);
            expect_help_page(m, c.help_page, c.width);
            const int shift = c.width == 80 ? 20 : 0;
            const Display& d = m.console.display();
            // The frame, the key names and the prompt use the title colour, and the descriptions
            // the text colour. Column 9 of row 10 is where the first description begins.
            EXPECT_EQ(d.cell_attribute(c.help_page, 1, 7 + shift), 0x1E);
            EXPECT_EQ(d.cell_attribute(c.help_page, 10, 1 + shift), 0x1E);
            EXPECT_EQ(d.cell_attribute(c.help_page, 10, 9 + shift), 0x1F);
            EXPECT_EQ(d.cell_attribute(c.help_page, 25, 18 + shift), 0x1E);
            // A cell without text at the right edge, which shows that the background colour fills
            // the page.
            EXPECT_EQ(d.cell_attribute(c.help_page, 8, c.width), 0x1E);
            EXPECT_EQ(d.view().border_colour, 1);
            EXPECT_FALSE(d.cursor_visible());
            // Fn-F9 stays trapped so that the program can be left from the help, while Fn-F1 is
            // off and reads as an ordinary key.
            EXPECT_TRUE(m.console.keyboard().trap(9).on);
            EXPECT_FALSE(m.console.keyboard().trap(1).on);
        });
        m.host.key(keys::enter);
        EXPECT_FALSE(m.run_routine(m.routine(&Program::show_help, "show_help")));
        EXPECT_TRUE(shown);
        // Compared inside EXPECT_TRUE so that a failure does not print two copies of the whole
        // display memory.
        EXPECT_TRUE(m.display_bytes() == before);
        EXPECT_EQ(m.program.state().help_page, c.help_page);
        EXPECT_EQ(m.console.display().visual_page(), c.visual_page);
        EXPECT_EQ(m.console.cursor_row(), 12);
        EXPECT_EQ(m.console.cursor_column(), 5);
        EXPECT_FALSE(m.console.display().cursor_visible());
        EXPECT_EQ(m.console.display().view().border_colour, 0);
        EXPECT_EQ(m.console.display().attribute(), 0x0F);
        EXPECT_TRUE(m.player_traps_on());
        EXPECT_EQ(m.handler_of(9), "confirm_quit");
        EXPECT_EQ(m.beeps(), 2);
    }
}

TEST(PlayerHelp, ShowHelp_PlayerKeysOnTheHelpPageGetTheErrorTone) {
    PlayerMachine m(40, 3);
    // Five keys, none of which closes the help: the four that have a meaning in the player and one
    // that has none.
    m.host.key(keys::function(1)).key(keys::function(2)).key(keys::up).key(keys::down).key('x');
    // The help is still up on page 1 after the wrong keys, since the animation stood on page 0.
    m.host.then([&] { EXPECT_EQ(m.console.display().visual_page(), 1); });
    m.host.key(keys::enter);
    EXPECT_FALSE(m.run_routine(m.routine(&Program::show_help, "show_help")));
    EXPECT_EQ(m.error_tones(), 5);
    EXPECT_EQ(m.console.display().visual_page(), 0);
}

TEST(PlayerHelp, ShowHelp_FnF1DuringPlaybackLeavesTheAnimationWhereItWas) {
    PlayerMachine m(40, 3);
    m.host.key_after(10ms, keys::function(2));
    m.host.key(keys::up);  // page 2
    m.host.key(keys::function(1));
    m.host.then([&] { EXPECT_EQ(m.console.display().visual_page(), 3); });
    m.host.key(keys::enter);
    // Steps on from page 2, where the animation stood when the help was opened, to page 3.
    m.host.key(keys::up);
    EXPECT_FALSE(m.play());
    EXPECT_EQ(m.program.state().visual_page, 3);
    EXPECT_EQ(m.program.state().playback.animation_mode, 'S');
    // The help must bring back the keys of the current method; the speed handlers would be wrong
    // here.
    EXPECT_EQ(m.handler_of(11), "step_forward");
    // The help was drawn on page 3, so this page had to be saved and restored.
    EXPECT_TRUE(m.page_bytes(3) == m.original_page_bytes(3));
}

// work_page is where the menu comes up. In these cases it is page 1, or page 2 when the help
// itself stands on page 1.
struct HelpQuitCase {
    int width;
    int visual_page;
    int work_page;
};

TEST(PlayerHelp, QuitFromHelp_FnF9ShowsTheMenuAtFortyColumns) {
    const HelpQuitCase cases[] = {{40, 0, 2}, {40, 7, 1}, {80, 0, 2}, {80, 3, 1}};
    for (const HelpQuitCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " columns, page " << c.visual_page);
        PlayerMachine m(c.width, c.width == 80 ? 3 : 7);
        m.set_visual_page(c.visual_page);
        m.console.select_pages(c.visual_page, c.visual_page);
        m.host.key(keys::function(9));
        EXPECT_FALSE(m.run_routine(m.routine(&Program::show_help, "show_help")));
        EXPECT_TRUE(m.at_main_menu());
        EXPECT_EQ(m.program.state().screen_width, 40);
        EXPECT_EQ(m.console.display().width(), 40);
        // The register takes its value from the first parameter byte, so the display position was
        // set again for 40 columns.
        EXPECT_EQ(m.console.display().crt_register(2), parameter_position_40);
        EXPECT_EQ(m.program.state().work_page, c.work_page);
        EXPECT_EQ(m.console.display().visual_page(), c.work_page);
        // Trap 9 is left out because the menu uses it for its own handler.
        for (const int trap : {1, 2, 11, 14}) EXPECT_FALSE(m.console.keyboard().trap(trap).on);
        EXPECT_EQ(m.beeps(), 2);  // the help's first beep and the menu's
    }
}

TEST(PlayerHelp, QuitFromHelp_FnF9AfterEnterLeavesOnceThePageIsRestored) {
    PlayerMachine m(40, 3);
    // Page 1 is the one the help borrows here, as the animation stands on page 0.
    const std::vector<std::uint8_t> help_page_before = m.page_bytes(1);
    // After Enter: wait_key's polling point, then the one at the start of enable_keys.
    m.host.then([&] { m.host.key_at_poll(m.console.polls() + 2, keys::function(9)); });
    m.host.key(keys::enter);
    EXPECT_FALSE(m.run_routine(m.routine(&Program::show_help, "show_help")));
    EXPECT_TRUE(m.host.script_done());
    EXPECT_TRUE(m.at_main_menu());
    EXPECT_EQ(m.program.state().work_page, 2);
    EXPECT_TRUE(m.page_bytes(1) == help_page_before);
    // The first beep of the help and the menu's. A help closed in full beeps twice by itself, so
    // the quit is taken before its second beep.
    EXPECT_EQ(m.beeps(), 2);
}

// ---- Quit question

struct QuestionCase {
    // question_column is where the question starts and blank_from the first of the 26 columns
    // wiped after a No. At 80 columns both are 20 further right.
    int width;
    char answer;
    int question_column;
    int blank_from;
};

TEST(PlayerQuit, ConfirmQuit_NoWipesTheQuestionAndTurnsTheKeysBackOn) {
    const QuestionCase cases[] = {{40, 'n', 11, 7}, {40, 'N', 11, 7}, {80, 'n', 31, 27}, {80, 'N', 31, 27}};
    for (const QuestionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " columns, " << c.answer);
        PlayerMachine m(c.width, 3);
        m.set_visual_page(2);
        // The second number is the page on view. The two differ, so a question written to the
        // other page would not be found.
        m.console.select_pages(0, 2);
        // Typed during the animation: dropped before the question is asked.
        for (const char ch : {'y', 'Y', 'n'}) m.console.press(keys::character(ch));
        m.host.then([&] {
            EXPECT_EQ(m.visible_text(25, c.question_column, 19), "Are you sure (Y/N)?");
            EXPECT_EQ(m.visible_attribute(25, c.question_column), 0x0F);
            EXPECT_TRUE(m.player_traps_off());
        });
        // None of the five is an answer, so each gives an error tone. Fn-F9, Fn-F1 and Up arrive
        // as plain keys because their traps are off.
        m.host.key(keys::function(9)).key(keys::function(1)).key(keys::up).key('x').key(keys::enter);
        m.host.key(c.answer);
        EXPECT_FALSE(m.run_routine(m.routine(&Program::confirm_quit, "confirm_quit")));
        EXPECT_TRUE(m.host.script_done());
        EXPECT_EQ(m.error_tones(), 5);
        const Display& d = m.console.display();
        // At 40 columns this covers columns 7 to 32, wider than the question, which takes 11 to
        // 29. The cells on either side, 6 and 33, must keep their old characters.
        for (int column = c.blank_from; column < c.blank_from + 26; ++column) {
            EXPECT_EQ(d.cell_char(2, 25, column), ' ') << column;
            EXPECT_EQ(d.cell_attribute(2, 25, column), 0x0F) << column;
        }
        EXPECT_EQ(d.cell_char(2, 25, c.blank_from - 1), m.original_char(2, 25, c.blank_from - 1));
        EXPECT_EQ(d.cell_char(2, 25, c.blank_from + 26), m.original_char(2, 25, c.blank_from + 26));
        EXPECT_EQ(d.visual_page(), 2);
        EXPECT_TRUE(m.player_traps_on());
        EXPECT_EQ(m.beeps(), 2);
    }
}

struct YesCase {
    int width;
    char answer;
    int visual_page;
    int work_page;
};

TEST(PlayerQuit, ConfirmQuit_YesShowsTheMenuAtFortyColumns) {
    const YesCase cases[] = {{40, 'y', 1, 2}, {40, 'Y', 3, 1}, {80, 'y', 2, 1}, {80, 'Y', 1, 2}};
    for (const YesCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " columns, " << c.answer);
        PlayerMachine m(c.width, 3);
        m.set_visual_page(c.visual_page);
        // Typed ahead: if it were taken as the answer, the player would go on and the menu would
        // not appear.
        m.console.press(keys::character('n'));
        m.host.key(c.answer);
        EXPECT_FALSE(m.run_routine(m.routine(&Program::confirm_quit, "confirm_quit")));
        EXPECT_TRUE(m.at_main_menu());
        EXPECT_EQ(m.program.state().screen_width, 40);
        EXPECT_EQ(m.console.display().width(), 40);
        EXPECT_EQ(m.console.display().crt_register(2), parameter_position_40);
        EXPECT_EQ(m.program.state().work_page, c.work_page);
        for (const int trap : {1, 2, 11, 14}) EXPECT_FALSE(m.console.keyboard().trap(trap).on);
    }
}

TEST(PlayerQuit, ConfirmQuit_DuringLoadingLeavesTheStartOfTheNotice) {
    PlayerMachine m(40, 0);
    m.console.select_pages(0, 0);
    m.console.locate(25, 1);
    m.console.print_text("Loading screens ...");
    m.host.key('n');
    EXPECT_FALSE(m.run_routine(m.routine(&Program::confirm_quit, "confirm_quit")));
    // The wipe starts at column 7, so the six letters before it stay, 26 blanks follow, and column
    // 33 still holds its pattern.
    EXPECT_EQ(m.page_row(0, 25).substr(0, 33),
              "Loadin" + std::string(26, ' ') + static_cast<char>(m.original_char(0, 25, 33)));
}

TEST(PlayerQuit, ConfirmQuit_NoDuringPlaybackGoesOnWithPageAndMethod) {
    PlayerMachine m(40, 3);
    m.host.key_after(10ms, keys::function(2));
    m.host.key(keys::function(9));
    m.host.then([&] {
        EXPECT_EQ(m.visible_text(25, 11, 19), "Are you sure (Y/N)?");
        EXPECT_EQ(m.console.display().visual_page(), 1);
    });
    m.host.key('n');
    // Moves from page 1 to page 2, which shows that the step method goes on from where the
    // question interrupted it.
    m.host.key(keys::up);
    EXPECT_FALSE(m.play());
    EXPECT_TRUE(m.host.script_done());
    EXPECT_EQ(m.program.state().visual_page, 2);
    EXPECT_EQ(m.program.state().playback.animation_mode, 'S');
    // Columns 7 to 32 of page 1, where the question stood; the blanks stay on that page after the
    // step to page 2.
    EXPECT_EQ(m.page_row(1, 25).substr(6, 26), std::string(26, ' '));
}

TEST(PlayerQuit, QuitFromEntry_ShowsTheMenuOnAnotherPage) {
    // The menu must take a page other than the one on view, so both directions are tried.
    for (const auto& [visual, work] : {std::pair{1, 2}, std::pair{2, 1}}) {
        SCOPED_TRACE(visual);
        PlayerMachine m(40, -1);
        m.set_visual_page(visual);
        m.console.select_pages(visual, visual);
        m.console.enable_key_trap(9);
        EXPECT_FALSE(m.run_routine(m.routine(&Program::quit_from_entry, "quit_from_entry")));
        EXPECT_TRUE(m.at_main_menu());
        EXPECT_EQ(m.program.state().work_page, work);
        EXPECT_EQ(m.console.display().visual_page(), work);
    }
}

// ---- Player key set

TEST(PlayerKeys, DisableKeys_PendingPressRunsFirstThenKeysReachTheBuffer) {
    PlayerMachine m(40, 3);
    int toggles = 0;
    // A counting handler stands in for toggle_mode, so the test can tell a trapped press from one
    // that went to the buffer.
    m.console.set_key_trap(2, Routine{"probe", [&] {
                                          auto frame = m.console.enter_routine();
                                          ++toggles;
                                      }});
    m.console.enable_key_trap(2);
    m.console.enable_key_trap(11);
    // Pressed while the trap is on but not yet handled; it must run its handler before
    // disable_keys turns the trap off.
    m.console.press(keys::function(2));
    EXPECT_FALSE(m.run_routine(m.routine(&Program::disable_keys, "disable_keys")));
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(m.player_traps_off());

    // The traps are off now, so these presses wait in the buffer in the order they were made.
    m.console.press(keys::function(1));
    m.console.press(keys::up);
    m.console.press(keys::function(2));
    // A function or arrow key reads as a zero byte followed by its scan code: 59 for F1, 72 for Up
    // and 60 for F2.
    EXPECT_EQ(m.console.read_key(), std::string({'\0', 59}));
    EXPECT_EQ(m.console.read_key(), std::string({'\0', 72}));
    EXPECT_FALSE(m.run_routine(m.routine(&Program::enable_keys, "enable_keys")));
    EXPECT_TRUE(m.player_traps_on());
    // Gives a press wrongly kept for the trap the chance to run, which would raise the count.
    m.console.poll();
    EXPECT_EQ(toggles, 1);  // the press made while the traps were off went to the buffer
    EXPECT_EQ(m.console.read_key(), std::string({'\0', 60}));
}

}  // namespace
}  // namespace flipreel
