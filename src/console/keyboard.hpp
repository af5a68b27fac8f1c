#pragma once
// The keyboard: the firmware's ring of typed keys in the memory image, the fourteen key traps with
// their dispatch queue, and the one stack of return points that routine calls and trap dispatches
// share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/error_sink.hpp"
#include "console/errors.hpp"
#include "console/host_port.hpp"
#include "console/memory.hpp"
#include "console/scan_codes.hpp"

namespace flipreel {

struct KeyTrap {
    bool on = false;
    bool stopped = false;
    bool pending = false;
    Routine handler;
};

class Keyboard {
public:
    // The firmware's ring: 16 two-byte entries from 0x41E; one stays free, so it holds 15 keys.
    static constexpr std::uint16_t ring_start = 0x1E;
    static constexpr std::uint16_t ring_end = 0x3E;
    // Deeper than the program ever nests; a push beyond raises "Out of memory".
    static constexpr std::size_t max_return_points = 48;

    Keyboard(MemoryImage& memory, ErrorSink& errors);

    // State at program start: empty ring, every trap off, not stopped, not pending and unbound.
    void power_on();

    // The keyboard interrupt: a key was pressed.
    void press(KeyEvent key);

    [[nodiscard]] std::string read_key();
    [[nodiscard]] bool ring_empty() const {
        return memory_.read_word(keyboard_head_address) == memory_.read_word(keyboard_tail_address);
    }

    void set_key_trap(int trap, Routine handler, const Where& where);
    void enable_key_trap(int trap, const Where& where);
    void disable_key_trap(int trap, const Where& where);
    [[nodiscard]] const KeyTrap& trap(int number) const { return traps_.at(static_cast<std::size_t>(number - 1)); }
    [[nodiscard]] bool queued(int number) const;
    [[nodiscard]] int queue_size() const { return queue_size_; }

    // A polling point: dispatch the first queued trap unless an error is being handled.
    void poll() {
        if (queue_size_ != 0 && !held_) dispatch_one();
    }
    // Dispatch is held back while an error is handled.
    void hold_dispatch(bool held) { held_ = held; }

    // Return points.
    [[nodiscard]] std::size_t depth() const { return depth_; }
    void push_routine(const Where& where);
    void truncate(std::size_t depth) {
        if (depth < depth_) depth_ = depth;
    }
    // The next routine entered is a dispatched handler or the outermost flow: it pushes nothing.
    [[nodiscard]] bool take_entry_without_push() {
        const bool value = entry_without_push_;
        entry_without_push_ = false;
        return value;
    }
    void enter_next_without_push() { entry_without_push_ = true; }

    // Treat the innermost return point as a return would, drop all of them and continue at routine.
    [[noreturn]] void leave_routine_to(Routine routine);

private:
    struct ReturnPoint {
        int trap = 0;  // 0 for a routine call
    };

    void check_trap_number(int trap, const Where& where) const;
    void enqueue(int trap);
    void remove_from_queue(int trap);
    void dispatch_one();
    void lift_stop(int trap);
    KeyTrap& trap_ref(int number) { return traps_[static_cast<std::size_t>(number - 1)]; }

    MemoryImage& memory_;
    ErrorSink& errors_;
    std::array<KeyTrap, key_trap::count> traps_{};
    std::array<int, key_trap::count> queue_{};
    int queue_size_ = 0;
    bool held_ = false;
    std::array<ReturnPoint, max_return_points> stack_{};
    std::size_t depth_ = 0;
    bool entry_without_push_ = false;
};

}  // namespace flipreel
