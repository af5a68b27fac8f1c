/*
 * Plays a script to the program in place of a user, taking items strictly from the front, so one
 * that is not yet due holds back those behind it. take_events gives out what the poll count or the
 * clock has made due; wait_events does that first, then moves virtual time forward or gives out
 * items meant for an indefinite wait. Both deliver through deliver_front, which notes the time
 * that the next delay counts from and arms the poll alarm for the new front item.
 */
#include "host/headless/headless_host.hpp"

#include <algorithm>
#include <stdexcept>

namespace flipreel {

namespace keys {

// The key that types ch on the keyboard's main block, or Enter, Esc and Backspace.
KeyEvent character(char ch) {
    switch (ch) {
    case 13: return enter;
    case 27: return escape;
    case 8: return backspace;
    default: return KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)};
    }
}

}  // namespace keys

HeadlessHost& HeadlessHost::key(KeyEvent key) {
    script_.push_back(Item{When::next_key_wait, {}, 0, key, {}, {}});
    return *this;
}

HeadlessHost& HeadlessHost::key(char ch) { return key(keys::character(ch)); }

HeadlessHost& HeadlessHost::type(std::string_view text) {
    for (const char ch : text) key(ch);
    return *this;
}

HeadlessHost& HeadlessHost::key_after(Nanoseconds delay, KeyEvent key) {
    script_.push_back(Item{When::after_delay, delay, 0, key, {}, {}});
    // With nothing queued before it, the delay counts from now: added at 5 s with a delay of 1 s,
    // the key is due at 6 s, whenever the last delivery was.
    if (script_.size() == 1) last_delivery_ = clock_.now();
    return *this;
}

HeadlessHost& HeadlessHost::key_at_poll(std::uint64_t n, KeyEvent key) {
    script_.push_back(Item{When::at_poll, {}, n, key, {}, {}});
    // Has an effect only if this item is at the front; otherwise deliver_front arms the alarm when
    // its turn comes.
    arm_poll_alarm();
    return *this;
}

HeadlessHost& HeadlessHost::pointer(PointerEvent event) {
    script_.push_back(Item{When::next_key_wait, {}, 0, {}, {}, event});
    return *this;
}

void HeadlessHost::report_pointer(bool on) {
    pointer_on_ = on;
    ++pointer_switches_;
    if (!on) pointer_events_.clear();
}

void HeadlessHost::take_pointer_events(std::vector<PointerEvent>& events) {
    events.insert(events.end(), pointer_events_.begin(), pointer_events_.end());
    pointer_events_.clear();
}

HeadlessHost& HeadlessHost::then(std::function<void()> action) {
    script_.push_back(Item{When::next_key_wait, {}, 0, {}, std::move(action), {}});
    return *this;
}

void HeadlessHost::arm_poll_alarm() {
    if (!script_.empty() && script_.front().when == When::at_poll) {
        input_signal().raise_at_poll(script_.front().poll);
    }
}

Nanoseconds HeadlessHost::front_due_time() const { return last_delivery_ + script_.front().delay; }

void HeadlessHost::deliver_front(std::vector<KeyEvent>& events) {
    // Taken off the queue before it runs, because an action may itself add to the script.
    Item item = std::move(script_.front());
    script_.pop_front();
    last_delivery_ = clock_.now();
    if (item.action) {
        item.action();
    } else if (item.pointer) {
        if (pointer_on_) pointer_events_.push_back(*item.pointer);
    } else {
        events.push_back(item.key);
    }
    arm_poll_alarm();
}

void HeadlessHost::release() {
    ++releases_;
    released_ = true;
}

void HeadlessHost::present(const DisplayView& view) {
    if (released_) throw std::logic_error("drawn while another program has the front-end");
    ++frames_;
    last_.time = clock_.now();
    last_.cells.assign(view.cells.begin(), view.cells.end());
    last_.view = view;
    // The copied view still refers to the caller's cells, so it is pointed at the frame's own
    // copy; a kept frame needs the same again.
    last_.view.cells = last_.cells;
    last_.view.row_generations = {};  // they are the display's, not kept here
    if (keep_frames_) {
        kept_.push_back(last_);
        kept_.back().view.cells = kept_.back().cells;
    }
}

void HeadlessHost::take_events(std::vector<KeyEvent>& events) {
    while (!script_.empty() && script_.front().when == When::at_poll &&
           input_signal().polls() >= script_.front().poll) {
        deliver_front(events);
    }
    while (!script_.empty() && script_.front().when == When::after_delay && front_due_time() <= clock_.now()) {
        deliver_front(events);
    }
}

void HeadlessHost::wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) {
    if (clock_.now() >= time_limit_) throw ScriptExhausted{};
    take_events(events);
    if (!events.empty()) return;
    const bool forever = deadline == no_deadline;
    if (forever) ++key_waits_;
    while (!script_.empty()) {
        const Item& front = script_.front();
        if (front.when == When::after_delay) {
            const Nanoseconds due = front_due_time();
            // A key due after the deadline stays queued: due at 4 s with a deadline of 3 s, the
            // clock stops at 3.
            if (!forever && due > deadline) break;
            clock_.advance_to(due);
            deliver_front(events);
            return;
        }
        if (front.when == When::next_key_wait && forever) {
            const bool is_action = static_cast<bool>(front.action);
            const bool is_pointer = front.pointer.has_value();
            deliver_front(events);
            // Ends the wait although events is empty: the program fetches the pointer event
            // through take_pointer_events. With reports off it was dropped, and the wait goes on.
            if (is_pointer && pointer_on_) return;
            if (!is_action && !is_pointer) return;
            if (!events.empty()) return;
            continue;  // an action; the program still waits
        }
        break;  // a polling-point item, or a key for a later indefinite wait
    }
    if (forever) throw ScriptExhausted{};
    // Stopping at the limit makes the next wait throw ScriptExhausted at its start.
    clock_.advance_to(std::min(deadline, time_limit_));
}

}  // namespace flipreel
