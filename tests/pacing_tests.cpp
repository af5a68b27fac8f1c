// The pacing of the player's counted delay, as the front-end sees it: how often and until when the
// console waits, when its wake-ups come late or a key comes in the middle of a delay.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"

namespace flipreel {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A front-end whose wake-ups come `lateness` after the deadline, and which may deliver one key at a
// set time, ending the wait in progress then.
class LateHost final : public Host {
public:
    explicit LateHost(VirtualClock& clock) : clock_(clock) {}

    Nanoseconds lateness{0};
    std::optional<Nanoseconds> key_at;
    std::vector<Nanoseconds> deadlines;  // of every wait, in order
    int presents = 0;

    void present(const DisplayView& /*view*/) override { ++presents; }
    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override {
        deadlines.push_back(deadline);
        if (key_at && *key_at < deadline + lateness) {
            clock_.advance_to(*key_at);
            events.push_back(KeyEvent{'a', 30});
            key_at.reset();
            return;
        }
        clock_.advance_to(deadline + lateness);
    }
    void take_events(std::vector<KeyEvent>& /*events*/) override {}
    void play_tone(const Tone& /*tone*/) override {}
    void stop_sound() override {}
    void restore() override {}
    InputSignal& input_signal() override { return signal_; }

private:
    VirtualClock& clock_;
    InputSignal signal_;
};

struct PacedMachine {
    VirtualClock clock;
    LateHost host{clock};
    Console console{host, clock, host_media()};

    // One delay of the playback loop: frame_delay iterations of two polling points each.
    void delay(int frame_delay) {
        for (int counter = 1; counter <= frame_delay; ++counter) {
            console.poll();
            console.poll();
            console.pace_iteration(frame_delay - counter + 1);
        }
    }
};

TEST(Pacing, OneWaitADelayEndingOnAnAbsoluteScheduleThatLateWakeUpsDoNotShift) {
    struct Case {
        int frame_delay;
        Nanoseconds lateness;
    };
    const Case cases[] = {
        {32, Nanoseconds{0}},  {32, microseconds(300)}, {32, milliseconds(15)},
        {512, Nanoseconds{0}}, {512, milliseconds(3)},  {4096, microseconds(700)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.frame_delay << " iterations, wake-ups " << c.lateness.count() << " ns late");
        PacedMachine m;
        m.host.lateness = c.lateness;
        constexpr int delays = 6;
        for (int i = 0; i < delays; ++i) m.delay(c.frame_delay);
        // Every polling point is passed; one wait (and one drawing before it) a delay.
        EXPECT_EQ(m.console.polls(), static_cast<std::uint64_t>(2 * c.frame_delay * delays));
        ASSERT_EQ(m.host.deadlines.size(), static_cast<std::size_t>(delays));
        EXPECT_EQ(m.host.presents, delays);
        // Each delay ends one period after the last ended on the schedule, however late the wake-up.
        for (std::size_t i = 0; i < m.host.deadlines.size(); ++i)
            EXPECT_EQ(m.host.deadlines[i], static_cast<long>(i + 1) * c.frame_delay * milliseconds(1));
    }
}

TEST(Pacing, AWakeUpFarBehindStartsTheScheduleAfresh) {
    // 20 ms late is beyond what the following iterations make up: the next delay counts its
    // iterations from the late wake-up (its first one passes at once) instead of rushing.
    PacedMachine m;
    m.host.lateness = milliseconds(20);
    m.delay(32);
    m.delay(32);
    ASSERT_EQ(m.host.deadlines.size(), 2U);
    EXPECT_EQ(m.host.deadlines[0], milliseconds(32));
    EXPECT_EQ(m.host.deadlines[1], milliseconds(32 + 20 + 31));
    EXPECT_EQ(m.console.polls(), 2U * 64U);
}

TEST(Pacing, AKeyEndsTheWaitAtOnceAndTheDelayStillEndsOnTime) {
    PacedMachine m;
    m.host.key_at = milliseconds(10);
    m.delay(32);
    // The key is in the machine when it comes; the rest of the delay is a wait of its own to the
    // same end.
    EXPECT_FALSE(m.console.keyboard().ring_empty());
    EXPECT_EQ(m.host.deadlines, (std::vector<Nanoseconds>{milliseconds(32), milliseconds(32)}));
    EXPECT_EQ(m.clock.now(), milliseconds(32));
    EXPECT_EQ(m.console.polls(), 64U);
    m.delay(32);
    EXPECT_EQ(m.host.deadlines.back(), milliseconds(64));
}

}  // namespace
}  // namespace flipreel
