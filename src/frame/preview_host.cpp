#include "frame/preview_host.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/errors.hpp"
#include "console/scan_codes.hpp"

namespace flipreel {

namespace {

// Playback sets the delay when it starts; until then it stays at this mark.
constexpr int delay_unset = 0;

}  // namespace

void PreviewHost::watch(const Console& console, Program& program) {
    console_ = &console;
    ProgramState marked = program.state();
    marked.playback.frame_delay = delay_unset;
    program.resume_with(marked);
    program_ = &program;
}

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

// Playback sets its start delay after its sounds and before its first wait for the page: keys
// typed from then on are each handled at the next poll, none lost to another pressed meanwhile.
bool PreviewHost::delay_set() const {
    return program_ != nullptr && program_->state().playback.frame_delay != delay_unset;
}

void PreviewHost::end_preview() { throw ProgramEnd{}; }

// Also while the way to the set is still being typed: those keys never come through here, and an
// Esc pressed that early is the user's too.
void PreviewHost::end_at_escape(const std::vector<KeyEvent>& events) {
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
    behind().present(view);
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
            if (held_) behind().present(*held_);
        }
    } else if (!speed_keys_.empty() && !typing() && playing() && delay_set()) {
        // One press per wake-up, so that each is handled before the next arrives.
        events.push_back(speed_keys_.front());
        speed_keys_.pop_front();
        return;
    }
    const std::size_t first = events.size();
    behind().wait_events(deadline, events);
    end_at_escape({events.begin() + static_cast<std::ptrdiff_t>(first), events.end()});
}

void PreviewHost::take_events(std::vector<KeyEvent>& events) {
    const std::size_t first = events.size();
    behind().take_events(events);
    end_at_escape({events.begin() + static_cast<std::ptrdiff_t>(first), events.end()});
}

bool report_speed(const Program& program, const std::filesystem::path& file) {
    const int delay = program.state().playback.frame_delay;
    if (delay == delay_unset) return false;
    const std::string line = std::to_string(delay) + "\n";
    std::string partial = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(partial.data());
    if (fd < 0) return false;
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(partial.c_str(), file.c_str()) != 0) {
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace flipreel
