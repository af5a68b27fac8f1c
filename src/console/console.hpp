#pragma once
// The console: the emulated machine as the program sees it. Every operation the program uses is a
// member here, under its own name; the program reaches display, keyboard, speaker and disks only
// through them. Polling points, error routing and the end of the program are here; routine frames,
// dispatch and transfers are the flow of control's (console/control_flow.hpp).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/child_program.hpp"
#include "console/clock.hpp"
#include "console/control_flow.hpp"
#include "console/display.hpp"
#include "console/drives.hpp"
#include "console/error_sink.hpp"
#include "console/errors.hpp"
#include "console/file_service.hpp"
#include "console/host_port.hpp"
#include "console/keyboard.hpp"
#include "console/memory.hpp"
#include "console/mouse.hpp"
#include "console/sound.hpp"

namespace flipreel {

class Console final : public ErrorSink {
public:
    struct Options {
        // The machine found at launch: an 80-column colour text display, equipment word 0x0061.
        int launch_width = 80;
        std::uint16_t launch_equipment_word = 0x0061;
        // One delay iteration of the player's counted delay.
        Nanoseconds iteration_period{1'000'000};
    };

    // media: where the drives' media come from (a native build's are host_media(), in
    // console/drives/medium_kind.hpp); host, clock and media must outlive the console.
    Console(Host& host, Clock& clock, const MediaSource& media, Options options);
    Console(Host& host, Clock& clock, const MediaSource& media) : Console(host, clock, media, Options{}) {}

    // Record the machine state that the end of the program puts back, set the start display mode
    // (which clears it), and prepare keyboard, traps and sound.
    void power_on();

    // Run routine as the outermost flow; transfers (leave_routine_to, go_to) continue here without
    // growing the C++ stack. Returns when the outermost routine returns; ProgramEnd passes through.
    void run(Routine first) { control_.run(std::move(first)); }

    // ---- Display (text display and pages)
    void set_screen_mode(Opt mode, Opt colour_burst, Opt active = {}, Opt visual = {},
                         const Where& where = Where::current()) {
        display_.set_screen_mode(mode, colour_burst, active, visual, where);
    }
    void select_pages(int active, int visual, const Where& where = Where::current()) {
        display_.select_pages(active, visual, where);
    }
    void set_colors(Opt foreground, Opt background = {}, Opt border = {}, const Where& where = Where::current()) {
        display_.set_colors(foreground, background, border, where);
    }
    void clear_page() { display_.clear_page(); }
    void locate(Opt row, Opt column, Opt visible = {}, Opt start_line = {}, Opt stop_line = {},
                const Where& where = Where::current()) {
        display_.locate(row, column, visible, start_line, stop_line, where);
    }
    void print_text(std::string_view text, bool line_end = false) { display_.print_text(text, line_end); }
    [[nodiscard]] int read_screen_char(int row, int column, const Where& where = Where::current()) const {
        return display_.read_screen_char(row, column, where);
    }
    [[nodiscard]] int cursor_row() const { return display_.cursor_row(); }
    [[nodiscard]] int cursor_column() const { return display_.cursor_column(); }
    void set_width(int width, const Where& where = Where::current()) { display_.set_width(width, where); }
    [[nodiscard]] int read_memory_byte(int segment, int offset) const;
    void write_memory_byte(int segment, int offset, int value);
    void write_port(int port, int value) { display_.write_port(port, value); }

    // ---- Keyboard and key traps
    [[nodiscard]] std::string read_key() { return keyboard_.read_key(); }
    [[nodiscard]] std::optional<KeyEvent> read_key_press() { return keyboard_.read_key_press(); }
    void set_key_trap(int trap, Routine handler, const Where& where = Where::current()) {
        keyboard_.set_key_trap(trap, std::move(handler), where);
    }
    void enable_key_trap(int trap, const Where& where = Where::current()) { keyboard_.enable_key_trap(trap, where); }
    void disable_key_trap(int trap, const Where& where = Where::current()) { keyboard_.disable_key_trap(trap, where); }
    // ---- The mouse driver: off at the start; while on, the front-end reports the pointer, and the
    // waits for input end when a pointer event arrives as they do for a key.
    void set_pointer_on(bool on);
    [[nodiscard]] std::optional<PointerEvent> read_pointer_event() { return mouse_.read_event(); }

    [[noreturn]] void leave_routine_to(Routine routine) { control_.leave_routine_to(std::move(routine)); }
    // A direct transfer between screens: continue at routine as the new outermost flow.
    [[noreturn]] static void go_to(Routine routine) { ControlFlow::go_to(std::move(routine)); }

    // A polling point: take key presses that have arrived, then dispatch at most one queued trap.
    void poll() {
        if (input_.pass_polling_point()) take_host_events();
        control_.dispatch_if_queued();
    }
    [[nodiscard]] RoutineFrame enter_routine(const Where& where = Where::current()) {
        return RoutineFrame(*this, where);
    }

    // Block until a key press arrives (for an empty keyboard), a pointer event (while the mouse is
    // on) or a trap waits for dispatch.
    void wait_for_input();
    // The same, but no later than deadline (on the console's clock).
    void wait_for_input_until(Nanoseconds deadline);
    // Block until a trap waits for dispatch; ordinary keys go into the ring meanwhile.
    void wait_for_trap();
    // Pace one delay iteration of length iteration_period by absolute deadlines, so that delays
    // keep time; iterations_left counts this one and those after it in the same delay. A key press
    // wakes the sleep at once. Iterations with nothing to do share one wake-up (the rest of the
    // delay, up to max_iterations_per_wake), always ending on the deadline of the delay's last
    // iteration: one wake-up a page flip when no key arrives.
    void pace_iteration(int iterations_left = 1);
    static constexpr int max_iterations_per_wake = 4096;

    // ---- Sound
    void beep() { sound_.beep(); }
    void play_music(std::string_view music, const Where& where = Where::current()) { sound_.play_music(music, where); }

    // ---- Disks, errors and the end of the program
    void list_files(std::string_view pattern, const Where& where = Where::current());
    // Open a file for reading (DOS's open, read and close); see FileService.
    [[nodiscard]] DosFile open_file(std::string_view name, std::size_t read_limit,
                                    const Where& where = Where::current()) {
        return files_.open_for_reading(name, read_limit, where);
    }
    // A discovery-and-loading pass, or a program-diskette check and launch: each drive's view is
    // read once between the two (see Drives).
    void begin_drive_pass() { drives_.begin_pass(); }
    void end_drive_pass() { drives_.end_pass(); }
    void set_error_handler();
    void clear_error_handler();
    void resume_at();
    [[noreturn]] void run_program(std::string_view name, const Where& where = Where::current());
    // Replaces this program by another program of the package (a host file, never one of a drive),
    // with the machine state put back as run_program does.
    [[noreturn]] void run_package_program(const std::filesystem::path& host_file);
    [[noreturn]] void end_program();
    [[noreturn]] void raise(ErrorCode code, const Where& where) override;
    // Runs another program while this one waits for it: the front-end lets go first (sound off) and
    // is taken back after, with the display shown afresh; keys typed meanwhile were the other
    // program's. A signal that asked this program to end meanwhile ends it now (EndRequest), once
    // the other has ended. Without a runner (set_child_runner) nothing starts.
    ChildEnd run_child_program(const ChildCommand& command);

    // ---- Wiring, before the run
    // The host directory a drive letter stands for.
    void set_drive(char letter, std::filesystem::path directory) { drives_.set_drive(letter, std::move(directory)); }
    // A program of the package that stands in for the program file dos_name ("KINEDIT.EXE") when
    // the current drive has none (see FileService::install_program).
    void install_program(std::string_view dos_name, std::filesystem::path host_file) {
        files_.install_program(dos_name, std::move(host_file));
    }
    [[nodiscard]] bool program_installed(std::string_view name) const {
        return files_.installed_program(name).has_value();
    }
    // Starts another program and waits for it (the shell's; see run_child_program).
    void set_child_runner(ChildRunner runner) { child_runner_ = std::move(runner); }
    // The parameter bytes as the machine holds them at launch (at most seven, from the first).
    void set_parameter_area(std::span<const std::uint8_t> bytes);

    // ---- Inspection (tools, tests): read-only views of the parts
    [[nodiscard]] const Display& display() const { return display_; }
    [[nodiscard]] const Keyboard& keyboard() const { return keyboard_; }
    [[nodiscard]] const Mouse& mouse() const { return mouse_; }
    [[nodiscard]] const ControlFlow& control_flow() const { return control_; }
    [[nodiscard]] const Sound& sound() const { return sound_; }
    [[nodiscard]] const Drives& drives() const { return drives_; }
    // The drives for a program that reads and writes files of its own format (the editor).
    [[nodiscard]] Drives& drives() { return drives_; }
    [[nodiscard]] const MemoryImage& memory() const { return memory_; }
    [[nodiscard]] const Clock& clock() const { return clock_; }
    // Tests and fuzz targets only: the memory image, to set up states the program cannot make, and
    // the drives, to look at them as the program does.
    MemoryImage& memory_for_testing() { return memory_; }
    Drives& drives_for_testing() { return drives_; }
    [[nodiscard]] bool error_handler_named() const { return handler_named_; }
    [[nodiscard]] bool handling_error() const { return handling_; }
    [[nodiscard]] std::uint64_t polls() const { return input_.polls(); }
    // Called whenever the program writes one of the seven parameter bytes.
    void on_parameter_write(std::function<void(int index, std::uint8_t value)> hook) {
        parameter_hook_ = std::move(hook);
    }
    // Deliver key presses as the keyboard interrupt does.
    void press(KeyEvent key) { keyboard_.press(key); }
    void present() { host_.present(display_.view()); }

private:
    friend class RoutineFrame;  // enters routines on the flow of control

    void take_host_events();
    void ingest(const std::vector<KeyEvent>& events);
    // The pointer events that arrived, into the mouse driver's queue; true when there were any.
    bool take_pointer_events();
    [[nodiscard]] bool no_input() const { return keyboard_.ring_empty() && !mouse_.has_events(); }
    void sleep_until(Nanoseconds deadline, bool wake_for_keys);
    void restore_machine_state(int end_kind, bool after_error_report);
    [[noreturn]] void error_report(ErrorCode code, int failure_point);

    Host& host_;
    Clock& clock_;
    Options options_;
    MemoryImage memory_;
    Display display_;
    Keyboard keyboard_;
    Mouse mouse_;
    ControlFlow control_;
    Sound sound_;
    Drives drives_;
    FileService files_;

    InputSignal& input_;
    std::vector<KeyEvent> event_buffer_;
    std::vector<PointerEvent> pointer_buffer_;
    Nanoseconds pace_deadline_{0};
    Nanoseconds batch_end_{0};  // the last deadline of the iterations the last pacing sleep covered

    bool handler_named_ = false;
    bool handling_ = false;

    // Recorded at power-on, put back at the end.
    std::uint16_t recorded_equipment_word_ = 0;
    std::uint16_t recorded_word_after_ = 0;
    std::vector<std::uint8_t> recorded_vectors_;
    int start_width_ = 80;
    bool start_colour_ = true;

    std::function<void(int, std::uint8_t)> parameter_hook_;
    ChildRunner child_runner_;
};

}  // namespace flipreel
