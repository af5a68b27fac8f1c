#include "host/terminal/terminal_host.hpp"

#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "host/terminal/cp437.hpp"

namespace flipreel {

// ---------------------------------------------------------------------------------------------
// Layout

namespace {
constexpr int picture_rows = 25;
}  // namespace

PictureLayout layout_picture(int terminal_columns, int terminal_rows, int text_width, TerminalOptions::Wide40 wide40,
                             int shift_columns, int shift_rows) {
    PictureLayout layout;
    bool wide = false;
    if (text_width == 40) {
        switch (wide40) {
        case TerminalOptions::Wide40::automatic: wide = terminal_columns >= 80 + 2; break;
        case TerminalOptions::Wide40::on: wide = terminal_columns >= 80; break;
        case TerminalOptions::Wide40::off: break;
        }
    }
    layout.cell_columns = wide ? 2 : 1;
    layout.columns = text_width * layout.cell_columns;
    layout.rows = picture_rows;
    layout.needed_columns = text_width;
    layout.needed_rows = picture_rows;
    layout.fits = terminal_columns >= layout.columns && terminal_rows >= layout.rows;
    if (!layout.fits) return layout;
    const int spare_columns = terminal_columns - layout.columns;
    const int spare_rows = terminal_rows - layout.rows;
    layout.left = std::clamp(spare_columns / 2 + shift_columns * layout.cell_columns, 0, spare_columns);
    layout.top = std::clamp(spare_rows / 2 + shift_rows, 0, spare_rows);
    return layout;
}

std::string too_small_notice(const PictureLayout& layout, int terminal_columns, int terminal_rows) {
    return "Flipreel needs a terminal of at least " + std::to_string(layout.needed_columns) + "x" +
           std::to_string(layout.needed_rows) + " (this one is " + std::to_string(terminal_columns) + "x" +
           std::to_string(terminal_rows) + ")";
}

std::vector<std::string> wrap_notice(const std::string& notice, int width) {
    if (static_cast<int>(notice.size()) <= width) return {notice};
    // The size in brackets starts a line of its own; the rest breaks between words.
    std::vector<std::string> lines;
    const auto bracket = notice.find(" (");
    for (const std::string& part : {notice.substr(0, bracket), notice.substr(bracket + 1)}) {
        std::string line;
        std::size_t start = 0;
        while (start < part.size()) {
            const std::size_t end = std::min(part.find(' ', start), part.size());
            const std::string word = part.substr(start, end - start);
            if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
            start = end + 1;
        }
        lines.push_back(line);
    }
    return lines;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Signals: the handler only writes the signal's number into a pipe that the reader thread watches;
// everything else happens on ordinary threads. Byte 0 in the same pipe asks the reader to stop.

std::atomic<int> signal_write_fd{-1};
constexpr std::array<int, 6> ending_signals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGWINCH};
std::array<struct sigaction, ending_signals.size()> previous_actions{};
int signal_read_fd = -1;

extern "C" void note_signal(int signal_number) {
    const int saved_errno = errno;
    const int fd = signal_write_fd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal_number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

void install_signal_handlers() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a pipe");
    signal_read_fd = fds[0];
    signal_write_fd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < ending_signals.size(); ++i)
        ::sigaction(ending_signals[i], &action, &previous_actions[i]);
}

void remove_signal_handlers() {
    for (std::size_t i = 0; i < ending_signals.size(); ++i)
        ::sigaction(ending_signals[i], &previous_actions[i], nullptr);
    const int write_fd = signal_write_fd.exchange(-1);
    if (write_fd >= 0) ::close(write_fd);
    if (signal_read_fd >= 0) ::close(signal_read_fd);
    signal_read_fd = -1;
}

void ask_reader_to_stop() {
    const int fd = signal_write_fd.load();
    const unsigned char stop = 0;
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, &stop, 1);
    }
}

// How long the reader waits, once the terminal is gone or a signal asked for the end, for the
// program thread to restore the terminal and exit before it does the bare minimum itself.
constexpr int ending_grace_ms = 3000;

// Loads the terminfo entry of TERM for the terminal on fd, and lets it go (below, after term.h).
bool load_terminfo(int fd);
void unload_terminfo();

// What the reader writes on its own in an emergency: plain attributes, a normal cursor, the
// shell's screen back. Taken from terminfo at the start.
std::string emergency_exit_bytes;

bool utf8_locale() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Setting up and giving back the terminal

TerminalHost::TerminalHost(Clock& clock, std::vector<std::string> arguments, AudioOutput* audio,
                           TerminalOptions options)
    : clock_(clock), arguments_(std::move(arguments)), audio_(audio), options_(options) {
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) throw std::runtime_error("cannot create an eventfd");
    try {
        open_terminal();
        install_signal_handlers();
        start_screen();
        start_reader();
    } catch (...) {
        restore();
        ::close(wake_fd_);
        throw;
    }
}

TerminalHost::~TerminalHost() {
    restore();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void TerminalHost::open_terminal() {
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        in_fd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
        out_fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    } else {
        in_fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        out_fd_ = in_fd_ < 0 ? -1 : ::fcntl(in_fd_, F_DUPFD_CLOEXEC, 3);
    }
    if (in_fd_ < 0 || out_fd_ < 0) throw std::runtime_error("no terminal to run on");
    have_saved_modes_ = ::tcgetattr(in_fd_, &saved_modes_) == 0;
}

void TerminalHost::start_screen() {
    // The glyphs go out as UTF-8; without a UTF-8 locale in the environment take the C one's.
    std::setlocale(LC_CTYPE, "");
    if (!utf8_locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
    if (!load_terminfo(out_fd_)) throw std::runtime_error("cannot start the terminal");
    if (have_saved_modes_) {
        // Every byte as it comes (the reader decodes keys and signals itself); output untranslated.
        termios modes = saved_modes_;
        modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | BRKINT | PARMRK);
        modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
        modes.c_lflag |= NOFLSH;
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        ::tcsetattr(in_fd_, TCSADRAIN, &modes);
    }
    const bool has_colours = !terminfo_capability("setaf").empty() && !terminfo_capability("setab").empty();
    depth_ = colour_depth_for(has_colours ? ::tigetnum("colors") : -1);
    read_terminal_size();
    writer_.emplace(TerminalStrings::from_current_terminal());
    // The program's own screen, blank, with no cursor until the picture asks for one.
    write_all(out_fd_, terminfo_capability("smcup") + terminfo_capability("sgr0") + terminfo_capability("clear") +
                           terminfo_capability("civis"));
    cursor_known_ = false;
    emergency_exit_bytes = terminfo_capability("sgr0") + terminfo_capability("cnorm") + terminfo_capability("rmcup");
}

void TerminalHost::read_terminal_size() {
    winsize size{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        terminal_rows_ = size.ws_row;
        terminal_columns_ = size.ws_col;
    } else if (::tigetnum("lines") > 0 && ::tigetnum("cols") > 0) {
        terminal_rows_ = ::tigetnum("lines");
        terminal_columns_ = ::tigetnum("cols");
    }
}

void TerminalHost::restore() {
    if (restored_) return;
    restored_ = true;
    stop_reader();
    if (writer_) {
        // The cursor to the bottom line (where a terminal without a screen of its own for programs
        // goes on), plain colours, a normal cursor, the shell's screen back.
        std::string bytes;
        writer_->move_cursor(terminal_rows_ - 1, 0, bytes);
        write_all(out_fd_, bytes + terminfo_capability("sgr0") + terminfo_capability("op") +
                               terminfo_capability("cnorm") + terminfo_capability("rmcup"));
        writer_.reset();
        unload_terminfo();
    }
    if (have_saved_modes_) ::tcsetattr(in_fd_, TCSADRAIN, &saved_modes_);
    remove_signal_handlers();
    if (in_fd_ >= 0) ::close(in_fd_);
    if (out_fd_ >= 0) ::close(out_fd_);
    in_fd_ = out_fd_ = -1;
}

void TerminalHost::replace_process(const std::string& path) {
    restore();
    if (before_replace_) before_replace_();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (std::size_t i = 1; i < arguments_.size(); ++i) argv.push_back(arguments_[i].data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
}

void TerminalHost::play_tone(const Tone& tone) {
    if (audio_ != nullptr) audio_->play(tone);
}

void TerminalHost::stop_sound() {
    if (audio_ != nullptr) audio_->stop();
}

// ---------------------------------------------------------------------------------------------
// The keyboard interrupt: a reader thread decodes the terminal's bytes and queues key presses.

void TerminalHost::start_reader() {
    reader_ = std::thread([this] { reader_loop(); });
}

void TerminalHost::stop_reader() {
    if (!reader_.joinable()) return;
    ask_reader_to_stop();
    reader_.join();
}

void TerminalHost::reader_loop() {
    KeyDecoder decoder(key_table_for_current_terminal());
    std::vector<KeyEvent> keys;
    std::array<char, 256> buffer{};
    bool reading = true;
    int ending = 0;
    const auto begin_ending = [&](int signal_number) {
        if (ending == 0) {
            ending = signal_number;
            ending_signal_.store(signal_number);
            raise_input_flag();
            wake_program();
        }
        reading = false;
    };
    for (;;) {
        std::array<pollfd, 2> fds{{{signal_read_fd, POLLIN, 0}, {in_fd_, POLLIN, 0}}};
        int timeout_ms = -1;
        if (ending != 0) {
            timeout_ms = ending_grace_ms;
        } else if (auto wait = decoder.pending_wait()) {
            timeout_ms = static_cast<int>(wait->count());
        }
        const int ready = ::poll(fds.data(), reading ? 2 : 1, timeout_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            begin_ending(SIGHUP);
            continue;
        }
        if (ready == 0) {
            if (ending != 0) {
                // The program thread did not come round to it: put the modes back and go.
                if (have_saved_modes_) ::tcsetattr(in_fd_, TCSANOW, &saved_modes_);
                write_all(out_fd_, emergency_exit_bytes);
                ::_exit(128 + ending);
            }
            decoder.timeout_passed(keys);
            deliver(keys);
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            unsigned char byte = 0;
            while (::read(signal_read_fd, &byte, 1) == 1) {
                if (byte == 0) return;
                if (byte == SIGWINCH) {
                    resize_pending_.store(true);
                    raise_input_flag();
                    wake_program();
                } else {
                    begin_ending(byte);
                }
            }
        }
        if (reading && fds[1].revents != 0) {
            const ssize_t n = ::read(in_fd_, buffer.data(), buffer.size());
            if (n > 0) {
                decoder.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), keys);
                deliver(keys);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                begin_ending(SIGHUP);  // the terminal has gone
            }
        }
    }
}

void TerminalHost::deliver(std::vector<KeyEvent>& keys) {
    if (keys.empty()) return;
    {
        std::lock_guard lock(queue_mutex_);
        queue_.insert(queue_.end(), keys.begin(), keys.end());
    }
    keys.clear();
    raise_input_flag();
    wake_program();
}

void TerminalHost::raise_input_flag() {
    if (std::atomic<bool>* flag = input_flag_.load()) flag->store(true);
}

void TerminalHost::wake_program() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

void TerminalHost::drain_wake() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
}

void TerminalHost::take_queue(std::vector<KeyEvent>& events) {
    std::lock_guard lock(queue_mutex_);
    events.insert(events.end(), queue_.begin(), queue_.end());
    queue_.clear();
}

void TerminalHost::check_signals() {
    if (const int signal_number = ending_signal_.load(); signal_number != 0 && !restored_) terminate(signal_number);
}

void TerminalHost::follow_resize() {
    if (resize_pending_.load() && !restored_) {
        apply_resize();
        render();
    }
}

void TerminalHost::terminate(int signal_number) {
    if (audio_ != nullptr) audio_->stop();
    restore();
    std::exit(128 + signal_number);
}

// ---------------------------------------------------------------------------------------------
// Waiting

void TerminalHost::take_events(std::vector<KeyEvent>& events) {
    check_signals();
    follow_resize();
    take_queue(events);
}

void TerminalHost::wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) {
    check_signals();
    follow_resize();
    take_queue(events);
    if (!events.empty()) return;
    const Nanoseconds now = clock_.now();
    if (now >= deadline) return;
    Nanoseconds wake_at = deadline;
    const bool blinking = !restored_ && has_blinking_ && !showing_notice_;
    if (blinking) wake_at = std::min(wake_at, next_blink_change(now));
    timespec timeout{};
    const bool forever = wake_at == no_deadline;
    if (!forever) {
        const auto wait = wake_at - now;
        timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
    }
    pollfd fd{wake_fd_, POLLIN, 0};
    ::ppoll(&fd, 1, forever ? nullptr : &timeout, nullptr);
    drain_wake();
    check_signals();
    follow_resize();
    if (blinking && blink_on(clock_.now()) != drawn_blink_on_) render();
    take_queue(events);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TerminalHost::present(const DisplayView& view) {
    if (restored_) return;
    check_signals();
    if (resize_pending_.load()) apply_resize();
    const bool blink_changed = has_blinking_ && blink_on(clock_.now()) != drawn_blink_on_;
    if (have_view_ && !size_changed_ && !blink_changed && same_as_kept(view)) return;
    keep(view);
    render();
}

bool TerminalHost::same_as_kept(const DisplayView& view) const {
    return view.mode == kept_.mode && view.colour_burst == kept_.colour_burst && view.width == kept_.width &&
           view.border_colour == kept_.border_colour && view.cursor_row == kept_.cursor_row &&
           view.cursor_column == kept_.cursor_column && view.cursor_visible == kept_.cursor_visible &&
           view.cursor_start_line == kept_.cursor_start_line && view.cursor_stop_line == kept_.cursor_stop_line &&
           view.picture_shift_columns == kept_.picture_shift_columns &&
           view.picture_shift_rows == kept_.picture_shift_rows && view.cells.size() == kept_cells_.size() &&
           std::equal(view.cells.begin(), view.cells.end(), kept_cells_.begin());
}

void TerminalHost::keep(const DisplayView& view) {
    kept_cells_.assign(view.cells.begin(), view.cells.end());
    kept_ = view;
    kept_.cells = std::span<const std::uint8_t>(kept_cells_);
    have_view_ = true;
    has_blinking_ = false;
    if (view.mode != DisplayMode::text) return;
    for (std::size_t i = 0; i + 1 < kept_cells_.size(); i += 2) {
        if ((kept_cells_[i + 1] & 0x80) != 0 && !is_blank_glyph(kept_cells_[i])) {
            has_blinking_ = true;
            return;
        }
    }
}

bool TerminalHost::blink_on(Nanoseconds now) const { return (now / blink_phase) % 2 == 0; }

Nanoseconds TerminalHost::next_blink_change(Nanoseconds now) const { return (now / blink_phase + 1) * blink_phase; }

void TerminalHost::apply_resize() {
    resize_pending_.store(false);
    read_terminal_size();
    // After a resize the terminal's contents are anyone's guess (some reflow): repaint them all.
    size_changed_ = true;
}

void TerminalHost::render() {
    if (!have_view_ || !writer_) return;
    const int rows = terminal_rows_;
    const int columns = terminal_columns_;
    const PictureLayout layout = layout_picture(columns, rows, kept_.width, options_.wide40,
                                                kept_.picture_shift_columns, kept_.picture_shift_rows);
    std::string out;
    if (layout.fits) {
        render_picture(layout, columns, rows, out);
    } else {
        render_notice(layout, columns, rows, out);
    }
    size_changed_ = false;
    write_all(out_fd_, out);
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
    }
    // The notice left the cursor somewhere the writer did not put it.
    writer().forget();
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
    frame_.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    drawn_blink_on_ = blink_on(clock_.now());
    const bool text = kept_.mode == DisplayMode::text;
    const TerminalCell border = cell_look(U' ', kept_.border_colour, kept_.border_colour, false);
    const TerminalCell black = cell_look(U' ', 0, 0, false);
    auto cell = frame_.begin();
    for (int row = 0; row < rows; ++row) {
        const int picture_row = row - layout.top;
        for (int column = 0; column < columns; ++column, ++cell) {
            const int picture_column = column - layout.left;
            const bool inside =
                picture_row >= 0 && picture_row < layout.rows && picture_column >= 0 && picture_column < layout.columns;
            if (!inside) {
                *cell = border;
                continue;
            }
            if (!text) {
                *cell = black;
                continue;
            }
            const int cell_index = picture_row * kept_.width + picture_column / layout.cell_columns;
            const auto index = static_cast<std::size_t>(cell_index) * 2;
            const std::uint8_t code = kept_cells_[index];
            const std::uint8_t attribute = kept_cells_[index + 1];
            const bool blanked = (attribute & 0x80) != 0 && !drawn_blink_on_;
            char32_t glyph = cp437_to_unicode(code);
            if (layout.cell_columns == 2) {
                const WideGlyph wide = wide_glyph(code);
                glyph = picture_column % 2 == 0 ? wide.left : wide.right;
            }
            *cell = cell_look(glyph, attribute & 0x0F, (attribute >> 4) & 0x07, blanked);
        }
    }
    writer().draw(frame_, columns, rows, out);
    place_cursor(layout, out);
}

TerminalCell TerminalHost::cell_look(char32_t glyph, int foreground, int background, bool hidden) const {
    if (!kept_.colour_burst) {
        foreground = grey_of(foreground);
        background = grey_of(background);
    }
    const TerminalColours colours = terminal_colours(depth_, foreground, background);
    TerminalCell cell;
    cell.glyph = hidden || colours.hidden || glyph == 0 ? U' ' : glyph;
    cell.foreground = static_cast<short>(colours.foreground);
    cell.background = static_cast<short>(colours.background);
    cell.bold = colours.bold;
    cell.reverse = colours.reverse;
    return cell;
}

void TerminalHost::place_cursor(const PictureLayout& layout, std::string& out) {
    CursorState wanted;
    // A start line below the cell's eight scan lines draws no cursor.
    wanted.shown = kept_.mode == DisplayMode::text && kept_.cursor_visible && kept_.cursor_start_line <= 7;
    if (wanted.shown) {
        wanted.row = layout.top + kept_.cursor_row - 1;
        wanted.column = layout.left + (kept_.cursor_column - 1) * layout.cell_columns;
        // An underline from scan line 5 down; a taller cursor is a block (very visible, where the
        // terminal has that).
        wanted.shape = kept_.cursor_start_line >= 5 ? 1 : 2;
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
    if (type == nullptr || *type == '\0') return std::string("Flipreel needs a terminal: TERM is not set.");
    TERMINAL* const previous = cur_term;
    int status = 0;
    const int result = ::setupterm(type, STDOUT_FILENO, &status);
    // A terminal that cannot put the cursor where it is told (a "dumb" one) cannot show a page.
    const bool addresses_cursor = result == OK && !terminfo_capability("cup").empty();
    if (result == OK) ::del_curterm(cur_term);
    ::set_curterm(previous);
    if (result != OK) {
        if (status == 0) {
            return "Flipreel does not know the terminal type \"" + std::string(type) +
                   "\" (TERM): terminfo has no entry for it.";
        }
        return std::string("Flipreel cannot find the terminfo database to look up TERM.");
    }
    if (!addresses_cursor) {
        return "Flipreel cannot draw on the terminal type \"" + std::string(type) +
               "\" (TERM): it cannot move the cursor.";
    }
    const bool standard_tty = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    if (!standard_tty) {
        const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return std::string("Flipreel needs a terminal: there is none to run on.");
        ::close(fd);
    }
    return std::nullopt;
}

}  // namespace flipreel
