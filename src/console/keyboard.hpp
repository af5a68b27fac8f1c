#pragma once
// The keyboard: the firmware's ring of typed keys in the memory image, and the fourteen key traps
// with the queue of those waiting for dispatch (which the flow of control runs).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

    Keyboard(MemoryImage& memory, ErrorSink& errors);

    // State at program start: empty ring, every trap off, not stopped, not pending and unbound, none queued.
    void power_on();

    // The keyboard interrupt: a key was pressed.
    void press(KeyEvent key);

    [[nodiscard]] std::string read_key();
    // The next key with both of its codes, as the firmware's keyboard read gives them; nothing when
    // the ring is empty.
    [[nodiscard]] std::optional<KeyEvent> read_key_press();
    [[nodiscard]] bool ring_empty() const {
        return memory_.read_word(keyboard_head_address) == memory_.read_word(keyboard_tail_address);
    }

    void set_key_trap(int trap, Routine handler, const Where& where);
    void enable_key_trap(int trap, const Where& where);
    void disable_key_trap(int trap, const Where& where);
    [[nodiscard]] const KeyTrap& trap(int number) const { return traps_.at(static_cast<std::size_t>(number - 1)); }
    [[nodiscard]] bool queued(int number) const;
    [[nodiscard]] int queue_size() const { return queue_size_; }

    // The dispatch of the first queued trap: it leaves the queue, its press is taken and the trap
    // stops until the handler returns (end_dispatch), which re-queues a press remembered meanwhile.
    struct Dispatch {
        int trap = 0;
        Routine handler;
    };
    [[nodiscard]] Dispatch begin_dispatch();
    void end_dispatch(int trap) { lift_stop(trap); }

private:
    void check_trap_number(int trap, const Where& where) const;
    void enqueue(int trap);
    void remove_from_queue(int trap);
    void lift_stop(int trap);
    KeyTrap& trap_ref(int number) { return traps_[static_cast<std::size_t>(number - 1)]; }

    MemoryImage& memory_;
    ErrorSink& errors_;
    std::array<KeyTrap, key_trap::count> traps_{};
    std::array<int, key_trap::count> queue_{};
    int queue_size_ = 0;
};

}  // namespace flipreel
