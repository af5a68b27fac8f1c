// The pointer through the console's port: the mouse driver's queue and state, the waits it ends, and
// a program that never asks for it (the player) seeing nothing of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "frame/program.hpp"
#include "host/headless/headless_host.hpp"
#include "program_fixture.hpp"

namespace flipreel {
namespace {

using Kind = PointerEvent::Kind;

struct Machine {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
};

TEST(Pointer, EventsOnlyWhileOnAndTheWaitEndsForOne) {
    Machine m;
    // Off: the pointer's events are lost and the wait goes on to the key.
    m.host.pointer(pointing::press(3, 4)).key('x');
    m.console.wait_for_input();
    EXPECT_FALSE(m.console.read_pointer_event());
    EXPECT_EQ(m.console.read_key(), "x");
    EXPECT_EQ(m.host.pointer_switches(), 0);

    m.console.set_pointer_on(true);
    EXPECT_TRUE(m.host.pointer_reports_on());
    m.host.pointer(pointing::press(3, 4, PointerButton::right)).pointer(pointing::move(5, 6, PointerButton::right));
    m.console.wait_for_input();  // ends on the press, the key ring still empty
    EXPECT_TRUE(m.console.keyboard().ring_empty());
    EXPECT_EQ(m.console.read_pointer_event(), pointing::press(3, 4, PointerButton::right));
    EXPECT_TRUE(m.console.mouse().state().down(PointerButton::right));
    EXPECT_FALSE(m.console.read_pointer_event());
    m.console.wait_for_input();
    EXPECT_EQ(m.console.read_pointer_event(), pointing::move(5, 6, PointerButton::right));
    EXPECT_EQ(m.console.mouse().state().row, 5);
    EXPECT_EQ(m.console.mouse().state().column, 6);

    // Off again: the state is forgotten.
    m.console.set_pointer_on(false);
    EXPECT_FALSE(m.host.pointer_reports_on());
    EXPECT_FALSE(m.console.read_pointer_event());
    EXPECT_FALSE(m.console.mouse().state().down(PointerButton::right));
}

TEST(Pointer, AFullQueueLosesMovesNeverAPressOrARelease) {
    Mouse mouse;
    mouse.set_on(true);
    mouse.report(pointing::press(1, 1));
    for (int i = 0; i < static_cast<int>(Mouse::queue_limit) + 10; ++i) mouse.report(pointing::move(2, 1 + i % 40));
    mouse.report(pointing::release(2, 9));
    mouse.report(pointing::wheel(true));
    std::vector<PointerEvent> read;
    while (const auto event = mouse.read_event()) read.push_back(*event);
    ASSERT_EQ(read.size(), Mouse::queue_limit);
    EXPECT_EQ(read.front(), pointing::press(1, 1));
    EXPECT_EQ(read[read.size() - 2], pointing::release(2, 9));
    EXPECT_EQ(read.back(), pointing::wheel(true));
    EXPECT_FALSE(mouse.state().down(PointerButton::left));
}

TEST(Pointer, TheEndOfTheProgramTurnsReportsOff) {
    Machine m;
    m.console.set_pointer_on(true);
    EXPECT_THROW(m.console.end_program(), ProgramEnd);
    EXPECT_FALSE(m.host.pointer_reports_on());
    EXPECT_FALSE(m.console.mouse().on());
}

// The player never asks for the pointer: clicks and wheel turns scripted among its keys change
// nothing it shows, or when.
TEST(Pointer, ThePlayerNeverAsksAndPlaysTheSameWithAPointerAbout) {
    const auto play = [](bool pointing_about) {
        program_testing::ProgramMachine m;
        for (const char n : {'1', '2'})
            m.drive_a.write_screen(std::string("ANIM.S4") + n, 40, static_cast<std::uint8_t>('A' + (n - '1')));
        m.host.keep_frames(true);
        const auto point = [&] {
            if (pointing_about) m.host.pointer(pointing::press(2, 2)).pointer(pointing::wheel(false));
        };
        point();
        m.host.key('4');
        point();
        m.host.type("anim\r");
        point();
        m.host.key('\r').set_time_limit(std::chrono::seconds(3));
        EXPECT_FALSE(program_testing::run_until_stopped(m.console, m.program.entry()));
        EXPECT_EQ(m.host.pointer_switches(), 0);
        std::vector<std::pair<Nanoseconds, std::vector<std::uint8_t>>> seen;
        for (const HeadlessHost::Frame& frame : m.host.frames()) seen.emplace_back(frame.time, frame.cells);
        return seen;
    };
    const auto plain = play(false);
    ASSERT_GT(plain.size(), 10U);
    EXPECT_TRUE(plain == play(true));
}

}  // namespace
}  // namespace flipreel
