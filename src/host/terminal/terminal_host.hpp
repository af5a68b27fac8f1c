#pragma once
// The terminal front-end: draws the display on a text terminal described by terminfo (code page 437 glyphs,
// the 16 colours, blinking, border, cursor, picture position) and delivers key presses decoded from
// the terminal's bytes by a reader thread, the emulation's keyboard interrupt. It leaves the terminal
// as it found it on every way out, a terminating signal or a vanished terminal included.

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/clock.hpp"
#include "console/host_port.hpp"
#include "host/audio/audio_output.hpp"
#include "host/terminal/key_decoder.hpp"
#include "host/terminal/palette.hpp"
#include "host/terminal/screen_writer.hpp"

namespace flipreel {

struct TerminalOptions {
    // 40-column text with each cell two terminal columns wide: automatic when the terminal has room
    // for 80 columns and a margin, on whenever 80 columns fit, off never.
    enum class Wide40 : std::uint8_t { automatic, on, off };
    Wide40 wide40 = Wide40::automatic;
};

// Where the picture (25 rows of 40 or 80 cells) stands on a terminal of a given size.
struct PictureLayout {
    bool fits = false;
    int cell_columns = 1;  // terminal columns per cell: 2 in the doubled 40-column mode
    int left = 0;          // terminal column and row of the picture's first cell
    int top = 0;
    int columns = 0;  // the picture's size on the terminal
    int rows = 25;
    int needed_columns = 0;  // the least terminal that shows this picture
    int needed_rows = 25;
    friend bool operator==(const PictureLayout&, const PictureLayout&) = default;
};
// shift_columns/shift_rows move the picture right/down by whole cells, no further than the margin allows.
[[nodiscard]] PictureLayout layout_picture(int terminal_columns, int terminal_rows, int text_width,
                                           TerminalOptions::Wide40 wide40, int shift_columns, int shift_rows);

// The notice shown when the terminal is too small for the picture.
[[nodiscard]] std::string too_small_notice(const PictureLayout& layout, int terminal_columns, int terminal_rows);
// The notice as lines no wider than width (a word longer than that is cut when drawn).
[[nodiscard]] std::vector<std::string> wrap_notice(const std::string& notice, int width);

class TerminalHost final : public Host {
public:
    // An error text when there is no terminal to run on (TERM unset or unknown to terminfo, no tty),
    // or nothing when there is. Touches nothing on the screen.
    [[nodiscard]] static std::optional<std::string> check_terminal();

    // Takes over the terminal: stdin/stdout when both are one, else /dev/tty. Throws
    // std::runtime_error when that is impossible. arguments: this process's argv, kept for
    // replace_process. audio may be null (silence) and must outlive the host.
    TerminalHost(Clock& clock, std::vector<std::string> arguments, AudioOutput* audio, TerminalOptions options = {});
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // The console's flag that tells it key presses have arrived (Console::input_ready()); the reader
    // thread sets it. May be null.
    void set_input_flag(std::atomic<bool>* flag) { input_flag_.store(flag); }
    // Run once the terminal has been given back, just before the process is replaced: the place for
    // a last message to the user, which the new program's screen would otherwise hide.
    void set_before_replace(std::function<void()> action) { before_replace_ = std::move(action); }

    // Host
    void present(const DisplayView& view) override;
    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override;
    void take_events(std::vector<KeyEvent>& events) override;
    void play_tone(const Tone& tone) override;
    void stop_sound() override;
    void restore() override;
    void replace_process(const std::string& path) override;

    // Blinking cells alternate with blank at the display's own rate: 16 frames on, 16 off at 60 Hz.
    static constexpr Nanoseconds blink_phase{266'666'667};

private:
    struct CursorState {
        bool shown = false;
        int row = 0;
        int column = 0;
        int shape = 0;
        friend bool operator==(const CursorState&, const CursorState&) = default;
    };

    void open_terminal();
    void start_screen();
    void start_reader();
    void stop_reader();
    void reader_loop();
    void deliver(std::vector<KeyEvent>& keys);
    void raise_input_flag();
    void wake_program();
    void drain_wake();
    void take_queue(std::vector<KeyEvent>& events);
    void check_signals();
    void follow_resize();
    [[noreturn]] void terminate(int signal_number);

    [[nodiscard]] bool same_as_kept(const DisplayView& view) const;
    void keep(const DisplayView& view);
    [[nodiscard]] bool blink_on(Nanoseconds now) const;
    [[nodiscard]] Nanoseconds next_blink_change(Nanoseconds now) const;
    void apply_resize();
    void render();
    void render_notice(const PictureLayout& layout, int columns, int rows, std::string& out);
    void render_picture(const PictureLayout& layout, int columns, int rows, std::string& out);
    [[nodiscard]] TerminalCell cell_look(char32_t glyph, int foreground, int background, bool hidden) const;
    void place_cursor(const PictureLayout& layout, std::string& out);
    void read_terminal_size();

    Clock& clock_;
    std::vector<std::string> arguments_;
    std::function<void()> before_replace_;
    AudioOutput* audio_;
    TerminalOptions options_;

    // The terminal.
    int in_fd_ = -1;
    int out_fd_ = -1;
    termios saved_modes_{};
    bool have_saved_modes_ = false;
    bool restored_ = false;
    ColourDepth depth_ = ColourDepth::monochrome;
    std::optional<ScreenWriter> writer_;  // while the terminal is ours
    ScreenWriter& writer();
    int terminal_columns_ = 80;
    int terminal_rows_ = 24;

    // The keyboard interrupt.
    std::thread reader_;
    int wake_fd_ = -1;  // eventfd: key presses, signals, a vanished terminal
    std::mutex queue_mutex_;
    std::vector<KeyEvent> queue_;
    std::atomic<std::atomic<bool>*> input_flag_{nullptr};
    std::atomic<bool> resize_pending_{false};
    std::atomic<int> ending_signal_{0};

    // What was presented, and what is on the terminal.
    std::vector<std::uint8_t> kept_cells_;
    DisplayView kept_{};
    bool have_view_ = false;
    bool has_blinking_ = false;
    bool drawn_blink_on_ = true;
    bool size_changed_ = true;
    bool showing_notice_ = false;
    std::string drawn_notice_;
    int drawn_columns_ = 0;
    int drawn_rows_ = 0;
    std::vector<TerminalCell> frame_;  // the picture being drawn, a cell per terminal cell
    CursorState cursor_{};
    bool cursor_known_ = false;
};

}  // namespace flipreel
