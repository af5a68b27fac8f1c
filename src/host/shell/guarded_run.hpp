#pragma once
// The outermost frame of a program of the package: an exception that reaches it is a fault of the
// program, not of its input or its machine. By then it has unwound through the front-end, which gave
// the terminal back; what is left is to say so and end with exit_status::internal.

#include <exception>
#include <string>

#include "host/shell/shell.hpp"

namespace flipreel {

// What run returns; or, for an exception out of it, exit_status::internal after warn (the program's
// own, which puts its name before the message) has told "internal error" and what the exception says.
template <typename Run, typename Warn>
int guarded_run(Run run, Warn warn) {
    try {
        return run();
    } catch (const std::exception& e) {
        warn(std::string("internal error: ") + e.what());
    } catch (...) {
        warn("internal error");
    }
    return exit_status::internal;
}

}  // namespace flipreel
