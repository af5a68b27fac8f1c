// Flipreel's entry: wire a front-end (the terminal or the window), the console and the program, run
// it, and turn every way out into a restored terminal and an exit status.

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "console/console.hpp"
#include "frame/demo_folder.hpp"
#include "frame/launch_arguments.hpp"
#include "frame/options.hpp"
#include "frame/parameter_file.hpp"
#include "frame/program.hpp"
#include "frame/type_ahead.hpp"
#include "host/audio/audio_fanout.hpp"
#include "host/audio/deferred_audio.hpp"
#include "host/audio/wav_recorder.hpp"
#include "host/sdl/sdl_module.hpp"
#include "host/terminal/terminal_host.hpp"
#include "host/window/screenshot_target.hpp"
#include "host/window/window_front_end.hpp"

#ifndef FLIPREEL_VERSION
#define FLIPREEL_VERSION "0"
#endif

namespace flipreel {
namespace {

// What the program says goes out through stdio, each message in one write. The standard C++ streams
// would set up the library's whole locale machinery at start-up (a few hundred KiB of it brought
// into memory) for these few lines.
void say(const std::string& text, std::FILE* to = stderr) { std::fwrite(text.data(), 1, text.size(), to); }
void warn(const std::string& text) { say("flipreel: " + text + "\n"); }

constexpr int exit_usage = 2;
constexpr int exit_no_terminal = 1;
constexpr int exit_no_demo = 1;
constexpr int exit_bad_drive = 1;
constexpr int exit_internal = 70;
constexpr int exit_recording_failed = 1;

int show_or_set_parameters(const Options& options, ParameterFile& file) {
    // Showing only reads: a missing file stays missing.
    ParameterBytes bytes = file.load(ParameterFile::WhenMissing::leave);
    for (const auto& [index, value] : options.set_params) {
        if (!file.write_byte(index, static_cast<std::uint8_t>(value))) {
            warn(file.warning());
            return 1;
        }
        bytes[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
    }
    if (options.show_params) {
        std::string line = (file.path().empty() ? std::string("(in memory)") : file.path().string()) + ":";
        for (const std::uint8_t b : bytes) line += " " + std::to_string(b);
        say(line + "\n", stdout);
    }
    if (!file.warning().empty()) warn(file.warning());
    return 0;
}

TerminalOptions::Wide40 wide40_of(Wide40 choice) {
    switch (choice) {
    case Wide40::on: return TerminalOptions::Wide40::on;
    case Wide40::off: return TerminalOptions::Wide40::off;
    case Wide40::automatic: break;
    }
    return TerminalOptions::Wide40::automatic;
}

// This process's working directory; empty when it no longer exists.
std::filesystem::path working_folder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path() : folder;
}

// Empty when drive A: is the working directory and that no longer exists.
std::filesystem::path drive_a_of(const Options& options) {
    if (options.demo) return demo_folder();
    if (!options.drive_a.empty()) return options.drive_a;
    return working_folder();
}

// --help and --version fail when their text cannot be written.
int print_and_exit(const std::string& text) {
    say(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        warn("cannot write to standard output");
        return 1;
    }
    return 0;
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

// The speaker's device from the SDL module, to be opened on a thread of its own once the front-end
// is up. Without the module the program runs silent, as it does without an audio device, but says why
// before the terminal is taken: that is an installation to mend, not a machine without sound.
std::unique_ptr<DeferredAudio> audio_device(const Clock& clock) {
    std::string error;
    if (!SdlModule::find_installed(error)) {
        warn("no sound: " + error);
        return nullptr;
    }
    return std::make_unique<DeferredAudio>(clock, [&clock](std::string& reason) -> std::unique_ptr<AudioOutput> {
        const SdlModule* module = SdlModule::load(reason);
        return module != nullptr ? module->open_audio(clock) : nullptr;
    });
}

// The window when it is asked for; with auto, when there is no terminal and a display is there.
bool window_chosen(const Options& options) {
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

// The front-end the program runs on, and how it hands the process over to another program.
struct FrontEnd {
    std::unique_ptr<Host> host;
    std::function<void(const std::string&)> replace_process;
};

FrontEnd open_terminal(Clock& clock, const std::vector<std::string>& arguments, AudioOutput* audio,
                       const Options& options) {
    auto terminal = std::make_unique<TerminalHost>(
        clock, arguments, audio, TerminalOptions{wide40_of(options.wide40), colour_depth_of(options.colours)});
    TerminalHost* raw = terminal.get();
    return {std::move(terminal), [raw](const std::string& path) { raw->replace_process(path); }};
}

// The window from the SDL module; no host, with the reason in error, when none opens.
FrontEnd open_window(const Clock& clock, const std::vector<std::string>& arguments, AudioOutput* audio,
                     const Options& options, std::string& error) {
    const SdlModule* module = SdlModule::load(error);
    if (module == nullptr) return {};
    WindowSetup setup;
    setup.clock = &clock;
    setup.audio = audio;
    setup.arguments = &arguments;
    setup.options.font = options.font == WindowFont::vga ? render::Font::vga : render::Font::cga;
    setup.options.scaling = options.integer_scale ? WindowScaling::integer : WindowScaling::aspect;
    setup.options.initial_multiple = options.scale_multiple;
    setup.options.screenshot_path = options.screenshot_on_exit;
    std::unique_ptr<WindowFrontEnd> window = module->open_window(setup, error);
    if (!window) return {};
    WindowFrontEnd* raw = window.get();
    return {std::move(window), [raw](const std::string& path) { raw->replace_process(path); }};
}

// The stand-in editor of the demo comes back through $FLIPREEL.
void offer_own_path() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) ::setenv("FLIPREEL", self.c_str(), 0);
}

// The editor finds the parameter file where this process does, from whatever folder it starts in.
void offer_parameter_path(const ParameterFile& parameters) {
    const char* given = std::getenv("MOVISTRIP_PARAMS");
    if (given != nullptr && *given != 0 && !parameters.path().empty()) {
        ::setenv("MOVISTRIP_PARAMS", parameters.path().c_str(), 1);
    }
}

int play(const Options& options, const std::vector<std::string>& arguments) {
    if (options.demo && !std::filesystem::is_directory(demo_folder())) {
        warn("the demo folder " + demo_folder().string() + " is missing");
        return exit_no_demo;
    }
    // A drive's path must hold something a drive can be; told before the terminal is taken.
    for (const auto& [letter, path] :
         {std::pair{'A', drive_a_of(options)}, std::pair{'B', std::filesystem::path(options.drive_b)}}) {
        if (path.empty()) continue;
        if (const auto problem = unusable_drive(path)) {
            warn(std::string("drive ") + letter + ": " + *problem);
            return exit_bad_drive;
        }
    }
    const bool in_window = window_chosen(options);
    if (const auto problem = in_window ? std::nullopt : TerminalHost::check_terminal()) {
        warn(*problem);
        return exit_no_terminal;
    }
    const std::filesystem::path drive_a = drive_a_of(options);
    if (drive_a.empty()) {
        warn("the working directory no longer exists; change to a folder that does, or give drive A: with --drive-a");
        return exit_no_terminal;
    }
    MonotonicClock clock;
    // A write past the file-size limit (ulimit -f) fails with EFBIG, which its writer reports, instead
    // of ending the process with the terminal still taken.
    std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<WavRecorder> recording;
    if (!options.record_sound.empty()) {
        try {
            recording = std::make_unique<WavRecorder>(options.record_sound, clock, WavRecorder::Flushing::periodic);
        } catch (const std::runtime_error& e) {
            warn(e.what());
            return exit_usage;
        }
    }
    if (!options.screenshot_on_exit.empty()) {
        if (const auto problem = screenshot_target_problem(options.screenshot_on_exit)) {
            warn(*problem);
            return exit_usage;
        }
    }
    ParameterFile parameters(ParameterFile::default_location());
    const ParameterBytes area = parameters.load();
    offer_parameter_path(parameters);

    AudioFanout audio;
    const std::unique_ptr<DeferredAudio> device = options.no_sound ? nullptr : audio_device(clock);
    if (device) audio.add(*device);
    if (recording) audio.add(*recording);
    offer_own_path();

    const std::vector<std::string> launch_arguments = arguments_for_launch(arguments, options, working_folder());
    FrontEnd front_end;
    AudioOutput* speaker = audio.empty() ? nullptr : &audio;
    if (in_window) {
        // SDL starts one subsystem at a time: the audio's first, as it always has, then the window's.
        if (device) {
            device->start();
            device->wait_until_open();
        }
        std::string error;
        front_end = open_window(clock, launch_arguments, speaker, options, error);
        if (!front_end.host) {
            warn(error);
            return exit_no_terminal;
        }
    } else {
        try {
            front_end = open_terminal(clock, launch_arguments, speaker, options);
        } catch (const std::exception& e) {
            warn(e.what());
            return exit_no_terminal;
        }
        // The terminal is set up (its locale among it): the device opens while the menu is drawn.
        if (device) device->start();
    }
    std::unique_ptr<Host>& host = front_end.host;
    // --play types the way to the set into the machine; a start on the set entry needs no menu choice.
    const StartScreen start = area[6] == 1 ? StartScreen::set_entry : StartScreen::main_menu;
    TypeAheadHost typing(*host, options.play.empty() ? std::deque<KeyEvent>{} : keys_to_play(options.play, start));
    Console console(typing, clock);
    console.set_drive('A', drive_a);
    if (!options.drive_b.empty()) console.set_drive('B', options.drive_b);
    console.set_parameter_area(area);
    console.on_parameter_write([&parameters](int index, std::uint8_t value) { parameters.write_byte(index, value); });
    // A failed write of the parameter file is told once the terminal is back, also before a launch.
    bool warning_written = false;
    const auto write_parameter_warning = [&parameters, &warning_written] {
        if (warning_written || parameters.warning().empty()) return;
        warn(parameters.warning());
        warning_written = true;
    };
    // True when the recording (if any) is whole.
    const auto finish_recording = [&] {
        if (!recording || recording->finish()) return true;
        warn("could not write " + options.record_sound + ": " + recording->failure());
        return false;
    };

    Program program(console);
    int status = 0;
    std::string report;
    std::string launch_path;
    try {
        console.run(program.entry());
    } catch (const ProgramEnd& end) {
        status = end.exit_status;
        report = end.report;
        if (end.launched) launch_path = end.launch_path;
    } catch (const EndRequest& request) {
        host->stop_sound();
        status = 128 + request.signal_number;
    } catch (const std::exception& e) {
        status = exit_internal;
        report = std::string("internal error: ") + e.what();
    }
    host->restore();
    // The device has opened (or failed to) before anything is written: while it opens, the audio
    // library's diagnostics are kept off standard error.
    if (device && !device->wait_until_open() && !device->error().empty()) {
        warn("no sound: " + device->error());
    }
    // The recording is complete before the editor takes the process over. One that failed makes a
    // normal end a failure.
    if (!finish_recording() && status == 0) status = exit_recording_failed;
    if (!launch_path.empty()) {
        write_parameter_warning();  // the launched program's screen would hide it
        front_end.replace_process(launch_path);
        // The replacement could not start.
        status = 1;
        report = "Error in EXE file";
    }
    host.reset();
    if (report == "Error in EXE file") {
        say("\r\n" + report + "\r\n");
    } else if (!report.empty()) {
        say(report + "\n");
    }
    write_parameter_warning();
    return status;
}

int run(int argc, char** argv) {
    const std::vector<std::string> all(argv, argv + argc);
    std::string error;
    const auto options = parse_options(std::vector<std::string>(all.begin() + (argc > 0 ? 1 : 0), all.end()), error);
    if (!options) {
        warn(error);
        return exit_usage;
    }
    if (options->help) return print_and_exit(usage_text(demo_folder()));
    if (options->version) return print_and_exit(std::string("flipreel ") + FLIPREEL_VERSION + "\n");
    if (options->show_params || !options->set_params.empty()) {
        ParameterFile file(ParameterFile::default_location());
        return show_or_set_parameters(*options, file);
    }
    return play(*options, all);
}

}  // namespace
}  // namespace flipreel

int main(int argc, char** argv) {
    // Whatever escapes still unwinds through the terminal front-end, which gives the terminal back.
    try {
        return flipreel::run(argc, argv);
    } catch (const std::exception& e) {
        flipreel::warn(std::string("internal error: ") + e.what());
    } catch (...) {
        flipreel::warn("internal error");
    }
    return flipreel::exit_internal;
}
