#pragma once
// The editor's preview: Flipreel opened straight into playing one set, the editor waiting for it.
// A front-end in front of the real one types the way to the set (the menu's choice 4 where the
// program starts on the menu, the name, Enter, and Enter on the help page), showing nothing until
// playback has begun, so that the first picture is the set playing (or, should the set not play,
// whatever screen then waits for a key). From then on the player is
// itself (its speed keys, F1 help, F2, F9's question), except that Esc ends the run at once, and
// so does the way back to the main menu: the editor takes over again. A speed of its own is reached
// by the speed keys, typed one per timed wait once playback has begun, so that the player's own
// handlers set it; the speed in effect at the end is reported for the next preview.

#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "console/console.hpp"
#include "console/host_port.hpp"
#include "frame/program.hpp"

namespace flipreel {

class PreviewHost final : public HostInFront {
public:
    // keys: the way to the set; speed: the keys to type once playing (speed_keys).
    PreviewHost(Host& front_end, std::deque<KeyEvent> keys, std::deque<KeyEvent> speed = {})
        : HostInFront(front_end), keys_(std::move(keys)), speed_keys_(std::move(speed)) {}

    // The console whose screen tells where the program is (its main menu), and the program run on
    // it, whose delay is marked unset until playback sets it: the speed keys wait for that, and a
    // run that never plays reports no speed.
    void watch(const Console& console, Program& program);

    void present(const DisplayView& view) override;
    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override;
    void take_events(std::vector<KeyEvent>& events) override;

private:
    [[nodiscard]] bool typing() const { return !keys_.empty(); }
    [[nodiscard]] bool at_main_menu() const;
    [[nodiscard]] bool playing() const;
    [[nodiscard]] bool delay_set() const;
    // Esc among the keys from the front-end ends the preview.
    static void end_at_escape(const std::vector<KeyEvent>& events);
    [[noreturn]] static void end_preview();

    std::deque<KeyEvent> keys_;
    std::deque<KeyEvent> speed_keys_;
    const Console* console_ = nullptr;
    const Program* program_ = nullptr;
    bool showing_ = false;
    std::optional<DisplayView> held_;  // the last view not shown yet
};

// The speed report after a run watched by a PreviewHost: the delay in effect written to file as a
// decimal line, whole or not at all (a new file renamed over it). False when nothing was written,
// as after a run that never played.
bool report_speed(const Program& program, const std::filesystem::path& file);

}  // namespace flipreel
