/*
 * Runs the player program on a virtual clock and takes pages out of it. play_screen_set checks the
 * request and lets console.run drive the program, which calls back into RecordingHost: wait_events
 * answers its questions with keys and moves the clock, present notices page flips, and on_flip
 * records them. A finished cycle leaves console.run as a CycleRecorded exception, after which the
 * result is moved out of the host. load_screen_page and read_drive_file put their console on a
 * SilentHost instead and use only its loading and file reading.
 */
#include "export/set_player.hpp"

#include <algorithm>
#include <cctype>
#include <deque>
#include <optional>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "console/scan_codes.hpp"
#include "export/export_error.hpp"
#include "export/silent_host.hpp"
#include "frame/program.hpp"
#include "screenset/memory_image.hpp"

namespace flipreel::exporting {

namespace {

constexpr KeyEvent enter_key{13, scan_code::enter};
constexpr KeyEvent up_key{0, scan_code::up};
constexpr KeyEvent down_key{0, scan_code::down};
// The parameter area of a one-drive colour display at the default picture position.
constexpr std::array<std::uint8_t, parameter_area_size> parameters{45, 1, 28, 0, 0, 90, 0};
// Far more than loading and a cycle of eight pages at the slowest speed take.
constexpr Nanoseconds time_limit = std::chrono::seconds(120);

KeyEvent character_key(char ch) { return KeyEvent{static_cast<std::uint8_t>(ch), scan_code::of_character(ch)}; }

// The arrow presses that take the player from its start delay to frame_delay.
std::deque<KeyEvent> speed_keys(int frame_delay) {
    // Up stands for halving the delay and Down for doubling it, so at most one of the loops runs.
    // From a start of 8 to a wanted 2 it would be two Up presses, at 8 and at 4; equal delays need
    // none.
    std::deque<KeyEvent> keys;
    for (int delay = start_frame_delay; delay > frame_delay; delay /= 2) keys.push_back(up_key);
    for (int delay = start_frame_delay; delay < frame_delay; delay *= 2) keys.push_back(down_key);
    return keys;
}

// Thrown from the front-end once the cycle is complete, to leave the program's flow.
struct CycleRecorded {};

// The front-end the program plays on: it types the keys, lets virtual time pass at every timed
// wait and keeps the pages that playback shows.
class RecordingHost final : public Host {
public:
    RecordingHost(VirtualClock& clock, const SetToPlay& request)
        : clock_(clock), request_(request), speed_keys_(speed_keys(request.frame_delay)) {}

    // Must come before the program runs: the console is built on the host and the program on the
    // console, so the host can learn of both only afterwards. It uses the pointers without a null
    // check and does not own them.
    void attach(Console& console, Program& program) {
        console_ = &console;
        program_ = &program;
    }
    [[nodiscard]] PlayedSet take_result() { return std::move(result_); }
    [[nodiscard]] bool loading() const { return stage_ == Stage::loading; }

    void present(const DisplayView& view) override {
        // mark_frame_delay has set the delay to 0, so any other value means that playback has
        // started.
        if (stage_ == Stage::loading && program_->state().playback.frame_delay != 0) stage_ = Stage::playing;
        if (stage_ != Stage::playing) return;
        // During playback only the page selection changes the display: each change is a flip.
        const std::uint64_t generation = console_->display().generation();
        // A call with an unchanged generation is no flip; counting it would record a page twice or
        // end the cycle too early.
        if (generation == seen_generation_) return;
        seen_generation_ = generation;
        on_flip(view);
    }

    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override {
        if (clock_.now() >= time_limit) throw ExportError("the player did not finish a cycle of the set");
        // Without a deadline only a key can end the wait, so advancing the clock would not help.
        if (deadline == no_deadline) {
            events.push_back(key_for_question());
            return;
        }
        // One press per wake-up, so that each is handled before the next arrives.
        if (stage_ == Stage::playing && !speed_keys_.empty()) {
            events.push_back(speed_keys_.front());
            speed_keys_.pop_front();
            return;
        }
        clock_.advance_to(deadline);
    }

    void take_events(std::vector<KeyEvent>& /*events*/) override {}
    void play_tone(const Tone& /*tone*/) override {}
    void stop_sound() override {}
    void restore() override {}
    InputSignal& input_signal() override { return input_signal_; }

private:
    enum class Stage : std::uint8_t { menu, name, help_page, loading, playing };

    // The program waits for a key: the answer a user would give at this point.
    KeyEvent key_for_question() {
        // Each answer also moves the stage on where it is complete, so the next wait gets the next
        // answer.
        switch (stage_) {
        case Stage::menu: stage_ = Stage::name; return character_key('4');
        case Stage::name:
            // One character per call: the name AB12 takes five waits in this stage, four for the
            // characters and one for Enter.
            if (typed_ < request_.name.size()) return character_key(request_.name[typed_++]);
            stage_ = Stage::help_page;
            return enter_key;
        case Stage::help_page:
            // Discovery names the files of the set only when it found them.
            if (program_->state().file_stem.empty()) throw ExportError("screen set " + request_.name + " not found");
            // Compared with the program's own state, so that another set is not recorded under the
            // requested name.
            if (program_->state().set_name != request_.name) {
                throw ExportError("the entry field did not take the name " + request_.name);
            }
            stage_ = Stage::loading;
            // Playback sets the delay when it starts; until then it stays at this mark.
            mark_frame_delay();
            return enter_key;
        case Stage::loading:
        case Stage::playing: break;
        }
        throw ExportError("the player stopped to wait for a key");
    }

    void mark_frame_delay() {
        // The state is changed as a copy and handed back whole, so everything but the delay stays
        // as it was.
        ProgramState marked = program_->state();
        marked.playback.frame_delay = 0;
        program_->resume_with(marked);
    }

    // Flips are passed over until page 0 comes round from the second flip on; it starts the
    // recording, and the next page 0 ends it without being recorded itself. With pages 0, 1 and 2
    // the flips 0 1 2 0 1 2 0 keep the second 0 1 2 and stop at the last 0.
    void on_flip(const DisplayView& view) {
        ++flips_;
        // The first page stands for the start delay, while the speed keys are taken.
        if (flips_ < 2) return;
        if (!recording_) {
            if (view.visual_page != 0) return;
            // Checked before the first page is kept, because the page times are only right when
            // the speed keys have had their effect.
            if (program_->state().playback.frame_delay != request_.frame_delay) {
                throw ExportError("the player did not take the delay " + std::to_string(request_.frame_delay));
            }
            recording_ = true;
            cycle_start_ = clock_.now();
            result_.width = view.width;
            result_.last_page = program_->state().last_page;
            result_.screen_files = loaded_files();
        } else if (view.visual_page == 0) {
            // Measured up to the return of page 0, so it includes the time that the last page
            // stands.
            result_.cycle = clock_.now() - cycle_start_;
            throw CycleRecorded{};
        }
        ShownPage page;
        page.start = clock_.now() - cycle_start_;
        page.look = view;
        // The cells and row generations go into the page's own vectors below; look keeps these two
        // fields empty, and ShownPage::view fills them in again.
        page.look.cells = {};
        page.look.row_generations = {};
        page.cells.assign(view.cells.begin(), view.cells.end());
        page.row_generations.assign(view.row_generations.begin(), view.row_generations.end());
        result_.pages.push_back(std::move(page));
    }

    // The loader's names, as it went through the set's slots.
    [[nodiscard]] std::vector<std::string> loaded_files() const {
        std::vector<std::string> names;
        const ProgramState& state = program_->state();
        // Slots marked X give no name, and the list ends at last_page + 1 names. With the stem S,
        // the slots A, X, B and last_page 1 it is SA, SB; with last_page -1 it is empty.
        for (const char slot : state.screen_slots) {
            if (slot != 'X' && names.size() < static_cast<std::size_t>(state.last_page + 1)) {
                names.push_back(state.file_stem + slot);
            }
        }
        return names;
    }

    VirtualClock& clock_;
    InputSignal input_signal_;
    // Held by reference, so the request must outlive the host.
    const SetToPlay& request_;
    Console* console_ = nullptr;
    Program* program_ = nullptr;
    Stage stage_ = Stage::menu;
    std::size_t typed_ = 0;
    std::deque<KeyEvent> speed_keys_;
    std::uint64_t seen_generation_ = 0;
    int flips_ = 0;
    bool recording_ = false;
    Nanoseconds cycle_start_{0};
    PlayedSet result_;
};

ShownPage page_on_view(const Display& display) {
    const DisplayView view = display.view();
    ShownPage page;
    page.look = view;
    page.look.cells = {};
    page.look.row_generations = {};
    page.cells.assign(view.cells.begin(), view.cells.end());
    page.row_generations.assign(view.row_generations.begin(), view.row_generations.end());
    return page;
}

}  // namespace

ShownPage load_screen_page(const std::filesystem::path& file, int width) {
    const std::string host_name = file.filename().string();
    if (!dos_name_for(host_name)) {
        throw ExportError(file.string() + ": the name is not one a diskette can hold (8 + 3 letters and digits)");
    }
    VirtualClock clock;
    SilentHost host;
    Console console(host, clock, host_media());
    // A bare file name has no parent path; the drive is then the current folder.
    console.set_drive('A', file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
    try {
        console.set_width(width);
        console.select_pages(0, 0);
        load_memory_image(console, host_name, 0xB800, 0);
    } catch (const ProgramEnd& end) {
        throw ExportError(file.string() + ": the loader stops with \"" + end.report + "\"");
    }
    return page_on_view(console.display());
}

std::vector<std::uint8_t> read_drive_file(const std::filesystem::path& drive, const std::string& name,
                                          std::size_t limit) {
    VirtualClock clock;
    SilentHost host;
    Console console(host, clock, host_media());
    console.set_drive('A', drive);
    std::vector<std::uint8_t> bytes(limit);
    try {
        console.begin_drive_pass();
        DosFile file = console.open_file(name, limit);
        std::size_t got = 0;
        // A read may give fewer bytes than asked for, so reading goes on behind what has arrived
        // until a read gives none or the limit is reached. A longer file is cut at the limit
        // without an error.
        while (got < limit) {
            const std::size_t more = file.read(std::span(bytes).subspan(got), Where::current());
            if (more == 0) break;
            got += more;
        }
        bytes.resize(got);
        console.end_drive_pass();
    } catch (const ProgramEnd& end) {
        throw ExportError(name + ": reading it stops with \"" + end.report + "\"");
    }
    return bytes;
}

bool is_set_name(std::string_view name) {
    // The prefix does not count towards the eight characters: a:DEMO1234 passes, while A: alone
    // leaves nothing and is refused.
    if (name.size() >= 2 && (name[0] == 'A' || name[0] == 'a') && name[1] == ':') name.remove_prefix(2);
    return !name.empty() && name.size() <= 8 && std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    });
}

PlayedSet play_screen_set(const SetToPlay& request) {
    if (!is_set_name(request.name)) {
        throw ExportError("'" + request.name + "' is not a set name: one to eight letters and digits");
    }
    if (!is_frame_delay(request.frame_delay)) {
        throw ExportError("the delay is one of " + frame_delays_text() + ", not " +
                          std::to_string(request.frame_delay));
    }
    // The kinds of drive the player takes: a folder, a diskette image or an archive.
    if (const std::optional<std::string> problem = unusable_drive(request.drive)) {
        throw ExportError("drive A: " + *problem);
    }
    std::error_code error;
    if (!std::filesystem::exists(request.drive, error)) {
        throw ExportError("drive A: " + request.drive.string() + " does not exist");
    }
    VirtualClock clock;
    RecordingHost host(clock, request);
    Console console(host, clock, host_media());
    console.set_drive('A', request.drive);
    console.set_parameter_area(parameters);
    Program program(console);
    host.attach(console, program);
    try {
        console.run(program.entry());
    } catch (const CycleRecorded&) {
        return host.take_result();
    } catch (const ProgramEnd& end) {
        std::string reason = end.report.empty() ? "the player ended" : "\"" + end.report + "\"";
        // If the program ended while loading, its state still names the screen file it was at,
        // which makes the message more exact.
        if (host.loading() && !program.state().loading.screen_file_name.empty()) {
            throw ExportError("screen set " + request.name + ": loading " + program.state().loading.screen_file_name +
                              " ends the player with " + reason);
        }
        throw ExportError("screen set " + request.name + ": the player ended with " + reason);
    }
    // A completed cycle leaves run by exception, so a plain return means that none was recorded.
    throw ExportError("the player ended before it played the set");
}

}  // namespace flipreel::exporting
