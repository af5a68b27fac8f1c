#pragma once
// The mouse driver: off until the program turns it on, then a queue of the pointer's events and its
// state (where it is, which buttons are down) as the events so far leave it. Off again, it forgets
// both.

#include <bitset>
#include <cstddef>
#include <deque>
#include <optional>

#include "console/host_port.hpp"

namespace flipreel {

class Mouse {
public:
    // A driver's queue is small: a burst beyond it loses moves first, never a press or a release.
    static constexpr std::size_t queue_limit = 64;

    struct State {
        int row = 1;
        int column = 1;
        std::bitset<4> held;  // by PointerButton
        [[nodiscard]] bool down(PointerButton button) const { return held.test(static_cast<std::size_t>(button)); }
    };

    void power_on() { *this = Mouse{}; }
    void set_on(bool on) {
        if (!on) power_on();
        on_ = on;
    }
    [[nodiscard]] bool on() const { return on_; }

    // An event from the front-end; ignored while the driver is off.
    void report(const PointerEvent& event);
    [[nodiscard]] std::optional<PointerEvent> read_event();
    [[nodiscard]] bool has_events() const { return !queue_.empty(); }
    [[nodiscard]] const State& state() const { return state_; }

private:
    void follow(const PointerEvent& event);

    bool on_ = false;
    std::deque<PointerEvent> queue_;
    State state_;
};

}  // namespace flipreel
