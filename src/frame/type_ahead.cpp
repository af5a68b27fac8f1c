#include "frame/type_ahead.hpp"

#include "console/scan_codes.hpp"
#include "player/frame_delay.hpp"

namespace flipreel {

std::optional<KeyEvent> key_typing(char ch) {
    if (ch == '\r') return KeyEvent{13, scan_code::enter};
    const std::uint8_t scan = scan_code::of_character(ch);
    if (scan == 0) return std::nullopt;
    return KeyEvent{static_cast<std::uint8_t>(ch), scan};
}

std::deque<KeyEvent> keys_to_play(std::string_view name, StartScreen start) {
    std::deque<KeyEvent> keys;
    const std::string typed = (start == StartScreen::main_menu ? "4" : "") + std::string(name) + "\r";
    for (const char ch : typed) {
        const auto key = key_typing(ch);
        if (!key) return {};
        keys.push_back(*key);
    }
    return keys;
}

std::deque<KeyEvent> keys_to_entry(StartScreen start) {
    if (start == StartScreen::set_entry) return {};
    const std::optional<KeyEvent> choice_four = key_typing('4');  // always a key of the main block
    if (!choice_four) return {};
    return {*choice_four};
}

std::deque<KeyEvent> speed_keys(int frame_delay) {
    std::deque<KeyEvent> keys;
    for (int delay = start_frame_delay; delay > frame_delay && delay > fastest_frame_delay; delay /= 2)
        keys.push_back({0, scan_code::up});
    for (int delay = start_frame_delay; delay < frame_delay && delay < slowest_frame_delay; delay *= 2)
        keys.push_back({0, scan_code::down});
    return keys;
}

void TypeAheadHost::wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) {
    // Only a wait without a deadline is the machine waiting for a key; a timed wait (a tone, the
    // pace of the animation) passes, so the key lands where a user's next key would.
    if (keys_.empty() || deadline != no_deadline) {
        behind().wait_events(deadline, events);
        return;
    }
    events.push_back(keys_.front());
    keys_.pop_front();
}

}  // namespace flipreel
