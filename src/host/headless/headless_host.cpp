#include "host/headless/headless_host.hpp"

#include <algorithm>
#include <cctype>

#include "console/console.hpp"
#include "console/errors.hpp"

namespace flipreel {

namespace keys {

// Scan codes of the keyboard's main block, for the characters a script types.
KeyEvent character(char ch) {
    static constexpr std::string_view row1 = "1234567890-=";
    static constexpr std::string_view row2 = "qwertyuiop[]";
    static constexpr std::string_view row3 = "asdfghjkl;'`";
    static constexpr std::string_view row4 = "\\zxcvbnm,./";
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::uint8_t scan = 0;
    if (auto i = row1.find(lower); i != std::string_view::npos)
        scan = static_cast<std::uint8_t>(2 + i);
    else if (auto j = row2.find(lower); j != std::string_view::npos)
        scan = static_cast<std::uint8_t>(16 + j);
    else if (auto k = row3.find(lower); k != std::string_view::npos)
        scan = static_cast<std::uint8_t>(30 + k);
    else if (auto m = row4.find(lower); m != std::string_view::npos)
        scan = static_cast<std::uint8_t>(43 + m);
    else if (ch == ' ')
        scan = 57;
    else if (ch == ':')
        scan = 39;
    else if (ch == 13)
        scan = 28;
    else if (ch == 27)
        scan = 1;
    else if (ch == 8)
        scan = 14;
    return KeyEvent{static_cast<std::uint8_t>(ch), scan};
}

}  // namespace keys

HeadlessHost& HeadlessHost::key(KeyEvent key) {
    script_.push_back(Item{When::next_key_wait, {}, 0, key, {}});
    return *this;
}

HeadlessHost& HeadlessHost::key(char ch) { return key(keys::character(ch)); }

HeadlessHost& HeadlessHost::type(std::string_view text) {
    for (const char ch : text) key(ch);
    return *this;
}

HeadlessHost& HeadlessHost::key_after(Nanoseconds delay, KeyEvent key) {
    script_.push_back(Item{When::after_delay, delay, 0, key, {}});
    if (script_.size() == 1) last_delivery_ = clock_.now();
    return *this;
}

HeadlessHost& HeadlessHost::key_at_poll(std::uint64_t n, KeyEvent key) {
    script_.push_back(Item{When::at_poll, {}, n, key, {}});
    arm_poll_alarm();
    return *this;
}

HeadlessHost& HeadlessHost::then(std::function<void()> action) {
    script_.push_back(Item{When::next_key_wait, {}, 0, {}, std::move(action)});
    return *this;
}

void HeadlessHost::arm_poll_alarm() {
    if (console_ != nullptr && !script_.empty() && script_.front().when == When::at_poll) {
        console_->set_poll_alarm(script_.front().poll);
    }
}

Nanoseconds HeadlessHost::front_due_time() const { return last_delivery_ + script_.front().delay; }

void HeadlessHost::deliver_front(std::vector<KeyEvent>& events) {
    Item item = std::move(script_.front());
    script_.pop_front();
    last_delivery_ = clock_.now();
    if (item.action) {
        item.action();
    } else {
        events.push_back(item.key);
    }
    arm_poll_alarm();
}

void HeadlessHost::present(const DisplayView& view) {
    ++frames_;
    last_.time = clock_.now();
    last_.cells.assign(view.cells.begin(), view.cells.end());
    last_.view = view;
    last_.view.cells = last_.cells;
    if (keep_frames_) {
        kept_.push_back(last_);
        kept_.back().view.cells = kept_.back().cells;
    }
}

void HeadlessHost::take_events(std::vector<KeyEvent>& events) {
    while (!script_.empty() && script_.front().when == When::at_poll && console_ != nullptr &&
           console_->polls() >= script_.front().poll) {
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
            if (!forever && due > deadline) break;
            clock_.advance_to(due);
            deliver_front(events);
            return;
        }
        if (front.when == When::next_key_wait && forever) {
            const bool is_action = static_cast<bool>(front.action);
            deliver_front(events);
            if (!is_action) return;
            if (!events.empty()) return;
            continue;  // an action; the program still waits
        }
        break;  // a polling-point item, or a key for a later indefinite wait
    }
    if (forever) throw ScriptExhausted{};
    clock_.advance_to(std::min(deadline, time_limit_));
}

void HeadlessHost::replace_process(const std::string& path) {
    replaced_by_ = path;
    throw ProgramEnd{0, 0, "", true};
}

}  // namespace flipreel
