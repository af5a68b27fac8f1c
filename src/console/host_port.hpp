#pragma once
// The port: what the console needs from a front-end: show the display, deliver key events, wait until a
// deadline, sound tones and hand the process over to another program. The console knows nothing of a
// particular front-end; a front-end reads the display view and never changes the model.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/clock.hpp"

namespace flipreel {

// One key press as the keyboard interrupt sees it: the character code (0 for a key without one) and
// the scan code.
struct KeyEvent {
    std::uint8_t char_code = 0;
    std::uint8_t scan_code = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class DisplayMode : std::uint8_t { text, graphics };

// A read-only view of what the display shows right now.
struct DisplayView {
    DisplayMode mode = DisplayMode::text;
    bool colour_burst = true;
    int width = 40;                       // 40 or 80 columns, 25 rows
    std::span<const std::uint8_t> cells;  // the visual page: width*25 char/attribute pairs
    int visual_page = 0;
    int border_colour = 0;  // 0-15
    int cursor_row = 1;     // the visual page's own cursor position, 1-based
    int cursor_column = 1;
    bool cursor_visible = false;
    int cursor_start_line = 6;  // scan lines 0-7 of the character cell
    int cursor_stop_line = 7;
    // Picture position relative to the display's default values (a larger register 2 moves the
    // picture left, a larger register 7 moves it up). Zero at the defaults.
    int picture_shift_columns = 0;
    int picture_shift_rows = 0;
};

// One sound of the speaker: a square wave of frequency_hz (0 = silence) from start for the given
// number of timer ticks. Times are on the console's clock.
struct Tone {
    Nanoseconds start{0};
    int frequency_hz = 0;
    std::int64_t ticks = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // Bring the front-end up to date with the display. Called before every wait; a front-end
    // outputs only what changed since the last call.
    virtual void present(const DisplayView& view) = 0;

    // Block until key events arrive or the clock reaches the deadline, whichever comes first, and
    // append the events that arrived. A front-end may return early (to blink, after a resize);
    // the caller waits again if it must.
    virtual void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) = 0;

    // Append key events that have already arrived, without blocking.
    virtual void take_events(std::vector<KeyEvent>& events) = 0;

    // Sound a tone from the schedule; tones arrive in time order and never overlap.
    virtual void play_tone(const Tone& tone) = 0;
    // Silence the speaker and drop every tone not yet played.
    virtual void stop_sound() = 0;

    // Give the terminal (or whatever the front-end holds) back as it was found. Idempotent.
    virtual void restore() = 0;

    // Replace the running process by the program at path, with this process's arguments and
    // environment. Returns only if the replacement could not start.
    virtual void replace_process(const std::string& path) = 0;
};

}  // namespace flipreel
