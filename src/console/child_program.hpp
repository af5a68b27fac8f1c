#pragma once
// Another program run beside this one, which waits for it: what to run, and how it ended. The
// console lends it the front-end (console.hpp, run_child_program); the process work itself (start,
// wait, signals handed on) is the shell's, given to the console as a ChildRunner.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace flipreel {

struct ChildCommand {
    std::filesystem::path program;       // a host file, run as it is (never looked for on PATH)
    std::vector<std::string> arguments;  // after the program's name
    // A file made for its standard error (it must not exist yet); empty: this program's own.
    std::filesystem::path messages;
};

struct ChildEnd {
    enum class How : std::uint8_t { exited, signalled, not_started };
    How how = How::not_started;
    int exit_status = 0;    // exited: its status
    int signal_number = 0;  // signalled: the signal that ended it
    std::string problem;    // not_started: why
    // A signal that asked this program to end while the other ran (and was handed on to it); 0: none.
    int ending_signal = 0;
};

using ChildRunner = std::function<ChildEnd(const ChildCommand&)>;

}  // namespace flipreel
