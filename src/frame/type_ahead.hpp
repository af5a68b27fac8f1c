#pragma once
// A front-end in front of another one that first types a fixed series of keys into the machine, one
// each time the machine waits for a key with nothing in hand, as a user at the keyboard would; then
// it passes everything through. --play uses it to open on a screen set.

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/host_port.hpp"

namespace flipreel {

// The key that types ch: a character of the keyboard's main block, or Enter for '\r'; none for any
// other character.
std::optional<KeyEvent> key_typing(char ch);

enum class StartScreen { main_menu, set_entry };

// The keys to type for --play NAME: the main menu's choice 4 (when the program starts on the menu),
// the name and Enter. Empty when the name holds a character no key types.
std::deque<KeyEvent> keys_to_play(std::string_view name, StartScreen start);
// The keys that bring the program from start to the set entry (none when it starts there).
std::deque<KeyEvent> keys_to_entry(StartScreen start);
// The arrow presses that take the player from its start delay to frame_delay (Up halves the delay,
// Down doubles it), to be typed one at a time once playback has begun.
std::deque<KeyEvent> speed_keys(int frame_delay);

class TypeAheadHost final : public HostInFront {
public:
    TypeAheadHost(Host& front_end, std::deque<KeyEvent> keys) : HostInFront(front_end), keys_(std::move(keys)) {}

    [[nodiscard]] bool done() const { return keys_.empty(); }

    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override;

private:
    std::deque<KeyEvent> keys_;
};

}  // namespace flipreel
