// The editor's preview in the player: the set playing from the first picture on, the player's own
// keys, and Esc or the way back to the menu ending the run with status 0.

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "frame/preview_host.hpp"
#include "frame/type_ahead.hpp"
#include "program_fixture.hpp"

namespace flipreel {
namespace {

using namespace std::chrono_literals;
using program_testing::run_until_stopped;
using program_testing::TempDrive;

struct PreviewMachine {
    VirtualClock clock;
    HeadlessHost host{clock};
    PreviewHost preview{host, way_to("ANIM")};
    Console console{preview, clock, host_media()};
    Program program{console};
    TempDrive drive_a;

    PreviewMachine() {
        const std::array<std::uint8_t, 7> area{45, 1, 28, 0, 0, 90, 0};
        console.set_parameter_area(area);
        console.set_drive('A', drive_a.path());
        preview.watch(console);
        for (const char screen : {'1', '2', '3'})
            drive_a.write_screen(std::string("ANIM.S4") + screen, 40, static_cast<std::uint8_t>('A' + screen - '1'));
        host.keep_frames(true);
    }
    static std::deque<KeyEvent> way_to(std::string_view name) {
        std::deque<KeyEvent> keys = keys_to_play(name, StartScreen::main_menu);
        keys.push_back(keys::enter);
        return keys;
    }
    // The first character of each picture shown, in order, once for each change, and when it came.
    [[nodiscard]] std::string pictures(std::vector<Nanoseconds>* times = nullptr) const {
        std::string shown;
        for (const HeadlessHost::Frame& frame : host.frames()) {
            const char first = static_cast<char>(frame.cells.at(0));
            if (!shown.empty() && shown.back() == first) continue;
            shown += first;
            if (times != nullptr) times->push_back(frame.time);
        }
        return shown;
    }
};

TEST(Preview, ShowsOnlyTheSetPlayingAndEscEndsItWithStatusZero) {
    PreviewMachine m;
    m.host.key_after(2200ms, keys::escape);
    const std::optional<ProgramEnd> end = run_until_stopped(m.console, m.program.entry());
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_status, 0);
    EXPECT_TRUE(m.host.script_done());
    // No menu, entry or help page was shown: the screens in the player's order from the first
    // picture on (the first during the start's beep), then one page every 512 ms.
    std::vector<Nanoseconds> times;
    EXPECT_EQ(m.pictures(&times), "ABCA");
    for (std::size_t i = 2; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 511ms);
        EXPECT_LE(times[i] - times[i - 1], 513ms);
    }
}

TEST(Preview, TheQuitQuestionIsThePlayersAndItsWayToTheMenuEndsThePreview) {
    struct Case {
        const char* answer;
        bool ends;
    };
    for (const Case c : {Case{"y", true}, Case{"n", false}}) {
        SCOPED_TRACE(c.answer);
        PreviewMachine m;
        m.host.key_after(1000ms, keys::function(9)).key(c.answer[0]);
        m.host.set_time_limit(3s);
        const std::optional<ProgramEnd> end = run_until_stopped(m.console, m.program.entry());
        EXPECT_EQ(end.has_value(), c.ends);
        if (end) {
            EXPECT_EQ(end->exit_status, 0);
        }
        // Every picture is a page of the set (the question stands on its last row): never the menu.
        const std::set<char> set_pages{'A', 'B', 'C'};
        for (const char first : m.pictures()) EXPECT_TRUE(set_pages.count(first) == 1) << m.pictures();
        // After "n" the set plays on.
        if (!c.ends) {
            EXPECT_GE(m.pictures().size(), 4U);
        }
    }
}

}  // namespace
}  // namespace flipreel
