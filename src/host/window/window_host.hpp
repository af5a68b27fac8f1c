#pragma once
// The window front-end (SDL): the display drawn by the pixel renderer into a resizable window, keys
// from SDL's key and text events, the speaker through the audio output. It draws only when the
// picture changed or a blink phase turned, and otherwise sleeps in SDL's event wait until the
// deadline. Closing the window, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1 and SIGALRM end
// the program as a terminating signal does (EndRequest; SIGTERM's for the close button), and a
// broken display connection as a vanished terminal does (SIGHUP's); restore() writes the screenshot
// and closes the window.

#include <SDL.h>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/kept_view.hpp"
#include "host/window/window_front_end.hpp"

namespace flipreel {

class WindowHost final : public WindowFrontEnd {
public:
    // The window, or nullptr with the reason in error (no display, SDL's video does not start).
    static std::unique_ptr<WindowHost> open(const WindowSetup& setup, std::string& error);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Host
    void present(const DisplayView& view) override;
    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override;
    void take_events(std::vector<KeyEvent>& events) override;
    // The mouse over the picture, while the program has the pointer on.
    void report_pointer(bool on) override;
    void take_pointer_events(std::vector<PointerEvent>& events) override;
    void play_tone(const Tone& tone) override;
    void stop_sound() override;
    void restore() override;
    void release() override;
    void retake() override;
    void show_report(const std::string& report) override;
    InputSignal& input_signal() override { return input_signal_; }

    // Most presses one call hands over before the rest wait for the next; beyond this many waiting
    // presses the oldest are dropped.
    static constexpr std::size_t queue_limit = 256;

private:
    explicit WindowHost(const WindowSetup& setup);
    bool start(std::string& error);

    // Signals arrive through a pipe; a watcher thread turns each into an SDL event that wakes the
    // program thread's wait.
    bool start_signal_watch(std::string& error);
    void stop_signal_watch();
    void watch_signals();
    void wake_program_thread();
    // Throws EndRequest when a signal asked for the end or the display's connection is gone.
    void check_ending() const;

    void handle(const SDL_Event& event);
    void handle_all_pending();
    static bool next_event_is_text();
    void wait_for_event(int timeout);
    void deliver(std::vector<KeyEvent>& events);
    void queue_key(KeyEvent key);
    void handle_pointer(const SDL_Event& event);
    void queue_pointer(PointerEvent event);
    // The display cell (1-based) under a window point; nothing off the picture's cells.
    struct Cell {
        int row = 1;
        int column = 1;
    };
    [[nodiscard]] std::optional<Cell> cell_at(int window_x, int window_y, bool clamp) const;
    void toggle_full_screen();
    void follow_visibility(std::uint8_t window_event);

    [[nodiscard]] bool same_as_kept(const DisplayView& view) const;
    void keep(const DisplayView& view);
    [[nodiscard]] bool blink_turned(Nanoseconds now) const;
    [[nodiscard]] Nanoseconds next_wake_for_blink(Nanoseconds now) const;
    void draw();
    // Where the picture goes in a window of that size.
    [[nodiscard]] SDL_Rect destination(int width, int height) const;
    // The window's surface from the frame: all of it, or the part covering a rectangle of the
    // frame (rectangles of it); what was painted is sent to the screen.
    void paint_all();
    void paint(const std::vector<SDL_Rect>& changed);
    SDL_Rect paint_into(SDL_Surface* surface, const SDL_Rect& changed);
    void write_screenshot();

    const Clock& clock_;
    AudioOutput* audio_;
    WindowOptions options_;
    InputSignal input_signal_;

    SDL_Window* window_ = nullptr;
    bool video_started_ = false;
    bool restored_ = false;
    bool full_screen_ = false;
    SDL_Rect windowed_{};        // where the window was before it covered the display (no window manager)
    bool out_of_sight_ = false;  // minimized or unmapped: nothing is painted

    // The signal watch.
    std::uint32_t signal_event_ = 0;
    int signal_pipe_[2] = {-1, -1};
    int stop_pipe_[2] = {-1, -1};
    int wake_pipe_[2] = {-1, -1};  // wakes the program thread's wait on X
    int display_fd_ = -1;          // the X connection's descriptor; -1 when the window is not on X
    std::thread watcher_;
    std::atomic<int> ending_signal_{0};

    // Keys.
    std::deque<KeyEvent> pending_;
    bool swallow_text_ = false;  // the key just pressed was delivered as a key: its text is not a press

    // The pointer: on while the program asks; events not yet taken; the cell of the last move
    // reported (a move within a cell is none).
    bool pointer_on_ = false;
    std::deque<PointerEvent> pointer_pending_;
    std::optional<Cell> moved_to_;

    // What was presented and what is drawn.
    KeptView kept_;          // the view presented last
    ViewBlinking blinking_;  // what of the kept view blinks
    render::BlinkPhases drawn_phases_{};
    render::IndexedFrame frame_;        // the frame on the screen
    render::IndexedFrame drawn_frame_;  // the one before it, to find what changed
};

}  // namespace flipreel
