#pragma once
// Run-time errors, failure points and the exceptions that carry the flow of control.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace flipreel {

enum class ErrorCode : int {
    illegal_function_call = 5,
    out_of_memory = 7,
    file_not_found = 53,
    too_many_files = 67,
    bad_file_mode = 54,
    disk_full = 61,
    input_past_end = 62,
    bad_file_name = 64,
    disk_write_protect = 70,
    disk_not_ready = 71,
    disk_media_error = 72,
};

// The message exactly as the error report prints it.
std::string_view error_message(ErrorCode code);

// The place whose operation failed, as the number the error report shows: a named failure point
// with its fixed number (the program's are in frame/failure_points.hpp, the console's own in
// console/failure_points.hpp), or, for a call from outside the program (tests, tools), 99000 plus
// the line of the call.
class Where {
public:
    static constexpr int unnamed_base = 99'000;
    static constexpr Where named(int number) { return Where(number); }
    // The line of the call (the compiler's builtin: the browser build's library has no
    // std::source_location).
    static Where current(int line = __builtin_LINE());
    [[nodiscard]] constexpr int number() const { return number_; }

private:
    constexpr explicit Where(int number) : number_(number) {}
    int number_;
};

struct NamedFailurePoint {
    std::string_view name;
    int number;
};

// Looked up while compiling: a name not in the table is a build error, not a wrong number.
template <std::size_t N>
consteval Where failure_point_in(const std::array<NamedFailurePoint, N>& table, std::string_view name) {
    for (const NamedFailurePoint& point : table) {
        if (point.name == name) return Where::named(point.number);
    }
    throw std::invalid_argument("no failure point of that name");
}

// A routine of the program: what a key trap is bound to, what a transfer continues at. The name is
// for tests and reports only.
struct Routine {
    const char* name = "";
    std::function<void()> body;
    explicit operator bool() const { return static_cast<bool>(body); }
};

// Thrown to abandon everything running and continue at a routine as the new outermost flow
// (leave_routine_to, and direct transfers between screens). Caught by the trampoline.
struct Transfer {
    Routine next;
};

// Thrown by a failing operation when an error handler is named and no error is being handled. The
// catch block at the call site is the handler; it ends the handling with resume_at.
struct TrappedError {
    ErrorCode code;
    int failure_point;
};

// The program has ended: after end_program, the error report or the editor launch. main turns it
// into an exit status once the terminal is restored, or replaces the process by the launched program.
struct ProgramEnd {
    int exit_status = 0;
    int end_kind = 0;       // the byte written at 0x501: 0 normal end or launch, 3 error report
    std::string report;     // the error report's line, for standard error; empty otherwise
    bool launched = false;  // the program asked to be replaced by the program at launch_path
    std::string launch_path;
    bool launch_failed = false;  // the program asked for a launch that cannot start ("Error in EXE file")
    // The launched program is one of the package's own, not a file of drive A:. It starts where it
    // is installed, so it is told on its command line which folder drive A: is.
    bool package_program = false;
};

}  // namespace flipreel
