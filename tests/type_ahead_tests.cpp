// Keys typed into the machine by the front-end before the user's own (--play).

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "frame/program.hpp"
#include "frame/type_ahead.hpp"
#include "host/headless/headless_host.hpp"
#include "program_fixture.hpp"

namespace flipreel {
namespace {

std::string characters_of(const std::deque<KeyEvent>& keys) {
    std::string text;
    for (const KeyEvent& key : keys) text += static_cast<char>(key.char_code);
    return text;
}

TEST(TypeAhead, KeysToPlay_MenuChoiceNameAndEnter) {
    struct Case {
        const char* name;
        StartScreen start;
        std::string typed;  // character codes; empty: refused
    };
    const Case cases[] = {
        {"demo", StartScreen::main_menu, "4demo\r"},
        {"demo", StartScreen::set_entry, "demo\r"},
        {"B:Wide2", StartScreen::main_menu, "4B:Wide2\r"},
        {"d\xC3\xA9mo", StartScreen::main_menu, ""},  // no key types it
        {"de\tmo", StartScreen::main_menu, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(characters_of(keys_to_play(c.name, c.start)), c.typed) << c.name;
    }
    const std::deque<KeyEvent> keys = keys_to_play("aB", StartScreen::main_menu);
    ASSERT_EQ(keys.size(), 4U);
    EXPECT_EQ(keys[1], (KeyEvent{'a', 30}));
    EXPECT_EQ(keys[2], (KeyEvent{'B', 48}));
    EXPECT_EQ(keys[3], (KeyEvent{13, scan_code::enter}));
}

// The whole program behind a type-ahead host: the typed keys take it to the set's help page from
// either start screen, and the user's keys follow them.
TEST(TypeAhead, Play_OpensOnTheHelpPageOfTheSet) {
    for (const StartScreen start : {StartScreen::main_menu, StartScreen::set_entry}) {
        SCOPED_TRACE(start == StartScreen::main_menu ? "from the menu" : "from the set entry");
        VirtualClock clock;
        HeadlessHost user(clock);
        TypeAheadHost typing(user, keys_to_play("anim", start));
        Console console(typing, clock, host_media());
        Program program(console);
        program_testing::TempDrive drive;
        for (const char n : {'1', '2'})
            drive.write_screen(std::string("ANIM.S4") + n, 40, static_cast<std::uint8_t>('A' + (n - '1')));
        console.set_drive('A', drive.path());
        const std::array<std::uint8_t, 7> area{45, 0, 28, 0, 0, 90, std::uint8_t{start == StartScreen::set_entry}};
        console.set_parameter_area(area);

        bool help_shown = false;
        user.then([&] {
            help_shown = program_testing::visible_row_of(console.display(), 10).starts_with("Fn-F1   Displays");
            EXPECT_TRUE(typing.done());
        });
        user.key('\r').set_time_limit(std::chrono::seconds(5));  // the user's Enter starts the animation
        EXPECT_FALSE(program_testing::run_until_stopped(console, program.entry()));
        EXPECT_TRUE(help_shown);
        const std::string row = program_testing::visible_row_of(console.display(), 1);
        EXPECT_TRUE(row == std::string(40, 'A') || row == std::string(40, 'B')) << row;
    }
}

}  // namespace
}  // namespace flipreel
