/*
 * Sends each key press one of two ways: a trap that is on remembers it as pending, and other
 * presses go into the ring in the memory image, from which read_key_press takes them. A trap that
 * is on, with a pending press, a handler and no stop, waits in the queue. begin_dispatch takes the
 * first of these and stops its trap, and end_dispatch lifts that stop.
 */
#include "console/keyboard.hpp"

#include <algorithm>

namespace flipreel {

Keyboard::Keyboard(MemoryImage& memory, ErrorSink& errors) : memory_(memory), errors_(errors) { power_on(); }

void Keyboard::power_on() {
    memory_.write_word(keyboard_head_address, ring_start);
    memory_.write_word(keyboard_tail_address, ring_start);
    traps_ = {};
    queue_size_ = 0;
}

void Keyboard::press(KeyEvent key) {
    const int number = trap_for_scan_code(key.scan_code);
    if (number != 0 && trap_ref(number).on) {
        KeyTrap& t = trap_ref(number);
        if (t.pending) return;  // at most one press is remembered
        t.pending = true;
        // A stopped or unbound trap still keeps the key out of the ring; its press waits until
        // lift_stop, enable_key_trap or set_key_trap queues it.
        if (!t.stopped && t.handler) enqueue(number);
        return;
    }
    const std::uint16_t head = memory_.read_word(keyboard_head_address);
    const std::uint16_t tail = memory_.read_word(keyboard_tail_address);
    // Offsets wrap at ring_end: a tail of 0x3C gives 0x3E, which goes back to 0x1E.
    std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
    if (next >= ring_end) next = ring_start;
    if (next == head) return;  // the ring is full: the key is lost
    const std::uint32_t entry = 0x400U + (tail & 0xFFU);
    memory_.write(entry, key.char_code);
    memory_.write(entry + 1, key.scan_code);
    memory_.write_word(keyboard_tail_address, next);
}

std::string Keyboard::read_key() {
    const std::optional<KeyEvent> key = read_key_press();
    if (!key) return {};
    if (key->char_code != 0) return std::string(1, static_cast<char>(key->char_code));
    // The braces make a two-character string, so character code 0 with scan code 72 gives a NUL
    // and then 'H'.
    return std::string{'\0', static_cast<char>(key->scan_code)};
}

std::optional<KeyEvent> Keyboard::read_key_press() {
    const std::uint16_t head = memory_.read_word(keyboard_head_address);
    if (head == memory_.read_word(keyboard_tail_address)) return std::nullopt;
    // The program only ever sets the head to a value the firmware uses; keep a stray one in the ring.
    const std::uint32_t entry = 0x400U + (head & 0xFFU);
    const KeyEvent key{memory_.read(entry), memory_.read(entry + 1)};
    std::uint16_t next = static_cast<std::uint16_t>((head & 0xFFU) + 2);
    // A stray head is mended here: 0x10 gives 0x12, below ring_start, so the head becomes 0x1E.
    if (next >= ring_end || next < ring_start) next = ring_start;
    memory_.write_word(keyboard_head_address, next);
    return key;
}

void Keyboard::check_trap_number(int trap, const Where& where) const {
    if (trap < 1 || trap > key_trap::count) errors_.raise(ErrorCode::illegal_function_call, where);
}

bool Keyboard::queued(int number) const {
    return std::find(queue_.begin(), queue_.begin() + queue_size_, number) != queue_.begin() + queue_size_;
}

void Keyboard::enqueue(int trap) {
    // One entry per trap keeps queue_size_ within the array's fourteen slots.
    if (queued(trap)) return;
    queue_[static_cast<std::size_t>(queue_size_++)] = trap;
}

void Keyboard::remove_from_queue(int trap) {
    auto* end = queue_.begin() + queue_size_;
    auto* it = std::remove(queue_.begin(), end, trap);
    queue_size_ = static_cast<int>(it - queue_.begin());
}

void Keyboard::set_key_trap(int trap, Routine handler, const Where& where) {
    check_trap_number(trap, where);
    KeyTrap& t = trap_ref(trap);
    t.handler = std::move(handler);
    if (t.on && !t.stopped && t.pending && t.handler) enqueue(trap);
}

void Keyboard::enable_key_trap(int trap, const Where& where) {
    check_trap_number(trap, where);
    KeyTrap& t = trap_ref(trap);
    const bool changed = !t.on || t.stopped;
    t.on = true;
    t.stopped = false;
    if (changed && t.pending && t.handler) enqueue(trap);
}

void Keyboard::disable_key_trap(int trap, const Where& where) {
    check_trap_number(trap, where);
    KeyTrap& t = trap_ref(trap);
    t.on = false;
    t.stopped = false;
    t.pending = false;
    remove_from_queue(trap);
}

void Keyboard::lift_stop(int trap) {
    KeyTrap& t = trap_ref(trap);
    // The handler may have turned its own trap off; then it stays off and nothing is queued.
    if (!t.on) return;
    t.stopped = false;
    if (t.pending && t.handler) enqueue(trap);
}

// The queue must not be empty, as its first slot is read without a check.
Keyboard::Dispatch Keyboard::begin_dispatch() {
    const int number = queue_[0];
    std::copy(queue_.begin() + 1, queue_.begin() + queue_size_, queue_.begin());
    --queue_size_;
    KeyTrap& t = trap_ref(number);
    // Cleared before the handler runs, so that press can remember one new press while the trap is
    // stopped.
    t.pending = false;
    t.stopped = true;
    return Dispatch{number, t.handler};
}

}  // namespace flipreel
