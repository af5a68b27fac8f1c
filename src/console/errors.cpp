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
    case ErrorCode::bad_file_mode: return "Bad file mode";
    case ErrorCode::input_past_end: return "Input past end";
    case ErrorCode::bad_file_name: return "Bad file name";
    case ErrorCode::disk_write_protect: return "Disk Write Protect";
    case ErrorCode::disk_not_ready: return "Disk not Ready";
    case ErrorCode::disk_media_error: return "Disk Media Error";
    }
    return "Unprintable error";
}

namespace {

// File codes of failure points; docs/architecture.md lists the same table.
// clang-format off
constexpr std::array<std::pair<std::string_view, int>, 16> file_codes{{
    {"frame/startup.cpp",        1},
    {"frame/main.cpp",           2},
    {"menu/main_menu.cpp",       3},
    {"menu/editor_launch.cpp",   4},
    {"screenset/name_entry.cpp", 5},
    {"screenset/discovery.cpp",  6},
    {"screenset/loading.cpp",    7},
    {"screenset/screen_file.cpp", 8},
    {"player/playback.cpp",      9},
    {"player/quit.cpp",         10},
    {"player/help.cpp",         11},
    {"player/player_keys.cpp",  12},
    {"console/console.cpp",     20},
    {"console/keyboard.cpp",    21},
    {"console/display.cpp",     22},
    {"console/drives.cpp",      23},
}};
// clang-format on

}  // namespace

int FailurePoint::number() const {
    const std::string_view file = where.file_name();
    for (const auto& [suffix, code] : file_codes) {
        if (file.size() >= suffix.size() && file.substr(file.size() - suffix.size()) == suffix) {
            return code * 1000 + static_cast<int>(where.line());
        }
    }
    return 99'000 + static_cast<int>(where.line());
}

}  // namespace flipreel
