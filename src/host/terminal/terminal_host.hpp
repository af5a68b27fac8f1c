#pragma once
// The terminal front-end: draws the display on a text terminal described by terminfo (code page 437 glyphs,
// the 16 colours, blinking, border, cursor, picture position) and delivers key presses decoded from
// the terminal's bytes by a reader thread, the emulation's keyboard interrupt. It leaves the terminal
// as it found it on every way out, a terminating signal or a vanished terminal included.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/clock.hpp"
#include "console/host_port.hpp"
#include "console/scan_codes.hpp"
#include "host/audio/audio_output.hpp"
#include "host/kept_view.hpp"
#include "host/terminal/key_reader.hpp"
#include "host/terminal/palette.hpp"
#include "host/terminal/picture_layout.hpp"
#include "host/terminal/screen_writer.hpp"
#include "host/terminal/terminal_frame.hpp"
#include "host/terminal/tty_session.hpp"

namespace flipreel {

struct TerminalOptions {
    using Wide40 = DoubledCells;
    Wide40 wide40 = Wide40::automatic;
    std::optional<ColourDepth> colours;  // --colors: what terminfo and the environment say, overridden
    KeyForms key_forms = KeyForms::player;
};

class TerminalHost final : public Host {
public:
    // An error text when there is no terminal to run on (TERM unset or unknown to terminfo, no tty),
    // or nothing when there is. Touches nothing on the screen.
    [[nodiscard]] static std::optional<std::string> check_terminal();

    // Takes over the terminal: stdin/stdout when both are one, else /dev/tty. Throws
    // SetupError (terminal) when that is impossible. audio may be null (silence) and must outlive the
    // host.
    TerminalHost(Clock& clock, AudioOutput* audio, TerminalOptions options = {});
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // Host
    void present(const DisplayView& view) override;
    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override;
    void take_events(std::vector<KeyEvent>& events) override;
    // Mouse reports (xterm's modes 1000, 1002 and 1006: presses, releases, moves with a button held,
    // the wheel, in SGR form) while the program has the pointer on, and on again after a suspend.
    void report_pointer(bool on) override;
    void take_pointer_events(std::vector<PointerEvent>& events) override;
    void play_tone(const Tone& tone) override;
    void stop_sound() override;
    void restore() override;
    void release() override;
    void retake() override;
    InputSignal& input_signal() override { return input_signal_; }

    // Blinking cells alternate with blank at the display's own rate (render/cell_look.hpp): 16
    // refreshes on, 16 off at 60 Hz, about this long each.
    static constexpr Nanoseconds blink_phase{266'666'667};
    // How late a blink change may be drawn so that it shares the wake-up of a deadline that
    // follows it (a page flip at the fastest speed comes every 32 ms).
    static constexpr Nanoseconds blink_may_wait{34'000'000};

private:
    struct CursorState {
        bool shown = false;
        int row = 0;
        int column = 0;
        int shape = 0;
        friend bool operator==(const CursorState&, const CursorState&) = default;
    };

    void start_screen();
    [[nodiscard]] std::string entering_bytes() const;
    [[nodiscard]] std::string leaving_bytes();
    [[nodiscard]] std::string emergency_bytes() const;
    // A report at a terminal cell as a pointer event at a cell of the picture; nothing where it is
    // off the picture (a release there is kept, at the picture's nearest cell: the button is up).
    [[nodiscard]] std::optional<PointerEvent> on_picture(PointerEvent report) const;
    void check_signals();
    void suspend();
    void resume_screen();
    void follow_resize();
    [[noreturn]] static void end_by_signal(int signal_number);

    [[nodiscard]] bool same_as_kept(const DisplayView& view) const;
    void keep(const DisplayView& view);
    [[nodiscard]] Nanoseconds on_system_clock(Nanoseconds t, Nanoseconds now) const;
    void apply_resize();
    void render();
    void render_notice(const PictureLayout& layout, int columns, int rows, std::string& out);
    void render_picture(const PictureLayout& layout, int columns, int rows, std::string& out);
    void place_cursor(const PictureLayout& layout, std::string& out);
    void read_terminal_size();
    void recheck_unknown_size();

    Clock& clock_;
    AudioOutput* audio_;
    TerminalOptions options_;

    // The terminal.
    TtySession session_;
    bool restored_ = false;
    bool released_ = false;  // another program has the terminal
    ColourDepth depth_ = ColourDepth::monochrome;
    bool in_greys_ = false;               // NO_COLOR: the black-and-white display's look
    bool line_drawing_ = false;           // glyphs may come from the line-drawing set (a locale not UTF-8)
    std::optional<ScreenWriter> writer_;  // while the terminal is ours
    ScreenWriter& writer();
    // The part of a terminal drawn on, from its top left corner: the frame and the writer keep a cell
    // for every cell drawn (a terminal of 65535x65535 would want 68 GB of them), and no real terminal
    // is this large.
    static constexpr int max_drawn_columns = 1024;
    static constexpr int max_drawn_rows = 512;
    int terminal_columns_ = 80;
    int terminal_rows_ = 24;
    bool size_unknown_ = false;  // the terminal reported 0x0: terminfo's size stands in
    static constexpr std::chrono::milliseconds size_retry{250};

    // The keyboard interrupt.
    InputSignal input_signal_;
    KeyReader reader_;
    bool pointer_on_ = false;
    bool pointer_ever_on_ = false;  // the ways out turn mouse reports off again
    std::vector<PointerEvent> pointer_reports_;

    // What was presented, and what is on the terminal.
    KeptView kept_;  // the view presented last
    bool has_blinking_ = false;
    bool drawn_blink_on_ = true;
    bool size_changed_ = true;
    bool repaint_owed_ = false;    // the last drawing did not reach the terminal
    unsigned continues_seen_ = 0;  // SIGCONTs the screen has been made whole after
    bool showing_notice_ = false;
    std::string drawn_notice_;
    int drawn_columns_ = 0;
    int drawn_rows_ = 0;
    TerminalFrame frame_;                        // the picture being drawn, a cell per terminal cell
    std::optional<PictureLayout> drawn_layout_;  // where the picture stands (none: the notice, or nothing)
    std::string out_;                            // the bytes of one drawing
    CursorState cursor_{};
    bool cursor_known_ = false;
};

}  // namespace flipreel
