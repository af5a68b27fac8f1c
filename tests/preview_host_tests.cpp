// The editor's preview in the player: the set playing from the first picture on, the player's own
// keys, and Esc or the way back to the menu ending the run with status 0.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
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
    PreviewHost preview;
    Console console{preview, clock, host_media()};
    Program program{console};
    TempDrive drive_a;

    // speed: the delay to take the player to (0: its start delay).
    explicit PreviewMachine(int speed = 0)
        : preview(host, way_to("ANIM"), speed != 0 ? speed_keys(speed) : std::deque<KeyEvent>{}) {
        const std::array<std::uint8_t, 7> area{45, 1, 28, 0, 0, 90, 0};
        console.set_parameter_area(area);
        console.set_drive('A', drive_a.path());
        preview.watch(console, program);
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

TEST(Preview, AnEscBeforeTheSetPlaysEndsItToo) {
    PreviewMachine m;
    m.host.key_at_poll(3, keys::escape);  // on the way to the set, still being typed
    m.host.set_time_limit(3s);
    const std::optional<ProgramEnd> end = run_until_stopped(m.console, m.program.entry());
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_status, 0);
    EXPECT_EQ(m.pictures(), "");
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

TEST(Preview, TheSpeedKeysTakeTheStartDelayToEachOfThePlayers) {
    struct Case {
        int delay;
        std::size_t ups;
        std::size_t downs;
    };
    // 16 and 8192 lie beyond the ends: the keys stop at the fastest and the slowest.
    const Case cases[] = {{16, 4, 0},  {32, 4, 0},   {64, 3, 0},   {128, 2, 0},  {256, 1, 0},
                          {512, 0, 0}, {1024, 0, 1}, {2048, 0, 2}, {4096, 0, 3}, {8192, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        const std::deque<KeyEvent> keys = speed_keys(c.delay);
        ASSERT_EQ(keys.size(), c.ups + c.downs);
        for (const KeyEvent& key : keys) {
            EXPECT_EQ(key.char_code, 0);
            EXPECT_EQ(key.scan_code, c.ups > 0 ? scan_code::up : scan_code::down);
        }
    }
}

// The pages after the first flip, when the speed keys have been handled, come every `delay`.
void expect_flips_every(const std::vector<Nanoseconds>& times, Nanoseconds delay) {
    ASSERT_GE(times.size(), 6U);
    for (std::size_t i = 3; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], delay - 1ms) << i;
        EXPECT_LE(times[i] - times[i - 1], delay + 1ms) << i;
    }
}

TEST(Preview, ASpeedGivenIsReachedByThePlayersOwnKeysOncePlaying) {
    for (const int speed : {128, 32}) {
        SCOPED_TRACE(speed);
        PreviewMachine m(speed);
        m.host.key_after(2500ms, keys::escape);
        const std::optional<ProgramEnd> end = run_until_stopped(m.console, m.program.entry());
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exit_status, 0);
        // The first page after the start stands the start delay: its limit was taken before the
        // keys came. From then on the set plays in order at the speed given.
        std::vector<Nanoseconds> times;
        const std::string shown = m.pictures(&times);
        EXPECT_EQ(shown.substr(0, 6), "ABCABC");
        EXPECT_GE(times[2] - times[1], 511ms);
        expect_flips_every(times, std::chrono::milliseconds(speed));
        EXPECT_EQ(m.program.state().playback.frame_delay, speed);
    }
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Preview, TheSpeedInEffectAtEscIsReportedWhole) {
    // Taken to 128, then Down twice by hand: 512 at the end.
    PreviewMachine m(128);
    m.host.key_after(1500ms, keys::down).key_after(300ms, keys::down).key_after(1500ms, keys::escape);
    ASSERT_TRUE(run_until_stopped(m.console, m.program.entry()).has_value());
    const drive_testing::TempFolder report_folder;
    const std::filesystem::path report = report_folder / "speed";
    ASSERT_TRUE(report_speed(m.program, report));
    EXPECT_EQ(file_text(report), "512\n");
    // Written again over the old one, and nothing else is left in the folder.
    ProgramState slower = m.program.state();
    slower.playback.frame_delay = 1024;
    m.program.resume_with(slower);
    ASSERT_TRUE(report_speed(m.program, report));
    EXPECT_EQ(file_text(report), "1024\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(report_folder.path()), {}), 1);
    // Where it cannot be written, nothing is.
    EXPECT_FALSE(report_speed(m.program, report_folder / "missing" / "speed"));
}

TEST(Preview, ARunThatNeverPlaysReportsNoSpeed) {
    PreviewMachine m(128);
    for (const char screen : {'1', '2', '3'}) std::filesystem::remove(m.drive_a / (std::string("ANIM.S4") + screen));
    m.host.set_time_limit(3s);
    run_until_stopped(m.console, m.program.entry());
    const drive_testing::TempFolder report_folder;
    EXPECT_FALSE(report_speed(m.program, report_folder / "speed"));
    EXPECT_TRUE(std::filesystem::is_empty(report_folder.path()));
}

}  // namespace
}  // namespace flipreel
