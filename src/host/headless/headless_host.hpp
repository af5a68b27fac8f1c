#pragma once
// A front-end for tests: key presses come from a script, time is virtual, and what the display
// showed and the speaker played is kept for inspection.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "console/clock.hpp"
#include "console/host_port.hpp"
#include "console/scan_codes.hpp"

namespace flipreel {

// Thrown when the program waits for a key and the script has nothing more to give, or when
// virtual time passes the host's limit: the test then inspects the state the program is in.
struct ScriptExhausted {};

class HeadlessHost final : public Host {
public:
    explicit HeadlessHost(VirtualClock& clock) : clock_(clock) {}

    // ---- The script, taken in order.
    // A key typed when the program next waits for one with nothing in hand.
    HeadlessHost& key(KeyEvent key);
    HeadlessHost& key(char ch);
    // Each character of text as its own key(), in turn.
    HeadlessHost& type(std::string_view text);
    // A key pressed a while after the previous item of the script (or after now).
    HeadlessHost& key_after(Nanoseconds delay, KeyEvent key);
    // A key pressed at polling point number n (counted from the console's start, through the
    // input signal).
    HeadlessHost& key_at_poll(std::uint64_t n, KeyEvent key);
    // A pointer event when the program next waits for input with nothing in hand; lost, as a real
    // pointer's is, unless the program has pointer reports on then.
    HeadlessHost& pointer(PointerEvent event);
    // An action run when the program next waits for a key with nothing in hand.
    HeadlessHost& then(std::function<void()> action);
    [[nodiscard]] bool script_done() const { return script_.empty(); }

    // Virtual time after which any wait ends the run with ScriptExhausted.
    void set_time_limit(Nanoseconds limit) { time_limit_ = limit; }

    // ---- What was seen and heard.
    struct Frame {
        Nanoseconds time{0};
        DisplayView view;  // cells point into `cells`
        std::vector<std::uint8_t> cells;
    };
    [[nodiscard]] const Frame& last_frame() const { return last_; }
    [[nodiscard]] std::uint64_t frames_presented() const { return frames_; }
    void keep_frames(bool keep) { keep_frames_ = keep; }
    [[nodiscard]] const std::vector<Frame>& frames() const { return kept_; }
    [[nodiscard]] const std::vector<Tone>& tones() const { return tones_; }
    void clear_tones() { tones_.clear(); }
    [[nodiscard]] int restores() const { return restores_; }
    [[nodiscard]] bool pointer_reports_on() const { return pointer_on_; }
    // How many times the program turned pointer reports on or off.
    [[nodiscard]] int pointer_switches() const { return pointer_switches_; }
    // How many times another program was lent the front-end, and whether it has it now.
    [[nodiscard]] int releases() const { return releases_; }
    [[nodiscard]] bool released() const { return released_; }
    // How many times the program blocked waiting for a key.
    [[nodiscard]] std::uint64_t key_waits() const { return key_waits_; }

    // Host
    void present(const DisplayView& view) override;
    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override;
    void take_events(std::vector<KeyEvent>& events) override;
    void report_pointer(bool on) override;
    void take_pointer_events(std::vector<PointerEvent>& events) override;
    void play_tone(const Tone& tone) override { tones_.push_back(tone); }
    void stop_sound() override {}
    void restore() override { ++restores_; }
    // While released nothing may be drawn (present throws std::logic_error); the script's keys wait.
    void release() override;
    void retake() override { released_ = false; }
    InputSignal& input_signal() override { return input_signal_; }

private:
    enum class When : std::uint8_t { next_key_wait, after_delay, at_poll };
    struct Item {
        When when;
        Nanoseconds delay{0};
        std::uint64_t poll = 0;
        KeyEvent key;
        std::function<void()> action;
        std::optional<PointerEvent> pointer;
    };

    void arm_poll_alarm();
    void deliver_front(std::vector<KeyEvent>& events);
    [[nodiscard]] Nanoseconds front_due_time() const;

    VirtualClock& clock_;
    InputSignal input_signal_;
    std::deque<Item> script_;
    Nanoseconds last_delivery_{0};
    Nanoseconds time_limit_{std::chrono::hours(1)};
    Frame last_;
    std::vector<Frame> kept_;
    bool keep_frames_ = false;
    std::uint64_t frames_ = 0;
    std::vector<Tone> tones_;
    int restores_ = 0;
    int releases_ = 0;
    bool released_ = false;
    std::uint64_t key_waits_ = 0;
    bool pointer_on_ = false;
    int pointer_switches_ = 0;
    std::vector<PointerEvent> pointer_events_;  // arrived, not yet taken
};

// Key events of the machine's keyboard, for scripts.
namespace keys {
KeyEvent character(char ch);
inline constexpr KeyEvent enter{13, scan_code::enter};
inline constexpr KeyEvent escape{27, scan_code::escape};
inline constexpr KeyEvent backspace{8, scan_code::backspace};
inline constexpr KeyEvent up{0, scan_code::up};
inline constexpr KeyEvent down{0, scan_code::down};
inline constexpr KeyEvent left{0, scan_code::left};
inline constexpr KeyEvent right{0, scan_code::right};
constexpr KeyEvent function(int n) { return KeyEvent{0, scan_code::function(n)}; }
}  // namespace keys

// Pointer events, for scripts: at a display cell (row, column), with the left button unless told.
namespace pointing {
constexpr PointerEvent press(int row, int column, PointerButton button = PointerButton::left) {
    return PointerEvent{PointerEvent::Kind::press, button, row, column};
}
constexpr PointerEvent move(int row, int column, PointerButton held = PointerButton::left) {
    return PointerEvent{PointerEvent::Kind::move, held, row, column};
}
constexpr PointerEvent release(int row, int column, PointerButton button = PointerButton::left) {
    return PointerEvent{PointerEvent::Kind::release, button, row, column};
}
constexpr PointerEvent wheel(bool up, int row = 1, int column = 1) {
    return PointerEvent{up ? PointerEvent::Kind::wheel_up : PointerEvent::Kind::wheel_down, PointerButton::none, row,
                        column};
}
}  // namespace pointing

}  // namespace flipreel
