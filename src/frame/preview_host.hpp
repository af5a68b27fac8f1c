#pragma once
// The editor's preview: Flipreel opened straight into playing one set, the editor waiting for it.
// A front-end in front of the real one types the way to the set (the menu's choice 4 where the
// program starts on the menu, the name, Enter, and Enter on the help page), showing nothing until
// playback has begun, so that the first picture is the set playing (or, should the set not play,
// whatever screen then waits for a key). From then on the player is
// itself (its speed keys, F1 help, F2, F9's question), except that Esc ends the run at once, and
// so does the way back to the main menu: the editor takes over again.

#include <deque>
#include <optional>
#include <vector>

#include "console/console.hpp"
#include "console/host_port.hpp"

namespace flipreel {

class PreviewHost final : public Host {
public:
    PreviewHost(Host& front_end, std::deque<KeyEvent> keys) : front_end_(front_end), keys_(std::move(keys)) {}

    // The console whose screen tells where the program is (its main menu).
    void watch(const Console& console) { console_ = &console; }

    void present(const DisplayView& view) override;
    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override;
    void take_events(std::vector<KeyEvent>& events) override;
    void play_tone(const Tone& tone) override { front_end_.play_tone(tone); }
    void stop_sound() override { front_end_.stop_sound(); }
    void restore() override { front_end_.restore(); }
    void release() override { front_end_.release(); }
    void retake() override { front_end_.retake(); }
    InputSignal& input_signal() override { return front_end_.input_signal(); }

private:
    [[nodiscard]] bool typing() const { return !keys_.empty(); }
    [[nodiscard]] bool at_main_menu() const;
    [[nodiscard]] bool playing() const;
    // Esc among the keys from the front-end ends the preview.
    void end_at_escape(const std::vector<KeyEvent>& events) const;
    [[noreturn]] static void end_preview();

    Host& front_end_;
    std::deque<KeyEvent> keys_;
    const Console* console_ = nullptr;
    bool showing_ = false;
    std::optional<DisplayView> held_;  // the last view not shown yet
};

}  // namespace flipreel
