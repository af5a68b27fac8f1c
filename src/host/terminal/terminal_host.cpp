#include "host/terminal/terminal_host.hpp"

#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "console/setup_error.hpp"
#include "host/terminal/cell_look.hpp"
#include "render/cell_look.hpp"

namespace flipreel {

namespace {

// xterm's mouse modes: reports of presses and releases (1000), of moves while a button is held
// (1002), in SGR form, which says which button was released and has no limit on the coordinates
// (1006). Off in the opposite order.
constexpr std::string_view mouse_reports_on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view mouse_reports_off = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// Loads the terminfo entry of TERM for the terminal on fd, and lets it go (below, after term.h).
bool load_terminfo(int fd);
void unload_terminfo();

}  // namespace

// ---------------------------------------------------------------------------------------------
// Setting up and giving back the terminal

TerminalHost::TerminalHost(Clock& clock, AudioOutput* audio, TerminalOptions options)
    : clock_(clock),
      audio_(audio),
      options_(options),
      reader_(session_.in_fd(), session_.signal_fd(),
              KeyReader::Ending{[this] { session_.abandon_output(); },
                                [this](int status) { session_.emergency_exit(status); }}) {
    try {
        start_screen();
        reader_.set_input_signal(&input_signal_);
        reader_.start(key_table_for_current_terminal(options_.key_forms));
    } catch (...) {
        restore();
        throw;
    }
}

TerminalHost::~TerminalHost() { restore(); }

void TerminalHost::start_screen() {
    // The glyphs go out as the locale says the terminal takes them: UTF-8, or the locale's own
    // character set with the terminal's line-drawing set and ASCII stand-ins for what it lacks (said
    // once, where the shell shows it).
    std::setlocale(LC_CTYPE, "");
    if (!load_terminfo(session_.out_fd())) throw SetupError(SetupFailure::terminal, "cannot start the terminal");
    const std::string acsc = terminfo_capability("acsc");
    const std::string smacs = terminfo_capability("smacs");
    const std::string rmacs = terminfo_capability("rmacs");
    const GlyphEncoding glyphs = GlyphEncoding::for_current_locale({acsc, smacs, rmacs});
    if (!glyphs.utf8()) {
        const std::string note =
            "flipreel: the locale's character set is " + glyphs.codeset() +
            ", not UTF-8: glyphs it lacks are drawn with the terminal's line-drawing set and ASCII stand-ins\n";
        [[maybe_unused]] const std::size_t written = std::fwrite(note.data(), 1, note.size(), stderr);
        std::setlocale(LC_CTYPE, "C.UTF-8");
        line_drawing_ = true;
    }
    session_.enter_program_mode();
    // Keys typed before the program was ready are not meant for it.
    session_.discard_type_ahead();
    TerminalStrings strings = TerminalStrings::from_current_terminal();
    strings.line_feed_keeps_column = true;  // the tty session turns ONLCR off
    strings.glyphs = glyphs;
    const auto environment = [](const char* name) -> std::string_view {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    };
    const ColourFacts facts{strings.colours,     !strings.setaf.empty() && !strings.setab.empty(),
                            strings.rgb,         environment("COLORTERM"),
                            environment("TERM"), !environment("NO_COLOR").empty()};
    depth_ = choose_colour_depth(facts, options_.colours);
    in_greys_ = draws_in_greys(facts, options_.colours);
    read_terminal_size();
    writer_.emplace(std::move(strings), depth_ == ColourDepth::direct ? ColourValues::direct : ColourValues::indexed);
    (void)session_.write(entering_bytes());
    cursor_known_ = false;
    session_.set_emergency_bytes(emergency_bytes());
}

std::string TerminalHost::emergency_bytes() const {
    const std::string bytes = terminfo_capability("sgr0") + terminfo_capability("cnorm") + terminfo_capability("rmkx") +
                              terminfo_capability("rmcup");
    return pointer_ever_on_ ? std::string(mouse_reports_off) + bytes : bytes;
}

std::string TerminalHost::entering_bytes() const {
    // The program's own screen, the keypad sending its keys as keys (with NumLock off keypad 8 and 2
    // are Up and Down; with it on most terminals send the digits), blank, with no cursor until the
    // picture asks for one.
    std::string bytes = terminfo_capability("smcup") + terminfo_capability("smkx");
    // Where smacs shifts to a second character set (tmux, screen: SO), enacs makes that set the
    // line-drawing one.
    if (line_drawing_) bytes += terminfo_capability("enacs");
    // Mouse reports another program may have left on would only arrive as noise.
    if (!terminfo_capability("kmous").empty()) bytes += "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1015l";
    // The program's own reports, asked for again (after a suspend).
    if (pointer_on_) bytes += mouse_reports_on;
    return bytes + terminfo_capability("sgr0") + terminfo_capability("clear") + terminfo_capability("civis");
}

std::string TerminalHost::leaving_bytes() {
    // The cursor to the bottom line (where a terminal without a screen of its own for programs goes
    // on), plain colours, a normal cursor and keypad, the shell's screen back.
    std::string bytes;
    if (pointer_ever_on_) bytes += mouse_reports_off;
    writer().move_cursor(terminal_rows_ - 1, 0, bytes);
    return bytes + terminfo_capability("sgr0") + terminfo_capability("op") + terminfo_capability("cnorm") +
           terminfo_capability("rmkx") + terminfo_capability("rmcup");
}

void TerminalHost::read_terminal_size() {
    winsize size{};
    size_unknown_ = !(::ioctl(session_.out_fd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0);
    if (!size_unknown_) {
        terminal_rows_ = size.ws_row;
        terminal_columns_ = size.ws_col;
    } else if (::tigetnum("lines") > 0 && ::tigetnum("cols") > 0) {
        terminal_rows_ = ::tigetnum("lines");
        terminal_columns_ = ::tigetnum("cols");
    }
}

void TerminalHost::recheck_unknown_size() {
    const int columns = terminal_columns_;
    const int rows = terminal_rows_;
    read_terminal_size();
    if (size_unknown_ || (columns == terminal_columns_ && rows == terminal_rows_)) return;
    size_changed_ = true;
    render();
}

void TerminalHost::restore() {
    if (restored_) return;
    restored_ = true;
    reader_.stop();
    if (writer_) {
        // Released, the terminal is already as it was found, or the other program's.
        if (!released_) (void)session_.write(leaving_bytes());
        writer_.reset();
        unload_terminfo();
    }
    session_.restore();
}

void TerminalHost::report_pointer(bool on) {
    if (restored_ || on == pointer_on_) return;
    pointer_on_ = on;
    reader_.want_pointer_reports(on);
    if (on && !pointer_ever_on_) {
        pointer_ever_on_ = true;
        session_.set_emergency_bytes(emergency_bytes());
    }
    if (writer_) (void)session_.write(on ? mouse_reports_on : mouse_reports_off);
}

void TerminalHost::take_pointer_events(std::vector<PointerEvent>& events) {
    if (!pointer_on_) return;
    pointer_reports_.clear();
    reader_.take_pointer_reports(pointer_reports_);
    for (const PointerEvent& report : pointer_reports_) {
        if (const std::optional<PointerEvent> event = on_picture(report)) events.push_back(*event);
    }
}

std::optional<PointerEvent> TerminalHost::on_picture(PointerEvent report) const {
    if (!drawn_layout_) return std::nullopt;
    const PictureLayout& layout = *drawn_layout_;
    int column = report.column - 1 - layout.left;
    int row = report.row - 1 - layout.top;
    const bool inside = column >= 0 && column < layout.columns && row >= 0 && row < layout.rows;
    if (!inside && report.kind != PointerEvent::Kind::release) return std::nullopt;
    column = std::clamp(column, 0, layout.columns - 1);
    row = std::clamp(row, 0, layout.rows - 1);
    report.column = column / layout.cell_columns + 1;
    report.row = row + 1;
    return report;
}

// Another program takes the terminal: given back as at a suspend, and its keys left alone (the
// reader reads nothing until the terminal is taken again).
void TerminalHost::release() {
    if (restored_ || released_) return;
    released_ = true;
    if (audio_ != nullptr) audio_->stop();
    reader_.pause();
    (void)session_.write(leaving_bytes());
    session_.leave_program_mode();
}

void TerminalHost::retake() {
    if (restored_ || !released_) return;
    released_ = false;
    // What the other program left unread was typed for it.
    session_.discard_type_ahead();
    reader_.resume();
    resume_screen();
}

void TerminalHost::play_tone(const Tone& tone) {
    if (audio_ != nullptr) audio_->play(tone);
}

void TerminalHost::stop_sound() {
    if (audio_ != nullptr) audio_->stop();
}

// ---------------------------------------------------------------------------------------------
// The keyboard interrupt and the signals, through the key reader.

void TerminalHost::check_signals() {
    if (restored_) return;
    reader_.rethrow_failure();
    if (const int signal_number = reader_.ending_signal(); signal_number != 0) end_by_signal(signal_number);
    if (reader_.take_suspend()) suspend();
    // Continued after a stop from outside (SIGSTOP): whatever ran meanwhile may have changed the
    // modes and the screen. (A suspend of our own has resumed already.)
    if (reader_.take_continued() && TtySession::continue_count() != continues_seen_) resume_screen();
}

void TerminalHost::suspend() {
    if (audio_ != nullptr) audio_->stop();
    (void)session_.write(leaving_bytes());
    session_.leave_program_mode();
    TtySession::stop_process();
    resume_screen();
}

void TerminalHost::resume_screen() {
    continues_seen_ = TtySession::continue_count();
    session_.enter_program_mode();
    (void)session_.write(entering_bytes());
    writer().forget();
    cursor_known_ = false;
    read_terminal_size();
    size_changed_ = true;
    render();
}

void TerminalHost::follow_resize() {
    if (reader_.resize_pending() && !restored_) {
        apply_resize();
        render();
    }
}

// The run ends from outside: main silences the sound, gives the terminal back, finishes what is
// open and exits.
void TerminalHost::end_by_signal(int signal_number) { throw EndRequest{signal_number}; }

// ---------------------------------------------------------------------------------------------
// Waiting

void TerminalHost::take_events(std::vector<KeyEvent>& events) {
    check_signals();
    follow_resize();
    reader_.take_keys(events, input_signal_.polls());
}

void TerminalHost::wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) {
    check_signals();
    follow_resize();
    // A machine that waits with no end comes to no polling point before a key: a press held back
    // for one enters now.
    const bool waits_for_a_key = deadline == no_deadline;
    reader_.take_keys(events, input_signal_.polls(), waits_for_a_key);
    if (!events.empty() || (pointer_on_ && reader_.has_pointer_reports())) return;
    const Nanoseconds now = clock_.now();
    if (now >= deadline) return;
    Nanoseconds wake_at = deadline;
    const bool blinking = !restored_ && has_blinking_ && !showing_notice_;
    // A blink change shortly before the deadline waits for it: the caller presents before it waits
    // again, and the change goes out with that drawing instead of a wake-up of its own.
    const Nanoseconds blink_change = next_character_blink_change(now);
    const bool blink_waits_for_deadline = deadline != no_deadline && deadline - blink_change <= blink_may_wait;
    if (blinking && !blink_waits_for_deadline) wake_at = std::min(wake_at, blink_change);
    if (repaint_owed_) wake_at = std::min(wake_at, now + Nanoseconds(TtySession::stall_limit));
    // A terminal that gave no size (0x0) may get one without a resize signal reaching us: ask again.
    if (size_unknown_) wake_at = std::min(wake_at, now + Nanoseconds(size_retry));
    reader_.wait_until(wake_at == no_deadline ? no_deadline : on_system_clock(wake_at, now));
    if (size_unknown_ && !restored_) recheck_unknown_size();
    check_signals();
    follow_resize();
    const Nanoseconds woke = clock_.now();
    const bool blink_for_caller = blink_waits_for_deadline && woke >= deadline;
    if (repaint_owed_ || (blinking && !blink_for_caller && blink_phases_at(woke).characters_on != drawn_blink_on_))
        render();
    reader_.take_keys(events, input_signal_.polls(), waits_for_a_key);
}

// The moment t of the program's clock (now is its time) on the system's clock, where the key
// reader's waits are timed; as good as never when too far off to name there.
Nanoseconds TerminalHost::on_system_clock(Nanoseconds t, Nanoseconds now) const {
    if (const std::optional<Nanoseconds> mapped = clock_.on_system_clock(t)) return *mapped;
    const Nanoseconds system_now = KeyReader::monotonic_now();
    return t - now > no_deadline - system_now ? no_deadline : system_now + (t - now);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TerminalHost::present(const DisplayView& view) {
    if (restored_) return;
    check_signals();
    if (reader_.resize_pending()) apply_resize();
    const bool blink_changed = has_blinking_ && blink_phases_at(clock_.now()).characters_on != drawn_blink_on_;
    if (kept_.kept() && !size_changed_ && !blink_changed && same_as_kept(view)) return;
    keep(view);
    render();
}

bool TerminalHost::same_as_kept(const DisplayView& view) const { return kept_.same_as(view); }

void TerminalHost::keep(const DisplayView& view) {
    kept_.keep(view);
    has_blinking_ = view_blinking(kept_.view()).characters;
}

void TerminalHost::apply_resize() {
    (void)reader_.take_resize();
    read_terminal_size();
    // After a resize the terminal's contents are anyone's guess (some reflow): repaint them all.
    size_changed_ = true;
}

void TerminalHost::render() {
    if (!kept_.kept() || !writer_) return;
    const int rows = std::min(terminal_rows_, max_drawn_rows);
    const int columns = std::min(terminal_columns_, max_drawn_columns);
    const PictureLayout layout = layout_picture(columns, rows, kept_.view().width, options_.wide40,
                                                kept_.view().picture_shift_columns, kept_.view().picture_shift_rows);
    // One buffer for every drawing, and one write of it.
    out_.clear();
    if (layout.fits) {
        render_picture(layout, columns, rows, out_);
        drawn_layout_ = layout;
    } else {
        render_notice(layout, columns, rows, out_);
        drawn_layout_.reset();
    }
    size_changed_ = false;
    repaint_owed_ = !session_.write(out_);
    if (repaint_owed_) {
        // What did not reach the terminal must not count as drawn.
        writer().forget();
        cursor_known_ = false;
        size_changed_ = true;
    }
}

ScreenWriter& TerminalHost::writer() {
    // render() draws only while the terminal is ours, and the writer exists exactly then.
    if (!writer_) throw std::logic_error("the terminal has been given back");
    return *writer_;
}

void TerminalHost::render_notice(const PictureLayout& layout, int columns, int rows, std::string& out) {
    std::string notice = too_small_notice(layout, columns, rows);
    if (showing_notice_ && !size_changed_ && notice == drawn_notice_) return;
    showing_notice_ = true;
    out += terminfo_capability("civis") + terminfo_capability("sgr0") + terminfo_capability("clear");
    writer().forget();
    const std::vector<std::string> lines = wrap_notice(notice, columns);
    drawn_notice_ = std::move(notice);
    const int first_row = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
    for (std::size_t i = 0; i < lines.size() && first_row + static_cast<int>(i) < rows; ++i) {
        const int length = static_cast<int>(lines[i].size());
        writer().move_cursor(first_row + static_cast<int>(i), std::max(0, (columns - length) / 2), out);
        out += lines[i].substr(0, static_cast<std::size_t>(columns));
        // The text moved the cursor where the writer did not put it: the next line's move is absolute.
        writer().forget();
    }
    cursor_known_ = false;
}

void TerminalHost::render_picture(const PictureLayout& layout, int columns, int rows, std::string& out) {
    const bool redraw_all = showing_notice_ || size_changed_ || drawn_columns_ != columns || drawn_rows_ != rows;
    showing_notice_ = false;
    if (redraw_all) {
        writer().forget();
        drawn_columns_ = columns;
        drawn_rows_ = rows;
    }
    drawn_blink_on_ = blink_phases_at(clock_.now()).characters_on;
    frame_.update(kept_.view(), layout, CellStyle{depth_, kept_.view().colour_burst && !in_greys_, drawn_blink_on_},
                  columns, rows);
    writer().draw(frame_.cells(), columns, rows, frame_.changes(), out);
    place_cursor(layout, out);
}

void TerminalHost::place_cursor(const PictureLayout& layout, std::string& out) {
    CursorState wanted;
    // A start line below the cell's eight scan lines draws no cursor.
    const DisplayView& kept = kept_.view();
    wanted.shown = kept.mode == DisplayMode::text && kept.cursor_visible && kept.cursor_start_line <= 7;
    if (wanted.shown) {
        wanted.row = layout.top + kept.cursor_row - 1;
        wanted.column = layout.left + (kept.cursor_column - 1) * layout.cell_columns;
        // An underline from scan line 5 down; a taller cursor is a block (very visible, where the
        // terminal has that).
        wanted.shape = kept.cursor_start_line >= 5 ? 1 : 2;
    }
    if (!cursor_known_ || wanted.shown != cursor_.shown || wanted.shape != cursor_.shape) {
        out += terminfo_capability(wanted.shown ? "cnorm" : "civis");
        if (wanted.shown && wanted.shape == 2) out += terminfo_capability("cvvis");
    }
    if (wanted.shown) writer().move_cursor(wanted.row, wanted.column, out);
    cursor_ = wanted;
    cursor_known_ = true;
}

}  // namespace flipreel

// ---------------------------------------------------------------------------------------------
// The terminfo check. term.h defines a macro for every capability name (columns, lines, ...), so it
// comes last, after everything that might use such a name.

#include <term.h>

namespace flipreel {
namespace {

bool load_terminfo(int fd) {
    int status = 0;
    return ::setupterm(nullptr, fd, &status) == OK;
}

void unload_terminfo() { ::del_curterm(::set_curterm(nullptr)); }

}  // namespace

std::optional<std::string> TerminalHost::check_terminal() {
    const char* type = std::getenv("TERM");
    // Said after the program's name ("flipreel: ..."), so the texts do not name it again.
    if (type == nullptr || *type == '\0') return std::string("a terminal is needed: TERM is not set");
    TERMINAL* const previous = cur_term;
    int status = 0;
    const int result = ::setupterm(type, STDOUT_FILENO, &status);
    // A terminal that cannot put the cursor where it is told (a "dumb" one) cannot show a page.
    const bool addresses_cursor = result == OK && !terminfo_capability("cup").empty();
    if (result == OK) ::del_curterm(cur_term);
    ::set_curterm(previous);
    if (result != OK) {
        if (status == 0) {
            return "the terminal type \"" + std::string(type) + "\" (TERM) is unknown: terminfo has no entry for it";
        }
        return std::string("the terminfo database to look up TERM cannot be found");
    }
    if (!addresses_cursor) {
        return "cannot draw on the terminal type \"" + std::string(type) + "\" (TERM): it cannot move the cursor";
    }
    const bool standard_tty = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    if (!standard_tty) {
        const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return std::string("a terminal is needed: there is none to run on");
        ::close(fd);
    }
    return std::nullopt;
}

}  // namespace flipreel
