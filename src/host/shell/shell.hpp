#pragma once
// The application shell: what a program of the package needs around the machine, whatever the
// program is. From the shared options (command_line.hpp) it checks the drives and the terminal,
// opens the sound recording, the parameter file, the speaker's device and the front-end (the
// terminal or the window); it wires them to a console; and it turns every way out of the run (the
// program's end, an error report, a launch, a signal, an internal error) into a restored terminal,
// the messages for the user and an exit status, or into the launched program.
//
//     Shell shell(options, launch_arguments);   // throws SetupError before the terminal is taken
//     Console console(shell.host(), shell.clock(), shell.media());
//     shell.attach(console);
//     MyProgram program(console);
//     return shell.run(console, program.entry());

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/clock.hpp"
#include "console/console.hpp"
#include "console/drives/media_source.hpp"
#include "console/host_port.hpp"
#include "console/setup_error.hpp"
#include "host/shell/command_line.hpp"
#include "host/shell/parameter_file.hpp"

namespace flipreel {

// The exit statuses every program of the package ends with.
namespace exit_status {
inline constexpr int launch_failed = 1;     // the launched program could not start
inline constexpr int recording_failed = 1;  // the sound recording could not be written whole
inline constexpr int unusable = 1;          // no terminal, no window, a drive that cannot be one
inline constexpr int usage = 2;             // a command line not understood, a recording that cannot be made
inline constexpr int internal = 70;         // an exception reached main
}  // namespace exit_status

// The exit status after a set-up that could not go on.
[[nodiscard]] int exit_status_for(const SetupError& error);

class FrontEndSession;

class Shell {
public:
    // Checks the drives and the terminal, then opens the recording, the parameter file, the sound and
    // the front-end the options ask for. Throws SetupError when one of them cannot be had, with
    // nothing on the screen changed. launch_arguments: what a launched program gets after its name
    // (launch_arguments.hpp makes them mean the same from its folder).
    Shell(const CommonOptions& options, std::vector<std::string> launch_arguments);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // The front-end, the clock and the media to build the console on.
    [[nodiscard]] Host& host();
    [[nodiscard]] Clock& clock();
    [[nodiscard]] const MediaSource& media() const;
    // Drive A: as the options give it (the working directory by default).
    [[nodiscard]] const std::filesystem::path& drive_a() const { return drive_a_; }
    // The parameter bytes read at the start.
    [[nodiscard]] const ParameterBytes& parameter_area() const { return area_; }

    // Gives the console its drives and the parameter area, whose writes go to the parameter file,
    // and the way to run another program while it waits (child_run.hpp).
    void attach(Console& console);
    // What a launched program gets after its name, from now on.
    void set_launch_arguments(std::vector<std::string> arguments) { launch_arguments_ = std::move(arguments); }

    // Runs first on the console until the program ends, and takes every way out: the terminal given
    // back, the sound finished, then the launched program started in this process's place, or the
    // report and the warnings written. The exit status (the launch's only when it could not start).
    int run(Console& console, Routine first);

    // What every program of the package writes to standard error, each message in one write.
    static void warn(const std::string& text);

private:
    int leave(const ProgramEnd& end);
    void write_parameter_warning();

    std::filesystem::path drive_a_;
    std::filesystem::path drive_b_;
    std::string record_path_;
    std::vector<std::string> launch_arguments_;
    MonotonicClock clock_;
    ParameterFile parameters_;
    ParameterBytes area_{};
    bool parameter_warning_written_ = false;
    bool ended_by_request_ = false;
    std::unique_ptr<FrontEndSession> front_end_;
};

}  // namespace flipreel
