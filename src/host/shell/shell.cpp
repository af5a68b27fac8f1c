#include "host/shell/shell.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "console/drives/medium_kind.hpp"
#include "host/audio/audio_fanout.hpp"
#include "host/audio/deferred_audio.hpp"
#include "host/audio/wav_recorder.hpp"
#include "host/sdl/sdl_module.hpp"
#include "host/shell/child_run.hpp"
#include "host/shell/launch.hpp"
#include "host/shell/launch_arguments.hpp"
#include "host/terminal/terminal_host.hpp"
#include "host/window/screenshot_target.hpp"
#include "host/window/window_front_end.hpp"

namespace flipreel {

namespace {

// The local time zone named once, before any thread runs: with TZ unset the C library looks at the
// zone file's status again for every local time it works out, and libarchive works one out for
// each member of an archive (most of the time a crowded archive's listing took). The same zone
// file, so nothing shows otherwise; the programs launched from here inherit the same zone too.
void name_the_time_zone() {
    if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
}

// What the program says goes out through stdio, each message in one write. The standard C++ streams
// would set up the library's whole locale machinery at start-up (a few hundred KiB of it brought
// into memory) for these few lines.
void say(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

TerminalOptions::Wide40 wide40_of(Wide40 choice) {
    switch (choice) {
    case Wide40::on: return TerminalOptions::Wide40::on;
    case Wide40::off: return TerminalOptions::Wide40::off;
    case Wide40::automatic: break;
    }
    return TerminalOptions::Wide40::automatic;
}

std::optional<ColourDepth> colour_depth_of(ColourChoice choice) {
    switch (choice) {
    case ColourChoice::eight: return ColourDepth::eight;
    case ColourChoice::sixteen: return ColourDepth::sixteen;
    case ColourChoice::xterm256: return ColourDepth::xterm256;
    case ColourChoice::truecolor: return ColourDepth::direct;
    case ColourChoice::terminal: break;
    }
    return std::nullopt;
}

// The window when it is asked for; with auto, when there is no terminal and a display is there.
bool window_chosen(const CommonOptions& options) {
    switch (options.front_end) {
    case FrontEndChoice::window: return true;
    case FrontEndChoice::terminal: return false;
    case FrontEndChoice::automatic: break;
    }
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return TerminalHost::check_terminal().has_value() && (set("DISPLAY") || set("WAYLAND_DISPLAY"));
}

// The speaker's device from the SDL module, to be opened on a thread of its own once the front-end
// is up. Without the module the program runs silent, as it does without an audio device, but says why
// before the terminal is taken: that is an installation to mend, not a machine without sound.
std::unique_ptr<DeferredAudio> audio_device(const Clock& clock) {
    std::string error;
    if (!SdlModule::find_installed(error)) {
        Shell::warn("no sound: " + error);
        return nullptr;
    }
    return std::make_unique<DeferredAudio>(clock, [&clock](std::string& reason) -> std::unique_ptr<AudioOutput> {
        const SdlModule* module = SdlModule::load(reason);
        if (module == nullptr) return nullptr;
        std::unique_ptr<AudioOutput> device = module->open_audio(clock);
        // The module is there, but the machine has no audio device that SDL can open.
        if (!device) reason = "no audio device could be opened (SDL_AUDIODRIVER chooses SDL's driver)";
        return device;
    });
}

std::unique_ptr<Host> open_terminal(Clock& clock, AudioOutput* audio, const CommonOptions& options) {
    try {
        return std::make_unique<TerminalHost>(
            clock, audio,
            TerminalOptions{wide40_of(options.wide40), colour_depth_of(options.colours), options.key_forms});
    } catch (const SetupError&) {
        throw;
    } catch (const std::exception& e) {  // anything else on the way, as it always has been
        throw SetupError(SetupFailure::terminal, e.what());
    }
}

// The window from the SDL module.
std::unique_ptr<WindowFrontEnd> open_window(const Clock& clock, AudioOutput* audio, const CommonOptions& options) {
    std::string error;
    const SdlModule* module = SdlModule::load(error);
    if (module == nullptr) throw SetupError(SetupFailure::window, error);
    WindowSetup setup;
    setup.clock = &clock;
    setup.audio = audio;
    setup.options.font = options.font == WindowFont::vga ? render::Font::vga : render::Font::cga;
    setup.options.scaling = options.integer_scale ? WindowScaling::integer : WindowScaling::aspect;
    setup.options.initial_multiple = options.scale_multiple;
    setup.options.screenshot_path = options.screenshot_on_exit;
    setup.options.key_forms = options.key_forms;
    std::unique_ptr<WindowFrontEnd> window = module->open_window(setup, error);
    if (!window) throw SetupError(SetupFailure::window, error);
    return window;
}

}  // namespace

// The front-end and the sound it plays: the device and the recording, each hearing every tone.
class FrontEndSession {
public:
    std::unique_ptr<WavRecorder> recording;
    std::unique_ptr<DeferredAudio> device;
    AudioFanout audio;
    std::unique_ptr<Host> host;
    WindowFrontEnd* window = nullptr;  // the host, when it is the window
    bool recording_told = false;

    // The recording is complete before anything else takes the process over: true when it is
    // whole (or there is none), else told, once.
    bool finish_recording(const std::string& path) {
        if (!recording || recording->finish()) return true;
        if (!recording_told) warn_failed_recording(path);
        recording_told = true;
        return false;
    }
    void warn_failed_recording(const std::string& path) const {
        Shell::warn("could not write " + path + ": " + recording->failure());
    }
};

int exit_status_for(const SetupError& error) {
    switch (error.failure()) {
    case SetupFailure::drive:
    case SetupFailure::terminal:
    case SetupFailure::window: return exit_status::unusable;
    case SetupFailure::output_file: break;
    }
    return exit_status::usage;
}

void Shell::warn(const std::string& text) { say("flipreel: " + text + "\n"); }

namespace {

// A drive's path must hold something a drive can be; told before the terminal is taken.
void check_drives(const std::filesystem::path& drive_a, const std::filesystem::path& drive_b) {
    for (const auto& [letter, path] : {std::pair{'A', drive_a}, std::pair{'B', drive_b}}) {
        if (path.empty()) continue;
        // A path given that names nothing is a mistyped one, not an empty diskette drive.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            throw SetupError(SetupFailure::drive, std::string("drive ") + letter + ": " + path.string() +
                                                      (ec && ec != std::errc::no_such_file_or_directory
                                                           ? " cannot be looked at: " + ec.message()
                                                           : " does not exist"));
        }
        if (const auto problem = unusable_drive(path)) {
            throw SetupError(SetupFailure::drive, std::string("drive ") + letter + ": " + *problem);
        }
    }
}

// The files the run will write: the recording opened now, the screenshot's place checked.
std::unique_ptr<WavRecorder> open_output_files(const CommonOptions& options, const Clock& clock) {
    // A write past the file-size limit (ulimit -f) fails with EFBIG, which its writer reports, instead
    // of ending the process with the terminal still taken.
    std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<WavRecorder> recording;
    if (!options.record_sound.empty()) {
        recording = std::make_unique<WavRecorder>(options.record_sound, clock, WavRecorder::Flushing::periodic);
    }
    if (!options.screenshot_on_exit.empty()) {
        if (const auto problem = screenshot_target_problem(options.screenshot_on_exit)) {
            throw SetupError(SetupFailure::output_file, *problem);
        }
    }
    return recording;
}

// A launched program finds the parameter file where this process does, from whatever folder it
// starts in.
void offer_parameter_path(const ParameterFile& parameters) {
    const char* given = std::getenv("MOVISTRIP_PARAMS");
    if (given != nullptr && *given != 0 && !parameters.path().empty()) {
        ::setenv("MOVISTRIP_PARAMS", parameters.path().c_str(), 1);
    }
}

// The front-end, with the speaker's device started where each front-end wants it.
void open_front_end(FrontEndSession& session, bool in_window, Clock& clock, const CommonOptions& options) {
    AudioOutput* speaker = session.audio.empty() ? nullptr : &session.audio;
    if (in_window) {
        // The window first, so that it is up before the audio device (which takes a tenth of a second
        // where no sound server answers); then the device, while tones asked for wait in it. SDL
        // starts one subsystem at a time, so the window waits for the opening before it goes on.
        std::unique_ptr<WindowFrontEnd> window = open_window(clock, speaker, options);
        session.window = window.get();
        session.host = std::move(window);
        if (session.device) {
            session.device->start();
            session.device->wait_until_open();
        }
    } else {
        session.host = open_terminal(clock, speaker, options);
        // The terminal is set up (its locale among it): the device opens while the screen is drawn.
        if (session.device) session.device->start();
    }
}

}  // namespace

Shell::Shell(const CommonOptions& options, std::vector<std::string> launch_arguments)
    : drive_a_(options.drive_a.empty() ? working_folder() : std::filesystem::path(options.drive_a)),
      drive_b_(options.drive_b),
      record_path_(options.record_sound),
      launch_arguments_(std::move(launch_arguments)),
      parameters_(ParameterFile::default_location()),
      front_end_(std::make_unique<FrontEndSession>()) {
    name_the_time_zone();
    check_drives(drive_a_, drive_b_);
    const bool in_window = window_chosen(options);
    if (const auto problem = in_window ? std::nullopt : TerminalHost::check_terminal()) {
        throw SetupError(SetupFailure::terminal, *problem);
    }
    if (drive_a_.empty()) {
        throw SetupError(
            SetupFailure::drive,
            "the working directory no longer exists; change to a folder that does, or give drive A: with --drive-a");
    }
    FrontEndSession& session = *front_end_;
    session.recording = open_output_files(options, clock_);
    area_ = parameters_.load();
    offer_parameter_path(parameters_);
    session.device = options.no_sound ? nullptr : audio_device(clock_);
    if (session.device) session.audio.add(*session.device);
    if (session.recording) session.audio.add(*session.recording);
    open_front_end(session, in_window, clock_, options);
}

Shell::~Shell() = default;

Host& Shell::host() { return *front_end_->host; }
Clock& Shell::clock() { return clock_; }
const MediaSource& Shell::media() const { return host_media(); }

void Shell::attach(Console& console) {
    console.set_drive('A', drive_a_);
    if (!drive_b_.empty()) console.set_drive('B', drive_b_);
    console.set_parameter_area(area_);
    console.on_parameter_write([this](int index, std::uint8_t value) { parameters_.write_byte(index, value); });
    console.set_child_runner(run_child_and_wait);
}

// A failed write of the parameter file is told once the terminal is back, also before a launch.
void Shell::write_parameter_warning() {
    if (parameter_warning_written_ || parameters_.warning().empty()) return;
    warn(parameters_.warning());
    parameter_warning_written_ = true;
}

int Shell::run(Console& console, Routine first) {
    ProgramEnd end;  // a run that returns is a normal end
    try {
        console.run(std::move(first));
    } catch (const ProgramEnd& program_end) {
        end = program_end;
    } catch (const EndRequest& request) {
        front_end_->host->stop_sound();
        end.exit_status = 128 + request.signal_number;
        ended_by_request_ = true;
    } catch (const std::exception& e) {
        end.exit_status = exit_status::internal;
        end.report = std::string("internal error: ") + e.what();
    }
    return leave(end);
}

// The terminal given back, the sound finished; then the launch, or the report and the warnings.
int Shell::leave(const ProgramEnd& end) {
    FrontEndSession& session = *front_end_;
    // Nobody sees standard error from a desktop: the window shows the report before it closes.
    if (session.window != nullptr && !end.report.empty()) session.window->show_report(end.report);
    session.host->restore();
    // The device has opened (or failed to) before anything is written: while it opens, the audio
    // library's diagnostics are kept off standard error. A run ended from outside (a signal, the
    // window closed) is not told about the sound it did not have.
    if (session.device && !session.device->wait_until_open() && !session.device->error().empty() &&
        !ended_by_request_) {
        warn("no sound: " + session.device->error());
    }
    int status = end.exit_status;
    // A recording that failed makes a normal end a failure.
    if (!session.finish_recording(record_path_) && status == 0) status = exit_status::recording_failed;
    bool launch_failed = end.launch_failed;
    std::string report = end.report;
    if (end.launched && !end.launch_path.empty()) {
        write_parameter_warning();  // the launched program's screen would hide it
        // The package's own program starts in drive A's folder, as a program of the drive would
        // from the current drive; drive A: as an image or an archive is named for it instead.
        std::vector<std::string> arguments = launch_arguments_;
        std::filesystem::path folder;
        if (end.package_program) {
            std::error_code ec;
            const std::filesystem::path drive = std::filesystem::absolute(drive_a_, ec);
            if (std::filesystem::is_directory(drive, ec)) {
                folder = drive;
            } else {
                arguments.push_back("--drive-a=" + drive.string());
            }
        }
        launch_program(end.launch_path, arguments, folder);
        // The launched program could not start.
        status = exit_status::launch_failed;
        launch_failed = true;
        report = "Error in EXE file";
    }
    session.host.reset();
    if (launch_failed) {
        say("\r\n" + report + "\r\n");
    } else if (!report.empty()) {
        say(report + "\n");
    }
    write_parameter_warning();
    return status;
}

}  // namespace flipreel
