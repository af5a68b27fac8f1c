#pragma once
// Running a helper program (the tools that make the tests' images and archives) for its output: an argument vector
// handed to posix_spawnp, never a shell; no input; at most a bounded amount of output taken, and a deadline after which
// the helper is stopped.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace flipreel {

struct ChildOutput {
    bool started = false;
    std::vector<std::uint8_t> output;  // standard output, at most the limit asked for
    bool complete = false;             // the helper ended on its own and all its output was taken
    int exit_status = -1;              // when complete: its exit status, -1 after a signal
};

// Runs arguments[0] (looked for on PATH) with the rest as its arguments and a small fixed
// environment. When shared_fd is not -1 it is the helper's descriptor 3. Standard error is
// discarded. Output beyond output_limit, or a helper still running at the deadline, ends the
// helper (not complete).
ChildOutput run_for_output(const std::vector<std::string>& arguments, std::size_t output_limit,
                           std::chrono::milliseconds time_limit, int shared_fd = -1);

}  // namespace flipreel
