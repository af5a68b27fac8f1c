/*
 * Joins the memory image, display, keyboard, mouse, sound, drives and files to one host and one
 * clock, and takes the machine from power-on to the end of a program. Events from the host pass
 * through the waiting functions into the keyboard and the mouse, and the picture is presented
 * before a wait blocks. An error goes through raise, which throws TrappedError when a handler is
 * named and free, and otherwise reports it and ends the program. The ways of ending a program
 * first put back the state that power_on recorded, then leave by throwing ProgramEnd, so callers
 * must let that exception through.
 */
#include "console/console.hpp"

#include <algorithm>
#include <string>

#include "console/failure_points.hpp"

namespace flipreel {

namespace {

// Interrupt vectors that the end of the program puts back: keyboard (9), timer tick (0x1C), timer
// (8), Ctrl-Break (0x1B), DOS critical error (0x24), divide error (0) and overflow (4).
constexpr std::array<int, 7> recorded_vector_numbers{9, 0x1C, 8, 0x1B, 0x24, 0, 4};

// How many delay iterations the pacing may fall behind and still catch up.
constexpr int catch_up_limit = 16;

}  // namespace

// The parts receive *this while the console is still being built. Work that uses them waits for
// power_on in the body, when all members exist.
Console::Console(Host& host, Clock& clock, const MediaSource& media, Options options)
    : host_(host),
      clock_(clock),
      options_(options),
      display_(memory_, *this),
      keyboard_(memory_, *this),
      control_(keyboard_, *this),
      sound_(
          clock_, *this,
          [this](Nanoseconds deadline) {
              // Shows what was drawn before the music blocks the program. Keys that arrive during
              // the wait are taken in but do not shorten it.
              present();
              sleep_until(deadline, false);
          },
          [this](const Tone& tone) { host_.play_tone(tone); }),
      drives_(*this, media),
      files_(drives_, *this),
      input_(host.input_signal()) {
    power_on();
}

void Console::power_on() {
    memory_.write_word(equipment_word_address, options_.launch_equipment_word);
    // Firmware vectors point into the firmware segment; their values only matter for the restore.
    for (const int vector : recorded_vector_numbers) {
        // A vector is four bytes, offset word first and segment word after it: vector 9 lies at
        // address 36 and holds 0xF000:0xE090.
        const auto address = static_cast<std::uint32_t>(vector * 4);
        memory_.write_word(address, static_cast<std::uint16_t>(0xE000 + vector * 0x10));
        memory_.write_word(address + 2, 0xF000);
    }
    // Recorded before the display and the keyboard power on, so that nothing they write to memory
    // can become part of the state put back at the end.
    recorded_equipment_word_ = memory_.read_word(equipment_word_address);
    recorded_word_after_ = memory_.read_word(equipment_word_address + 2);
    recorded_vectors_.clear();
    for (const int vector : recorded_vector_numbers) {
        for (int i = 0; i < 4; ++i)
            recorded_vectors_.push_back(memory_.read(static_cast<std::uint32_t>(vector * 4 + i)));
    }
    // Any launch width other than 40 counts as 80.
    start_width_ = options_.launch_width == 40 ? 40 : 80;
    start_colour_ = true;
    display_.power_on(start_width_, start_colour_);
    keyboard_.power_on();
    set_pointer_on(false);
    control_.power_on();
    handler_named_ = false;
    handling_ = false;
}

// Bytes beyond the area are dropped, and a shorter span leaves the rest of the area as it was. The
// parameter hook is not called, unlike for a write through write_memory_byte.
void Console::set_parameter_area(std::span<const std::uint8_t> bytes) {
    const std::size_t count = std::min(bytes.size(), static_cast<std::size_t>(parameter_area_size));
    for (std::size_t i = 0; i < count; ++i)
        memory_.write(parameter_area_address + static_cast<std::uint32_t>(i), bytes[i]);
}

int Console::read_memory_byte(int segment, int offset) const { return memory_.read(absolute_address(segment, offset)); }

// Only the low 8 bits are kept: 256 stores 0 and -1 stores 255. The byte is in memory before the
// display and the hook hear of it, so both can read the new value.
void Console::write_memory_byte(int segment, int offset, int value) {
    const std::uint32_t address = absolute_address(segment, offset);
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    memory_.write(address, byte);
    if (address >= display_memory_base && address < display_memory_base + display_memory_size) {
        display_.note_written(address - display_memory_base);
        display_.touch();
    }
    if (address >= parameter_area_address && address < parameter_area_address + parameter_area_size &&
        parameter_hook_) {
        parameter_hook_(static_cast<int>(address - parameter_area_address), byte);
    }
}

void Console::ingest(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& key : events) keyboard_.press(key);
}

void Console::set_pointer_on(bool on) {
    // The front-end hears of it only when it changes: a program that never asks for the pointer
    // never has it mentioned.
    if (mouse_.on() == on) return;
    mouse_.set_on(on);
    host_.report_pointer(on);
}

// With the pointer off the host is not asked at all. The result tells sleep_until whether the
// pointer gave it a reason to wake.
bool Console::take_pointer_events() {
    if (!mouse_.on()) return false;
    pointer_buffer_.clear();
    host_.take_pointer_events(pointer_buffer_);
    for (const PointerEvent& event : pointer_buffer_) mouse_.report(event);
    return !pointer_buffer_.empty();
}

void Console::take_host_events() {
    input_.clear_passed_alarm();
    // Lowered before the events are fetched: done afterwards, it could wipe out the signal for an
    // event that came in between and is not in the buffer yet.
    input_.lower();
    event_buffer_.clear();
    host_.take_events(event_buffer_);
    ingest(event_buffer_);
    take_pointer_events();
}

// The host may return before the deadline, so the clock decides when the sleep is over. A deadline
// already past returns at once, without fetching events.
void Console::sleep_until(Nanoseconds deadline, bool wake_for_keys) {
    while (clock_.now() < deadline) {
        event_buffer_.clear();
        input_.lower();
        host_.wait_events(deadline, event_buffer_);
        const bool arrived = !event_buffer_.empty();
        ingest(event_buffer_);
        const bool pointed = take_pointer_events();
        if ((arrived || pointed) && wake_for_keys) return;
    }
}

void Console::wait_for_input() {
    take_host_events();
    present();
    // Events already pending were taken in above, so they can end the wait before it blocks. A
    // filled queue does not count while an error is being handled, because raise holds the
    // dispatch until resume_at.
    while (no_input() && (keyboard_.queue_size() == 0 || handling_)) {
        event_buffer_.clear();
        input_.lower();
        host_.wait_events(no_deadline, event_buffer_);
        ingest(event_buffer_);
        take_pointer_events();
    }
}

// Nothing is returned, so the caller must look for itself whether input, the queue or the deadline
// ended the wait.
void Console::wait_for_input_until(Nanoseconds deadline) {
    take_host_events();
    present();
    while (no_input() && (keyboard_.queue_size() == 0 || handling_) && clock_.now() < deadline) {
        event_buffer_.clear();
        input_.lower();
        host_.wait_events(deadline, event_buffer_);
        ingest(event_buffer_);
        take_pointer_events();
    }
}

void Console::wait_for_trap() {
    take_host_events();
    present();
    // Does not look at no_input(): input that leaves the queue empty keeps the wait going.
    while (keyboard_.queue_size() == 0 || handling_) {
        event_buffer_.clear();
        input_.lower();
        host_.wait_events(no_deadline, event_buffer_);
        ingest(event_buffer_);
        take_pointer_events();
    }
}

// Sleeps once for several iterations. With a deadline D, a period P and a batch of 3, the first
// call sleeps until D + 2P; the next two reach D + P and D + 2P, find them passed and return. If a
// key cuts the sleep short, the next call finds its deadline still ahead and starts a new batch.
void Console::pace_iteration(int iterations_left) {
    const Nanoseconds now = clock_.now();
    pace_deadline_ += options_.iteration_period;
    // The iterations of a batch slept through find their deadlines passed and go on at once. Beyond
    // the batch, a wake-up a little late is made up over the next iterations, so page flips keep time
    // on a busy machine; far behind (a handler ran, or the loop just began), the pacing starts afresh.
    const bool in_batch = pace_deadline_ <= batch_end_;
    // A lag of exactly 16 periods is still made up; anything more moves the deadline to now, and
    // the next line then returns without a wait.
    if (!in_batch && pace_deadline_ + catch_up_limit * options_.iteration_period < now) pace_deadline_ = now;
    if (pace_deadline_ <= now) return;
    // A count of 0 or less is treated as 1, so the batch never ends before its first deadline.
    const int batch = std::clamp(iterations_left, 1, max_iterations_per_wake);
    present();
    batch_end_ = pace_deadline_ + (batch - 1) * options_.iteration_period;
    sleep_until(batch_end_, true);
}

void Console::list_files(std::string_view pattern, const Where& where) {
    const std::vector<DosEntry> found = drives_.find(pattern, where);
    if (found.empty()) raise(ErrorCode::file_not_found, where);
    for (const DosEntry& entry : found) {
        // One character at a time: an entry is never moved to the next row as a whole.
        for (const char ch : entry.name.listing_entry()) display_.print_text(std::string_view(&ch, 1), false);
        // Counted from 0. At width 80, c = 66 gives 79 and a space follows; c = 67 gives 80 and
        // the row ends.
        const int c = display_.cursor_column() - 1;
        if (c + 13 >= display_.width()) {
            display_.print_text("", true);
        } else {
            display_.print_text(" ", false);
        }
    }
    // Ends a row left unfinished, without adding an empty one when the last entry already ended
    // its row.
    if (display_.cursor_column() != 1) display_.print_text("", true);
}

void Console::set_error_handler() { handler_named_ = true; }

// Leaves handling_ as it is: an error being handled still needs resume_at.
void Console::clear_error_handler() { handler_named_ = false; }

// Without this call after a trapped error, the next error would end the program even with a
// handler named.
void Console::resume_at() {
    handling_ = false;
    control_.hold_dispatch(false);
}

void Console::raise(ErrorCode code, const Where& where) {
    const int point = where.number();
    // error_report leaves by an exception, so the lines below run only with a handler named and
    // not yet busy. A second error before resume_at is therefore reported, not trapped.
    if (handling_ || !handler_named_) error_report(code, point);
    handling_ = true;
    control_.hold_dispatch(true);
    throw TrappedError{code, point};
}

void Console::error_report(ErrorCode code, int failure_point) {
    const std::string line = std::string(error_message(code)) + " in line " + std::to_string(failure_point);
    display_.print_text("", true);
    display_.print_text(error_message(code), false);
    display_.print_text(" in line " + std::to_string(failure_point), false);
    display_.print_text("", true);
    // The flag keeps a changed mode or width alone from resetting the display that has just
    // received the message.
    restore_machine_state(3, true);
    throw ProgramEnd{3, 3, line, false, ""};
}

void Console::restore_machine_state(int end_kind, bool after_error_report) {
    display_.print_text("", true);
    // Compared before the next line writes the recorded word back, which would hide the change.
    const bool equipment_changed = memory_.read_word(equipment_word_address) != recorded_equipment_word_;
    memory_.write_word(equipment_word_address, recorded_equipment_word_);
    const bool mode_changed = display_.mode() != DisplayMode::text || display_.width() != start_width_ ||
                              display_.colour_burst() != start_colour_;
    if (equipment_changed || (!after_error_report && mode_changed)) display_.power_on(start_width_, start_colour_);
    memory_.write(end_kind_address, static_cast<std::uint8_t>(end_kind));
    sound_.stop();
    host_.stop_sound();
    set_pointer_on(false);
    display_.locate({}, {}, 1, 6, 7, console_point("end_cursor"));
    // Written again so that the recorded word stands whatever the display setup above left there.
    memory_.write_word(equipment_word_address, recorded_equipment_word_);
    memory_.write_word(equipment_word_address + 2, recorded_word_after_);
    std::size_t i = 0;
    // Must go through the vectors in the order power_on recorded them: the first four bytes belong
    // to vector 9, the next four to 0x1C.
    for (const int vector : recorded_vector_numbers) {
        for (int b = 0; b < 4; ++b) memory_.write(static_cast<std::uint32_t>(vector * 4 + b), recorded_vectors_[i++]);
    }
    present();
}

void Console::end_program() {
    restore_machine_state(0, false);
    throw ProgramEnd{0, 0, "", false, ""};
}

void Console::run_program(std::string_view name, const Where& where) {
    // Looked up before anything is restored, so an error raised by the search leaves the running
    // program's state untouched.
    const ProgramFile program = files_.find_program(name, where);
    restore_machine_state(0, false);
    // A program inside an image or an archive is found, but there is no host file to start it from.
    if (!program.host_file) throw ProgramEnd{1, 0, "Error in EXE file", false, "", true};
    throw ProgramEnd{0, 0, "", true, program.host_file->string(), false, program.package_program};
}

void Console::run_package_program(const std::filesystem::path& host_file) {
    restore_machine_state(0, false);
    throw ProgramEnd{0, 0, "", true, host_file.string(), false, true};
}

ChildEnd Console::run_child_program(const ChildCommand& command) {
    // Without a runner the front-end is never released, and the result keeps its default
    // not_started with the reason added.
    if (!child_runner_) {
        ChildEnd none;
        none.problem = "no other program can be run here";
        return none;
    }
    host_.stop_sound();
    host_.release();
    ChildEnd end;
    try {
        end = child_runner_(command);
    } catch (...) {
        // The front-end is taken back before the exception goes on, so that whoever catches it can
        // still use the host.
        host_.retake();
        throw;
    }
    // Ending now: the shell gives the terminal back, so it is not taken again first.
    if (end.ending_signal != 0) throw EndRequest{end.ending_signal};
    host_.retake();
    // The other program may have written over the screen, so the picture is shown again.
    present();
    return end;
}

}  // namespace flipreel
