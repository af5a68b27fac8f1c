#pragma once
// Running another program while this one waits (the console's run_child_program): the program
// started with this process's environment and terminal, without a shell, and waited for in a
// blocking wait. A signal that asks this process to end meanwhile (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT) is handed on to it and reported, so that both end and this one can still leave in
// order; a program that does not end within a while after that is killed.

#include <chrono>

#include "console/child_program.hpp"

namespace flipreel {

[[nodiscard]] ChildEnd run_child_and_wait(const ChildCommand& command);

// How long a program that was handed an ending signal has before it is killed.
inline constexpr std::chrono::milliseconds child_ending_grace{3000};

}  // namespace flipreel
