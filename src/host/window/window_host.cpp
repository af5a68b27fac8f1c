#include "host/window/window_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/window/screenshot_target.hpp"
#include "host/window/window_keys.hpp"
#include "host/window/x11_connection.hpp"
#include "render/png_file.hpp"

namespace flipreel {
namespace {

// The picture on square dots with its border: 768x496 in every mode (window_picture).
constexpr int picture_width = 768;
constexpr int picture_height = 496;
// The screen's proportions around the picture: 640x400 dots fill a 4:3 screen, the border grows it
// in the same measure.
constexpr double screen_aspect = (picture_width / 640.0 * 4.0) / (picture_height / 400.0 * 3.0);
constexpr int default_window_width = 960;
constexpr const char* no_display = "no window: no display to open it on (DISPLAY and WAYLAND_DISPLAY are not set)";

// The signals that end the run as the close button does, the screenshot written: those that end it in
// the terminal too, and those whose default action would end the process with the picture unwritten.
constexpr std::array<int, 7> ending_signals{SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM};
std::atomic<int> signal_write_fd{-1};
std::array<struct sigaction, ending_signals.size()> previous_actions{};

extern "C" void on_ending_signal(int signal_number) {
    const int saved = errno;
    const int fd = signal_write_fd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal_number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

bool make_pipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0; }

void close_pipe(int fds[2]) {
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) ::close(fds[i]);
        fds[i] = -1;
    }
}

// SDL's reason for the failure just seen, and the video driver it came from; SDL leaves some
// failures without a reason.
std::string no_window_because() {
    const char* reason = SDL_GetError();
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string text =
        std::string("no window: ") + (reason != nullptr && *reason != '\0' ? reason : "SDL gave no reason");
    if (driver != nullptr) text += std::string(" (SDL's video driver: ") + driver + ")";
    return text;
}

int timeout_ms(Nanoseconds from, Nanoseconds to) {
    if (to == no_deadline) return -1;
    const auto ms = (to - from + Nanoseconds{999'999}) / Nanoseconds{1'000'000};
    return static_cast<int>(std::clamp<std::int64_t>(ms, 0, INT_MAX));
}

}  // namespace

WindowHost::WindowHost(const WindowSetup& setup) : clock_(*setup.clock), audio_(setup.audio), options_(setup.options) {}

std::unique_ptr<WindowHost> WindowHost::open(const WindowSetup& setup, std::string& error) {
    if (setup.clock == nullptr) {
        error = "no clock";
        return nullptr;
    }
    std::unique_ptr<WindowHost> host(new WindowHost(setup));
    if (!host->start(error)) {
        host->restore();
        return nullptr;
    }
    return host;
}

bool WindowHost::start(std::string& error) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const auto set = [](const char* name) {
        const char* value = SDL_getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        error = no_display;
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = no_window_because();
        return false;
    }
    video_started_ = true;
    // SDL falls back to drawing into memory when no display answers; a window nobody sees is no window.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool invisible =
        driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    if (invisible && (asked == nullptr || SDL_strcmp(asked, driver) != 0)) {
        error = "no window: the display named by DISPLAY or WAYLAND_DISPLAY does not answer";
        return false;
    }
    // On X the window's own pixels go in shared memory with the display server, painted here where
    // the picture changed: the picture is small and changes rarely, and an OpenGL context costs far
    // more where GL is itself software (llvmpipe in a virtual machine or under Xvfb: 7% of a core for
    // the cursor's blink alone). Wayland's driver has no such pixels: its window surface needs SDL's
    // texture (an empty surface and no reason without it).
    const bool on_x = driver != nullptr && SDL_strcmp(driver, "x11") == 0;
    int width = default_window_width;
    int height = static_cast<int>(std::lround(default_window_width / screen_aspect));
    if (options_.initial_multiple > 0 || options_.scaling == WindowScaling::integer) {
        // No larger a multiple than the display's usable area (without panels and docks) holds.
        int multiple = std::max(1, options_.initial_multiple);
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
            multiple = std::clamp(std::min(usable.w / picture_width, usable.h / picture_height), 1, multiple);
        }
        width = picture_width * multiple;
        height = picture_height * multiple;
    }
    window_ = SDL_CreateWindow("Flipreel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        error = no_window_because();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, picture_width / 4, picture_height / 4);
    // SDL's own pixels on X need a screen of a pixel format it knows; an 8-bit (palette) or a 30-bit
    // screen gets SDL's texture, which converts.
    const std::uint32_t format = SDL_GetWindowPixelFormat(window_);
    if (on_x && format != SDL_PIXELFORMAT_UNKNOWN && !SDL_ISPIXELFORMAT_INDEXED(format)) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_GetWindowSurface(window_) == nullptr) {
        error = no_window_because();
        return false;
    }
    SDL_StartTextInput();
    display_fd_ = x11::watch_connection(window_);
    return start_signal_watch(error);
}

WindowHost::~WindowHost() { restore(); }

// ---------------------------------------------------------------------------------------------
// The end: the close button and the terminating signals.

bool WindowHost::start_signal_watch(std::string& error) {
    signal_event_ = SDL_RegisterEvents(1);
    if (signal_event_ == static_cast<std::uint32_t>(-1) || !make_pipe(signal_pipe_) || !make_pipe(stop_pipe_) ||
        !make_pipe(wake_pipe_)) {
        error = "no window: cannot watch for signals";
        return false;
    }
    signal_write_fd.store(signal_pipe_[1]);
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < ending_signals.size(); ++i) sigaction(ending_signals[i], &action, &previous_actions[i]);
    watcher_ = std::thread([this] { watch_signals(); });
    return true;
}

void WindowHost::watch_signals() {
    pollfd fds[2] = {{signal_pipe_[0], POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        unsigned char signal_number = 0;
        if (::read(signal_pipe_[0], &signal_number, 1) == 1 && ending_signal_.load() == 0) {
            ending_signal_.store(signal_number);
            input_signal_.raise();
            wake_program_thread();
        }
    }
}

void WindowHost::stop_signal_watch() {
    if (!watcher_.joinable()) return;
    signal_write_fd.store(-1);
    for (std::size_t i = 0; i < ending_signals.size(); ++i) sigaction(ending_signals[i], &previous_actions[i], nullptr);
    const unsigned char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_pipe_[1], &stop, 1);
    watcher_.join();
    close_pipe(signal_pipe_);
    close_pipe(stop_pipe_);
    close_pipe(wake_pipe_);
}

// On X the program thread waits on the connection and the wake pipe itself. Elsewhere it waits in
// SDL's event wait, which an event pushed from this thread ends; on X that push would go out on a
// second connection of SDL's, which Xlib cannot be kept from ending the process on when it breaks.
void WindowHost::wake_program_thread() {
    if (display_fd_ >= 0) {
        const unsigned char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_pipe_[1], &byte, 1);
        return;
    }
    SDL_Event event{};
    event.type = signal_event_;
    SDL_PushEvent(&event);
}

void WindowHost::check_ending() const {
    if (restored_) return;
    if (const int signal_number = ending_signal_.load(); signal_number != 0) throw EndRequest{signal_number};
    // A display connection gone ends the run as a vanished terminal does.
    if (display_fd_ >= 0 && x11::connection_lost()) throw EndRequest{SIGHUP};
}

void WindowHost::restore() {
    if (restored_) return;
    restored_ = true;
    write_screenshot();
    stop_signal_watch();
    // The window is hidden, not destroyed: SDL wakes a waiting window by sending it an event over a
    // display connection of its own, which the display may serve after this connection's requests,
    // and a wake-up that found the window destroyed would be an X error, which ends the process with
    // status 1. The run is over; the display closes the window with the connection when it ends.
    if (window_ != nullptr) {
        if (display_fd_ < 0 || !x11::connection_lost()) SDL_HideWindow(window_);
    } else if (video_started_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);  // no window was made: nothing can be woken
        video_started_ = false;
    }
}

// Another program opens a window of its own: this one steps aside until it has ended.
void WindowHost::release() {
    if (restored_) return;
    if (audio_ != nullptr) audio_->stop();
    if (window_ != nullptr) SDL_HideWindow(window_);
}

// Keys pressed and clicks made while the other program ran were its own, even where this window had
// the focus.
void WindowHost::retake() {
    if (restored_) return;
    if (window_ != nullptr) {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
    }
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    pending_.clear();
    pointer_pending_.clear();
    moved_to_.reset();
    swallow_text_ = false;
    paint_all();
}

void WindowHost::write_screenshot() {
    if (options_.screenshot_path.empty() || frame_.pixels.empty()) return;
    // What was found fit at the start may have been replaced since.
    if (const auto problem = screenshot_target_problem(options_.screenshot_path)) {
        std::fprintf(stderr, "flipreel: %s\n", problem->c_str());
        return;
    }
    const render::RgbFrame picture = window_picture(frame_, kept_.view().width == 80 ? 80 : 40, options_.font);
    if (const auto problem = render::write_png(options_.screenshot_path, picture)) {
        std::fprintf(stderr, "flipreel: %s\n", problem->c_str());
    }
}

// The report in white on red on the picture's last rows (as many as it takes, at most five), over
// what the picture showed; the cursor hidden.
void WindowHost::show_report(const std::string& report) {
    if (restored_ || window_ == nullptr || !kept_.kept() || kept_.view().mode != DisplayMode::text) return;
    SDL_SetWindowTitle(window_, ("Flipreel: " + report).c_str());
    const int width = kept_.view().width == 80 ? 80 : 40;
    std::vector<std::uint8_t> cells(kept_.view().cells.begin(), kept_.view().cells.end());
    cells.resize(static_cast<std::size_t>(width) * 25 * 2, 0);
    const std::string text = " " + report + " (press a key) ";
    const int lines = std::min(
        5, static_cast<int>((text.size() + static_cast<std::size_t>(width) - 1) / static_cast<std::size_t>(width)));
    for (int i = 0; i < lines * width; ++i) {
        const auto at = static_cast<std::size_t>((25 - lines) * width + i) * 2;
        const auto index = static_cast<std::size_t>(i);
        const auto ch = index < text.size() ? static_cast<unsigned char>(text[index]) : ' ';
        cells[at] = static_cast<std::uint8_t>(ch >= 0x20 && ch < 0x7F ? ch : '?');
        cells[at + 1] = 0x4F;
    }
    DisplayView view = kept_.view();
    view.cells = cells;
    view.row_generations = {};
    view.cursor_visible = false;
    keep(view);
    draw();
    pending_.clear();
    try {
        while (pending_.empty()) {
            check_ending();
            wait_for_event(-1);
        }
    } catch (const EndRequest&) {
        // The close button or a signal: the run was over already.
    }
}

void WindowHost::play_tone(const Tone& tone) {
    if (audio_ != nullptr) audio_->play(tone);
}

void WindowHost::stop_sound() {
    if (audio_ != nullptr) audio_->stop();
}

// ---------------------------------------------------------------------------------------------
// Events

void WindowHost::handle(const SDL_Event& event) {
    if (event.type == signal_event_) check_ending();
    switch (event.type) {
    case SDL_QUIT: throw EndRequest{SIGTERM};
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw EndRequest{SIGTERM};
        follow_visibility(event.window.event);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            paint_all();
        }
        break;
    case SDL_KEYDOWN: {
        const KeyMapping mapping = map_key_down(event.key.keysym, options_.key_forms);
        switch (mapping.action) {
        case KeyAction::key:
            if (mapping.unless_text && next_event_is_text()) {
                swallow_text_ = false;
                break;
            }
            queue_key(mapping.key);
            swallow_text_ = true;
            break;
        case KeyAction::full_screen:
            if (event.key.repeat == 0) toggle_full_screen();
            swallow_text_ = true;
            break;
        case KeyAction::text: swallow_text_ = false; break;
        case KeyAction::ignored: swallow_text_ = true; break;
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL: handle_pointer(event); break;
    case SDL_TEXTINPUT:
        if (!swallow_text_) {
            std::vector<KeyEvent> keys;
            map_text(event.text.text, keys);
            for (const KeyEvent& key : keys) queue_key(key);
        }
        break;
    default: break;
    }
}

// SDL queues a key's text event right after the key's own, from the same event of the display.
bool WindowHost::next_event_is_text() {
    SDL_Event next;
    return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT;
}

void WindowHost::handle_all_pending() {
    if (restored_) return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
}

void WindowHost::queue_key(KeyEvent key) {
    if (pending_.size() >= queue_limit) pending_.pop_front();
    pending_.push_back(key);
}

void WindowHost::report_pointer(bool on) {
    pointer_on_ = on;
    pointer_pending_.clear();
    moved_to_.reset();
}

void WindowHost::take_pointer_events(std::vector<PointerEvent>& events) {
    events.insert(events.end(), pointer_pending_.begin(), pointer_pending_.end());
    pointer_pending_.clear();
}

void WindowHost::queue_pointer(PointerEvent event) {
    if (pointer_pending_.size() >= queue_limit) {
        const auto is_move = [](const PointerEvent& e) { return e.kind == PointerEvent::Kind::move; };
        const auto oldest_move = std::find_if(pointer_pending_.begin(), pointer_pending_.end(), is_move);
        if (is_move(event) || oldest_move == pointer_pending_.end()) return;
        pointer_pending_.erase(oldest_move);
    }
    const SDL_Keymod held = SDL_GetModState();
    event.shift = (held & KMOD_SHIFT) != 0;
    event.ctrl = (held & KMOD_CTRL) != 0;
    event.alt = (held & KMOD_ALT) != 0;
    pointer_pending_.push_back(event);
}

void WindowHost::handle_pointer(const SDL_Event& event) {
    if (!pointer_on_ || !kept_.kept()) return;
    const auto button_of = [](std::uint8_t sdl_button) {
        switch (sdl_button) {
        case SDL_BUTTON_LEFT: return PointerButton::left;
        case SDL_BUTTON_MIDDLE: return PointerButton::middle;
        case SDL_BUTTON_RIGHT: return PointerButton::right;
        default: return PointerButton::none;
        }
    };
    PointerEvent pointer;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
        pointer.button = button_of(event.button.button);
        if (pointer.button == PointerButton::none) return;
        // A release off the picture still lets the button go, at the nearest cell.
        const std::optional<Cell> at = cell_at(event.button.x, event.button.y, !pressed);
        if (!at) return;
        pointer.kind = pressed ? PointerEvent::Kind::press : PointerEvent::Kind::release;
        pointer.row = at->row;
        pointer.column = at->column;
        moved_to_ = *at;
        break;
    }
    case SDL_MOUSEMOTION: {
        const std::optional<Cell> at = cell_at(event.motion.x, event.motion.y, false);
        if (!at || (moved_to_ && moved_to_->row == at->row && moved_to_->column == at->column)) return;
        moved_to_ = *at;
        const std::uint32_t state = event.motion.state;
        pointer.kind = PointerEvent::Kind::move;
        pointer.button = (state & SDL_BUTTON_LMASK) != 0   ? PointerButton::left
                         : (state & SDL_BUTTON_RMASK) != 0 ? PointerButton::right
                         : (state & SDL_BUTTON_MMASK) != 0 ? PointerButton::middle
                                                           : PointerButton::none;
        pointer.row = at->row;
        pointer.column = at->column;
        break;
    }
    case SDL_MOUSEWHEEL: {
        const int turned = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (turned == 0) return;
        pointer.kind = turned > 0 ? PointerEvent::Kind::wheel_up : PointerEvent::Kind::wheel_down;
        if (moved_to_) {
            pointer.row = moved_to_->row;
            pointer.column = moved_to_->column;
        }
        break;
    }
    default: return;
    }
    queue_pointer(pointer);
}

// Through the window's own scaling (the picture's place in the window, letterboxed) and the
// renderer's border, back to a cell of the page.
std::optional<WindowHost::Cell> WindowHost::cell_at(int window_x, int window_y, bool clamp) const {
    if (window_ == nullptr || frame_.width == 0 || frame_.height == 0) return std::nullopt;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    int window_width = 0;
    int window_height = 0;
    SDL_GetWindowSize(window_, &window_width, &window_height);
    if (surface == nullptr || window_width <= 0 || window_height <= 0) return std::nullopt;
    // The surface may have more pixels than the window has points (a high-density display).
    const std::int64_t x = static_cast<std::int64_t>(window_x) * surface->w / window_width;
    const std::int64_t y = static_cast<std::int64_t>(window_y) * surface->h / window_height;
    const SDL_Rect to = destination(surface->w, surface->h);
    if (to.w <= 0 || to.h <= 0) return std::nullopt;
    const auto floor_div = [](std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const std::int64_t frame_x = floor_div((x - to.x) * frame_.width, to.w);
    const std::int64_t frame_y = floor_div((y - to.y) * frame_.height, to.h);
    render::RenderOptions options;
    options.font = options_.font;
    options.border = true;
    const render::CellGrid grid = render::cell_grid(kept_.view(), options);
    std::int64_t column = floor_div(frame_x - grid.left, grid.cell_width);
    std::int64_t row = floor_div(frame_y - grid.top, grid.cell_height);
    const bool inside = column >= 0 && column < grid.columns && row >= 0 && row < grid.rows;
    if (!inside && !clamp) return std::nullopt;
    column = std::clamp<std::int64_t>(column, 0, grid.columns - 1);
    row = std::clamp<std::int64_t>(row, 0, grid.rows - 1);
    return Cell{static_cast<int>(row) + 1, static_cast<int>(column) + 1};
}

// Keys pressed quickly after one another are handed over as separate presses: a call takes them up to
// the first key that repeats one already taken, and the rest wait for the next polling point.
void WindowHost::deliver(std::vector<KeyEvent>& events) {
    const std::size_t first = events.size();
    while (!pending_.empty()) {
        const KeyEvent key = pending_.front();
        if (std::find(events.begin() + static_cast<std::ptrdiff_t>(first), events.end(), key) != events.end()) break;
        events.push_back(key);
        pending_.pop_front();
    }
    // What is left goes in at the next polling point.
    if (!pending_.empty()) input_signal_.raise();
}

void WindowHost::take_events(std::vector<KeyEvent>& events) {
    check_ending();
    handle_all_pending();
    if (!restored_ && blink_turned(clock_.now())) draw();
    deliver(events);
}

void WindowHost::wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) {
    check_ending();
    handle_all_pending();
    deliver(events);
    while (events.empty() && pointer_pending_.empty() && !restored_) {
        const Nanoseconds now = clock_.now();
        if (blink_turned(now)) draw();
        if (now >= deadline) return;
        const Nanoseconds wake_at = std::min(deadline, next_wake_for_blink(now));
        wait_for_event(timeout_ms(now, wake_at));
        check_ending();
        deliver(events);
    }
}

// Until an event arrives, a signal wakes the wait or timeout (ms, -1: none) passes; what arrived is handled.
void WindowHost::wait_for_event(int timeout) {
    if (display_fd_ < 0) {
        SDL_Event event;
        const int got = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
        if (got != 0) {
            handle(event);
            handle_all_pending();
        }
        return;
    }
    // Every event Xlib has read is handled before this wait (handle_all_pending), so the connection's
    // descriptor is readable when more come.
    pollfd fds[2] = {{display_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, timeout) > 0 && fds[1].revents != 0) {
        unsigned char drained[16];
        while (::read(wake_pipe_[0], drained, sizeof drained) > 0) {
        }
    }
    handle_all_pending();
}

void WindowHost::toggle_full_screen() {
    full_screen_ = !full_screen_;
    if (display_fd_ >= 0 && !x11::has_window_manager()) {
        // No window manager makes the window full screen, and SDL would draw a full screen's picture
        // into the window as it was: the window itself covers the display, and goes back after.
        if (full_screen_) {
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            SDL_Rect display{};
            if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) == 0) {
                SDL_SetWindowPosition(window_, display.x, display.y);
                SDL_SetWindowSize(window_, display.w, display.h);
            }
        } else {
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        }
    } else {
        SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    paint_all();
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool WindowHost::same_as_kept(const DisplayView& view) const { return kept_.same_as(view); }

void WindowHost::keep(const DisplayView& view) {
    kept_.keep(view);
    blinking_ = view_blinking(kept_.view());
}

void WindowHost::present(const DisplayView& view) {
    check_ending();
    if (restored_) return;
    if (same_as_kept(view) && !blink_turned(clock_.now())) return;
    keep(view);
    draw();
}

// A window out of sight (minimized, or unmapped) is not painted, and its blink wakes nothing; it is
// drawn afresh when it comes back.
void WindowHost::follow_visibility(std::uint8_t window_event) {
    switch (window_event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: out_of_sight_ = true; break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (out_of_sight_) {
            out_of_sight_ = false;
            if (kept_.kept()) draw();
            paint_all();
        }
        break;
    default: break;
    }
}

// Whether a blink phase that shows on the picture differs from the one drawn.
bool WindowHost::blink_turned(Nanoseconds now) const {
    if (!kept_.kept() || out_of_sight_) return false;
    const BlinkPhases phases = blink_phases_at(now);
    return (blinking_.characters && phases.characters_on != drawn_phases_.characters_on) ||
           (blinking_.cursor && phases.cursor_on != drawn_phases_.cursor_on);
}

Nanoseconds WindowHost::next_wake_for_blink(Nanoseconds now) const {
    if (!kept_.kept() || !blinking_.any() || out_of_sight_) return no_deadline;
    return blinking_.cursor ? next_blink_change(now) : next_character_blink_change(now);
}

void WindowHost::draw() {
    const render::BlinkPhases phases = render::blink_phases_at(clock_.now());
    render::RenderOptions options;
    options.font = options_.font;
    options.border = true;
    options.characters_blink_on = phases.characters_on;
    options.cursor_on = phases.cursor_on;
    std::swap(frame_, drawn_frame_);
    render::render_display(kept_.view(), options, frame_);
    drawn_phases_ = phases;
    if (out_of_sight_) return;  // kept for the screenshot; painted whole when the window is back
    // Only what changed goes to the screen: a blink of the cursor is one cell.
    if (frame_.width != drawn_frame_.width || frame_.height != drawn_frame_.height) {
        paint_all();
        return;
    }
    // Bands of consecutive changed rows, each as wide as its changes: a page flip that moves a few
    // things paints those, not the rectangle around all of them.
    std::vector<SDL_Rect> bands;
    const auto width = static_cast<std::size_t>(frame_.width);
    for (int y = 0; y < frame_.height; ++y) {
        const std::uint8_t* now = frame_.pixels.data() + static_cast<std::size_t>(y) * width;
        const std::uint8_t* before = drawn_frame_.pixels.data() + static_cast<std::size_t>(y) * width;
        if (std::memcmp(now, before, width) == 0) continue;
        int left = 0;
        while (now[left] == before[left]) ++left;
        int right = frame_.width;
        while (now[right - 1] == before[right - 1]) --right;
        if (!bands.empty() && bands.back().y + bands.back().h == y) {
            SDL_Rect& band = bands.back();
            const int band_right = std::max(band.x + band.w, right);
            band.x = std::min(band.x, left);
            band.w = band_right - band.x;
            ++band.h;
        } else {
            bands.push_back({left, y, right - left, 1});
        }
    }
    paint(bands);
}

SDL_Rect WindowHost::destination(int width, int height) const {
    if (options_.scaling == WindowScaling::integer) {
        const int multiple = std::max(1, std::min(width / picture_width, height / picture_height));
        const int w = picture_width * multiple;
        const int h = picture_height * multiple;
        return {(width - w) / 2, (height - h) / 2, w, h};
    }
    int w = width;
    auto h = static_cast<int>(std::lround(width / screen_aspect));
    if (h > height) {
        h = height;
        w = static_cast<int>(std::lround(height * screen_aspect));
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

void WindowHost::paint_all() {
    if (window_ == nullptr || frame_.pixels.empty()) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    paint_into(surface, {0, 0, frame_.width, frame_.height});
    SDL_UpdateWindowSurface(window_);
}

void WindowHost::paint(const std::vector<SDL_Rect>& changed) {
    if (window_ == nullptr || changed.empty()) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    std::vector<SDL_Rect> areas;
    areas.reserve(changed.size());
    for (const SDL_Rect& part : changed) {
        const SDL_Rect area = paint_into(surface, part);
        if (area.w > 0 && area.h > 0) areas.push_back(area);
    }
    if (!areas.empty()) SDL_UpdateWindowSurfaceRects(window_, areas.data(), static_cast<int>(areas.size()));
}

namespace {

// The first window pixel (from the picture's edge) that shows frame pixel frame_edge or one after it.
int first_window_pixel(int frame_edge, int frame_size, int window_size) {
    return static_cast<int>((static_cast<std::int64_t>(frame_edge) * window_size + frame_size - 1) / frame_size);
}

// Window pixels [begin, end) of a row in one colour. Four bytes a pixel is the usual surface (SDL
// aligns its rows to four bytes), filled as words.
void fill_span(std::uint8_t* row, int begin, int end, std::uint32_t colour, std::size_t pixel_bytes) {
    if (pixel_bytes == 4) {
        std::fill(reinterpret_cast<std::uint32_t*>(row) + begin, reinterpret_cast<std::uint32_t*>(row) + end, colour);
        return;
    }
    for (int x = begin; x < end; ++x)
        std::memcpy(row + static_cast<std::size_t>(x) * pixel_bytes, &colour, pixel_bytes);
}

}  // namespace

// Every window pixel in the picture's place takes the frame pixel it falls on (nearest), by one
// formula for the whole picture and for any part of it, so parts painted apart always join. A frame
// row is painted as runs of one colour, each run's window span filled at once; a frame row shown on
// several window rows is painted once and copied.
SDL_Rect WindowHost::paint_into(SDL_Surface* surface, const SDL_Rect& changed) {
    const SDL_Rect to = destination(surface->w, surface->h);
    const int x0 = std::max(0, to.x + first_window_pixel(changed.x, frame_.width, to.w));
    const int x1 = std::min(surface->w, to.x + first_window_pixel(changed.x + changed.w, frame_.width, to.w));
    const int y0 = std::max(0, to.y + first_window_pixel(changed.y, frame_.height, to.h));
    const int y1 = std::min(surface->h, to.y + first_window_pixel(changed.y + changed.h, frame_.height, to.h));
    if (x0 >= x1 || y0 >= y1) return {0, 0, 0, 0};

    std::array<std::uint32_t, 16> colours{};
    const auto& palette = render::display_palette();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = SDL_MapRGB(surface->format, palette[i].r, palette[i].g, palette[i].b);
    }
    // The frame columns the window's columns x0..x1 show, and where each begins in the window:
    // column first_column + i covers window pixels [edges[i], edges[i + 1]).
    const int first_column = static_cast<int>(static_cast<std::int64_t>(x0 - to.x) * frame_.width / to.w);
    const int last_column = static_cast<int>(static_cast<std::int64_t>(x1 - 1 - to.x) * frame_.width / to.w);
    std::vector<int> edges(static_cast<std::size_t>(last_column - first_column + 2));
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const int column = first_column + static_cast<int>(i);
        edges[i] = std::clamp(to.x + first_window_pixel(column, frame_.width, to.w), x0, x1);
    }
    const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    const auto pixel_bytes = static_cast<std::size_t>(surface->format->BytesPerPixel);
    const auto pitch = static_cast<std::size_t>(surface->pitch);
    const auto span_bytes = static_cast<std::size_t>(x1 - x0) * pixel_bytes;
    std::size_t previous_fy = SIZE_MAX;
    for (int y = y0; y < y1; ++y) {
        const auto fy = static_cast<std::size_t>(static_cast<std::int64_t>(y - to.y) * frame_.height / to.h);
        const std::uint8_t* from = frame_.pixels.data() + fy * static_cast<std::size_t>(frame_.width);
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * pitch;
        if (fy == previous_fy) {  // a frame row shown on several window rows: the same pixels again
            const std::uint8_t* above = row - pitch;
            std::memcpy(row + static_cast<std::size_t>(x0) * pixel_bytes,
                        above + static_cast<std::size_t>(x0) * pixel_bytes, span_bytes);
            continue;
        }
        previous_fy = fy;
        for (int column = first_column; column <= last_column;) {
            const std::uint8_t index = from[column] & 0x0F;
            int end = column + 1;
            while (end <= last_column && (from[end] & 0x0F) == index) ++end;
            fill_span(row, edges[static_cast<std::size_t>(column - first_column)],
                      edges[static_cast<std::size_t>(end - first_column)], colours[index], pixel_bytes);
            column = end;
        }
    }
    if (locked) SDL_UnlockSurface(surface);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace flipreel
