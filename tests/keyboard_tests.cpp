// The keyboard ring, key traps, dispatch at polling points and the stack of return points.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "host/headless/headless_host.hpp"

namespace flipreel {
namespace {

// Exercises the console's key ring, key traps and return points with keys pressed by code and a
// virtual clock. KeyMachine builds the clock first, then the host on it, then the console on both,
// so the member order matters. A test binds and enables traps, presses keys, and lets them be
// dispatched by polling inside run. The handlers write to log, and the order of its lines shows
// which handler entered, nested or finished first. Most checks compare that log, the ring's
// contents or the depth of the return stack.
struct KeyMachine {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    std::vector<std::string> log;

    // A handler that logs its entry, passes a polling point (its first step) and logs its body.
    Routine handler(const std::string& name, std::function<void()> body = {}) {
        // The name and the body are captured by value because the routine runs long after this
        // call has returned. The machine is captured by pointer, so it must outlive the routine.
        return Routine{"test", [this, name, body] {
                           log.push_back("enter " + name);
                           // This is the handler's own polling point: another queued trap is
                           // entered here, before the body line is logged. The named frame holds
                           // the return point until the handler ends.
                           auto frame = console.enter_routine();
                           if (body) body();
                           log.push_back("body " + name);
                       }};
    }
    void run(std::function<void()> body) { console.run(Routine{"outer", std::move(body)}); }
};

struct KeyboardFixture : ::testing::Test, KeyMachine {};

TEST_F(KeyboardFixture, ReadKey_RingAndTrappedKeys) {
    console.press(keys::function(9));
    console.press(keys::character('a'));
    // The length 2 is needed: built from the bare literal, the string would stop at the leading
    // zero and be empty.
    EXPECT_EQ(console.read_key(), std::string("\0C", 2));  // 0 and 67
    EXPECT_EQ(console.read_key(), "a");
    EXPECT_EQ(console.read_key(), "");
    console.set_key_trap(9, handler("f9"));
    console.enable_key_trap(9);
    console.press(keys::function(9));
    // An enabled trap takes the key instead of the ring, so there is nothing to read. The press
    // waits for the next polling point.
    EXPECT_EQ(console.read_key(), "");
    run([&] { console.poll(); });
    EXPECT_EQ(log, (std::vector<std::string>{"enter f9", "body f9"}));
    // Left and Right are never trapped by the program: they reach the ring.
    console.press(keys::left);
    EXPECT_EQ(console.read_key(), std::string("\0K", 2));
}

TEST_F(KeyboardFixture, Ring_FullLosesTheKeyAndFlushEmptiesIt) {
    // Twenty presses run from a to t. The ring keeps the oldest fifteen, a to o, and drops p to t
    // as they arrive.
    for (int i = 0; i < 20; ++i) console.press(keys::character(static_cast<char>('a' + i)));
    std::string got;
    for (std::string k = console.read_key(); !k.empty(); k = console.read_key()) got += k;
    EXPECT_EQ(got, "abcdefghijklmno");  // fifteen keys fit
    console.press(keys::character('x'));
    // Copies the tail pointer of the BIOS keyboard buffer at 0x41C over the head pointer at 0x41A.
    // Equal pointers mean an empty ring, so the waiting x is gone.
    console.write_memory_byte(0, 0x41A, console.read_memory_byte(0, 0x41C));
    EXPECT_EQ(console.read_key(), "");
}

TEST_F(KeyboardFixture, Dispatch_RulesAsScriptedCases) {
    struct Case {
        const char* name;
        std::function<void(KeyMachine&)> script;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"two presses before a polling point run the handler once",
         [](KeyMachine& f) {
             f.console.set_key_trap(11, f.handler("up"));
             f.console.enable_key_trap(11);
             f.console.press(keys::up);
             // A trap remembers that its key was pressed, not how often, so the second poll below
             // finds nothing left.
             f.console.press(keys::up);
             f.run([&] {
                 f.console.poll();
                 f.console.poll();
             });
         },
         {"enter up", "body up"}},
        {"a press during its own handler is handled once more after it returns",
         [](KeyMachine& f) {
             f.console.set_key_trap(11, f.handler("up", [&f] {
                 // The log holds one line only during the first entry. At the second entry it
                 // holds three, so the key isn't pressed again and the handler doesn't run for
                 // ever.
                 if (f.log.size() == 1) f.console.press(keys::up);
                 // This poll must not enter the handler again while it is still running; the new
                 // press is kept until it has returned.
                 f.console.poll();
             }));
             f.console.enable_key_trap(11);
             f.console.press(keys::up);
             f.run([&] {
                 f.console.poll();
                 f.console.poll();
             });
         },
         {"enter up", "body up", "enter up", "body up"}},
        {"queued handlers are entered in order and complete in reverse",
         [](KeyMachine& f) {
             f.console.set_key_trap(2, f.handler("f2"));
             f.console.set_key_trap(11, f.handler("up"));
             f.console.enable_key_trap(2);
             f.console.enable_key_trap(11);
             f.console.press(keys::function(2));
             f.console.press(keys::up);
             // The single poll enters f2, whose enter_routine polls in turn and enters up. So up
             // finishes inside f2, before the body of f2 is logged.
             f.run([&] { f.console.poll(); });
         },
         {"enter f2", "enter up", "body up", "body f2"}},
        {"disable discards a pending and a queued press",
         [](KeyMachine& f) {
             f.console.set_key_trap(11, f.handler("up"));
             f.console.enable_key_trap(11);
             f.console.press(keys::up);
             f.console.disable_key_trap(11);
             f.console.enable_key_trap(11);
             f.run([&] { f.console.poll(); });
         },
         {}},
        {"a press taken while unbound is dispatched once bound",
         [](KeyMachine& f) {
             f.console.enable_key_trap(1);
             f.console.press(keys::function(1));
             // With no handler bound, this poll runs nothing but must also keep the press for the
             // later binding.
             f.run([&] { f.console.poll(); });
             f.log.push_back("bound");
             f.console.set_key_trap(1, f.handler("f1"));
             f.run([&] { f.console.poll(); });
         },
         {"bound", "enter f1", "body f1"}},
        {"rebinding between press and dispatch runs the new handler",
         [](KeyMachine& f) {
             f.console.set_key_trap(14, f.handler("old"));
             f.console.enable_key_trap(14);
             f.console.press(keys::down);
             // The handler is looked up at dispatch, not at the press, so the new binding wins.
             f.console.set_key_trap(14, f.handler("new"));
             f.run([&] { f.console.poll(); });
         },
         {"enter new", "body new"}},
        {"dispatch waits while an error is handled, until resume_at",
         [](KeyMachine& f) {
             f.console.set_key_trap(11, f.handler("up"));
             f.console.enable_key_trap(11);
             f.console.set_error_handler();
             f.run([&] {
                 try {
                     // Row 30 is off the screen. The error arrives as a TrappedError because an
                     // error handler is set.
                     f.console.locate(30, 1);
                 } catch (const TrappedError&) {
                     f.console.press(keys::up);
                     f.console.poll();
                     f.log.push_back("resume");
                     f.console.resume_at();
                     f.console.poll();
                 }
             });
         },
         {"resume", "enter up", "body up"}},
    };
    for (const Case& c : cases) {
        // A new machine for each case keeps traps, pending presses and log lines from leaking into
        // the next one.
        KeyMachine f;
        c.script(f);
        EXPECT_EQ(f.log, c.expected) << c.name;
        EXPECT_EQ(f.console.control_flow().depth(), 0U) << c.name;
    }
}

TEST_F(KeyboardFixture, LeaveRoutineTo_NeverReturnsIntoTheInterruptedLoop) {
    int passes = 0;
    console.set_key_trap(9, Routine{"quit", [&] {
                                        auto frame = console.enter_routine();
                                        console.disable_key_trap(9);
                                        // Drops the handler's frame and the interrupted loop's
                                        // frame, then runs menu. Control never comes back to the
                                        // poll that entered this handler.
                                        console.leave_routine_to(Routine{"menu", [&] { log.push_back("menu"); }});
                                    }});
    console.enable_key_trap(9);
    run([&] {
        auto frame = console.enter_routine();
        for (;;) {
            if (++passes == 3) console.press(keys::function(9));
            console.poll();
            // Ends the loop if the trap never fires, so a failure shows up as a failed test and
            // not as a hang.
            ASSERT_LT(passes, 10);
        }
    });
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(log, std::vector<std::string>{"menu"});
    EXPECT_EQ(console.control_flow().depth(), 0U);
}

TEST_F(KeyboardFixture, LeaveRoutineTo_LiftsTheStopOfTheInnermostTrap) {
    console.set_key_trap(9, Routine{"h", [&] {
                                        auto frame = console.enter_routine();
                                        // Leaving this way skips the handler's normal return, so
                                        // the stop set on entry has to be lifted here, while the
                                        // trap stays on.
                                        console.leave_routine_to(Routine{"next", [] {}});
                                    }});
    console.enable_key_trap(9);
    console.press(keys::function(9));
    run([&] { console.poll(); });
    EXPECT_TRUE(console.keyboard().trap(9).on);
    EXPECT_FALSE(console.keyboard().trap(9).stopped);
}

TEST_F(KeyboardFixture, ReturnPoints_FullStackIsOutOfMemory) {
    std::function<void()> recurse = [&] {
        auto frame = console.enter_routine();
        // There is no end condition: each level keeps its frame alive, so the return points pile
        // up until the stack is full.
        recurse();
    };
    try {
        run(recurse);
        FAIL() << "no end";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.end_kind, 3);
        EXPECT_NE(end.report.find("Out of memory in line"), std::string::npos);
    }
}

TEST_F(KeyboardFixture, TrapNumbers_OutOfRangeAreIllegal) {
    // Valid trap numbers run from 1 to 14; 0 and 15 are the nearest values outside.
    for (const int trap : {0, 15, -1}) {
        console.set_error_handler();
        EXPECT_THROW(console.enable_key_trap(trap), TrappedError);
        // Ends the handling of this error, so that the next number's error can be trapped too.
        console.resume_at();
    }
}

TEST(TrapForScanCode, FunctionAndArrowKeys) {
    // Codes 59 to 68 give the code minus 58, so 67 is trap 9. The arrows follow as 11 to 14, and 0
    // means that the key has no trap.
    EXPECT_EQ(trap_for_scan_code(59), 1);
    EXPECT_EQ(trap_for_scan_code(67), 9);
    EXPECT_EQ(trap_for_scan_code(68), 10);
    EXPECT_EQ(trap_for_scan_code(72), 11);
    EXPECT_EQ(trap_for_scan_code(75), 12);
    EXPECT_EQ(trap_for_scan_code(77), 13);
    EXPECT_EQ(trap_for_scan_code(80), 14);
    EXPECT_EQ(trap_for_scan_code(30), 0);
}

}  // namespace
}  // namespace flipreel

namespace flipreel {
namespace {

TEST(KeyRing, ReadKeyPressGivesBothCodes) {
    KeyMachine m;
    // Ctrl+S and the glyph 19 typed as a character differ only by the scan code.
    m.console.press(KeyEvent{19, 31});
    m.console.press(KeyEvent{19, 0});
    m.console.press(KeyEvent{0, 141});
    EXPECT_EQ(m.console.read_key_press(), (KeyEvent{19, 31}));
    EXPECT_EQ(m.console.read_key_press(), (KeyEvent{19, 0}));
    // When the character is 0, read_key gives the scan code as a second character; 141 is 0x8D.
    EXPECT_EQ(m.console.read_key(), std::string("\0\x8D", 2));
    EXPECT_EQ(m.console.read_key_press(), std::nullopt);
}

TEST(KeyRing, AWaitWithADeadlineEndsAtItOrAtAKey) {
    KeyMachine m;
    const Nanoseconds start = m.clock.now();
    m.run([&] { m.console.wait_for_input_until(start + std::chrono::seconds(2)); });
    // The virtual clock stops exactly at the deadline, so equality can be tested without
    // tolerance.
    EXPECT_EQ(m.clock.now(), start + std::chrono::seconds(2));
    EXPECT_TRUE(m.console.keyboard().ring_empty());

    m.host.key_after(std::chrono::milliseconds(300), KeyEvent{'a', 30});
    const Nanoseconds before_key = m.clock.now();
    m.run([&] { m.console.wait_for_input_until(before_key + std::chrono::seconds(2)); });
    // The key due after 300 ms ends the wait well before the two seconds are up, and it stays in
    // the ring for read_key.
    EXPECT_EQ(m.clock.now(), before_key + std::chrono::milliseconds(300));
    EXPECT_EQ(m.console.read_key(), "a");
}

}  // namespace
}  // namespace flipreel
