#include "frame/preview_host.hpp"

#include <algorithm>
#include <string_view>

#include "console/errors.hpp"
#include "console/scan_codes.hpp"

namespace flipreel {

// The main menu binds F9 to leaving the program.
bool PreviewHost::at_main_menu() const {
    return console_ != nullptr &&
           std::string_view(console_->keyboard().trap(key_trap::function(9)).handler.name) == "exit_program";
}

// Playback binds F2 to switching the method.
bool PreviewHost::playing() const {
    return console_ != nullptr &&
           std::string_view(console_->keyboard().trap(key_trap::function(2)).handler.name) == "toggle_mode";
}

void PreviewHost::end_preview() { throw ProgramEnd{}; }

void PreviewHost::end_at_escape(const std::vector<KeyEvent>& events) const {
    if (typing()) return;
    if (std::any_of(events.begin(), events.end(), [](const KeyEvent& key) { return key.char_code == 27; }))
        end_preview();
}

void PreviewHost::present(const DisplayView& view) {
    if (at_main_menu()) return;
    if (!showing_) showing_ = !typing() && playing();
    if (!showing_) {
        held_ = view;
        return;
    }
    front_end_.present(view);
}

void PreviewHost::wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) {
    // Only a wait without a deadline is the machine waiting for a key (as for --play's typing).
    if (deadline == no_deadline) {
        if (typing()) {
            events.push_back(keys_.front());
            keys_.pop_front();
            return;
        }
        if (at_main_menu()) end_preview();
        // Not playing, and waiting for a key: what waits is shown.
        if (!showing_) {
            showing_ = true;
            if (held_) front_end_.present(*held_);
        }
    }
    const std::size_t first = events.size();
    front_end_.wait_events(deadline, events);
    end_at_escape({events.begin() + static_cast<std::ptrdiff_t>(first), events.end()});
}

void PreviewHost::take_events(std::vector<KeyEvent>& events) {
    const std::size_t first = events.size();
    front_end_.take_events(events);
    end_at_escape({events.begin() + static_cast<std::ptrdiff_t>(first), events.end()});
}

}  // namespace flipreel
