#pragma once
// The port: what the console needs from a front-end. Data goes one way each: the console pushes a
// view of the display and tones; the front-end hands back key events, pointer events (only while the
// program asks for them) and a signal that events wait.
// The console knows nothing of a particular front-end; a front-end reads the view and never changes
// the model. The process's lifetime stays with the console and main: the end of the program (and the
// launch of another) is a ProgramEnd, an end asked for from outside (a signal) is an EndRequest.

#include <atomic>
#include <cstdint>
#include <span>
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

// One thing the pointer did, as a mouse driver reports it: a button pressed or released, a move
// (with the button held, if any), a turn of the wheel. Where it happened is a cell of the display's
// visual page (1-based rows 1-25, columns 1 to its width), whatever the front-end's own picture size;
// Shift, Ctrl and Alt are the keys held with it.
enum class PointerButton : std::uint8_t { none, left, middle, right };
struct PointerEvent {
    enum class Kind : std::uint8_t { press, release, move, wheel_up, wheel_down };
    Kind kind = Kind::move;
    PointerButton button = PointerButton::none;
    int row = 1;
    int column = 1;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
};

enum class DisplayMode : std::uint8_t { text, graphics };

// A read-only view of what the display shows right now.
struct DisplayView {
    DisplayMode mode = DisplayMode::text;
    bool colour_burst = true;
    int width = 40;                       // 40 or 80 columns, 25 rows
    std::span<const std::uint8_t> cells;  // the visual page: width*25 char/attribute pairs
    // What changed, so that a front-end need not compare the bytes: a number for each of the page's 25
    // rows, given anew whenever a byte of the row may have changed. Two views whose row has the same
    // number show the same bytes there. Empty when not known (then only the bytes tell).
    std::span<const std::uint64_t> row_generations;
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

// Raised by a front-end, from any thread, when key or pointer events (or an end) wait to be taken; the console
// looks at it at every polling point and lowers it when it takes the events. A scripted front-end
// may instead name the polling point at which the console takes events; the count and that alarm
// belong to the program thread.
class InputSignal {
public:
    void raise() { raised_.store(true, std::memory_order_relaxed); }
    void raise_at_poll(std::uint64_t n) { alarm_ = n; }
    [[nodiscard]] std::uint64_t polls() const { return polls_; }

    // The console's side. One more polling point: are there events to take?
    bool pass_polling_point() { return ++polls_ >= alarm_ || raised_.load(std::memory_order_relaxed); }
    void lower() { raised_.store(false, std::memory_order_relaxed); }
    void clear_passed_alarm() {
        if (polls_ >= alarm_) alarm_ = UINT64_MAX;
    }

private:
    std::atomic<bool> raised_{false};
    std::uint64_t polls_ = 0;
    std::uint64_t alarm_ = UINT64_MAX;
};

// Thrown by a front-end out of present, wait_events or take_events when the run must end from
// outside: a terminating signal, or the terminal gone (as SIGHUP). main finishes what is open,
// gives the terminal back and exits with 128 + the signal's number.
struct EndRequest {
    int signal_number = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // Bring the front-end up to date with the display. Called before every wait; a front-end
    // outputs only what changed since the last call.
    virtual void present(const DisplayView& view) = 0;

    // Block until key events (or, while reports are on, pointer events) arrive or the clock reaches
    // the deadline, whichever comes first, and append the key events that arrived. A front-end may
    // return early (to blink, after a resize); the caller waits again if it must.
    virtual void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) = 0;

    // Append key events that have already arrived, without blocking.
    virtual void take_events(std::vector<KeyEvent>& events) = 0;

    // Pointer reports on or off: a front-end reports pointer events only between the program's on
    // and off (a terminal is asked for mouse reports only then), and none at the start. A front-end
    // without a pointer does nothing.
    virtual void report_pointer(bool on) { (void)on; }
    // Append the pointer events that have arrived, in order, without blocking.
    virtual void take_pointer_events(std::vector<PointerEvent>& events) { (void)events; }

    // Sound a tone from the schedule; tones arrive in time order and never overlap.
    virtual void play_tone(const Tone& tone) = 0;
    // Silence the speaker and drop every tone not yet played.
    virtual void stop_sound() = 0;

    // Give the terminal (or whatever the front-end holds) back as it was found. Idempotent.
    virtual void restore() = 0;

    // Another program runs meanwhile and has the terminal (or opens a window of its own): let go of
    // it as restore() does, and read no key, until retake(). A front-end that holds nothing another
    // program could want does nothing.
    virtual void release() {}
    // Take it back after the other program: the program's modes again, everything drawn afresh at
    // the next present(), and nothing typed meanwhile taken as a key of this program.
    virtual void retake() {}

    // The signal this front-end raises when events wait; it lives as long as the front-end.
    virtual InputSignal& input_signal() = 0;
};

// A front-end in front of another (typing keys into the machine, watching what it shows): every
// call goes on to the one behind unless the subclass takes it, so that what the port gains reaches
// the real front-end without each of them forwarding it anew.
class HostInFront : public Host {
public:
    explicit HostInFront(Host& behind) : behind_(behind) {}

    void present(const DisplayView& view) override { behind_.present(view); }
    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override {
        behind_.wait_events(deadline, events);
    }
    void take_events(std::vector<KeyEvent>& events) override { behind_.take_events(events); }
    void report_pointer(bool on) override { behind_.report_pointer(on); }
    void take_pointer_events(std::vector<PointerEvent>& events) override { behind_.take_pointer_events(events); }
    void play_tone(const Tone& tone) override { behind_.play_tone(tone); }
    void stop_sound() override { behind_.stop_sound(); }
    void restore() override { behind_.restore(); }
    void release() override { behind_.release(); }
    void retake() override { behind_.retake(); }
    InputSignal& input_signal() override { return behind_.input_signal(); }

protected:
    [[nodiscard]] Host& behind() { return behind_; }

private:
    Host& behind_;
};

}  // namespace flipreel
