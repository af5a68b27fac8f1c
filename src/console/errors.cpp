/*
 * Gives the text that belongs to each run-time error code, and the number of a failure point that
 * has no name.
 */
#include "console/errors.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace flipreel {

std::string_view error_message(ErrorCode code) {
    switch (code) {
    case ErrorCode::illegal_function_call: return "Illegal function call";
    case ErrorCode::out_of_memory: return "Out of memory";
    case ErrorCode::file_not_found: return "File not found";
    case ErrorCode::too_many_files: return "Too many files";
    case ErrorCode::bad_file_mode: return "Bad file mode";
    case ErrorCode::disk_full: return "Disk full";
    case ErrorCode::input_past_end: return "Input past end";
    case ErrorCode::bad_file_name: return "Bad file name";
    case ErrorCode::disk_write_protect: return "Disk Write Protect";
    case ErrorCode::disk_not_ready: return "Disk not Ready";
    case ErrorCode::disk_media_error: return "Disk Media Error";
    }
    // Reached only by a value outside the enumeration, such as one cast from another number.
    return "Unprintable error";
}

Where Where::current(int line) { return Where(unnamed_base + line); }

}  // namespace flipreel
