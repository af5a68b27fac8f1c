#pragma once
// The console's own failure points: the places inside the console whose operation can fail on its
// own account rather than on a call of the program. Numbered like the program's
// (frame/failure_points.hpp), from the codes of the console's files.

#include <array>
#include <string_view>

#include "console/errors.hpp"

namespace flipreel {

// clang-format off
inline constexpr auto console_failure_points = std::to_array<NamedFailurePoint>({
    {"end_cursor",    20193},  // the cursor put back at the end of the program
    {"dispatch_trap", 21110},  // a trap dispatched with the stack of return points full
});
// clang-format on

consteval Where console_point(std::string_view name) { return failure_point_in(console_failure_points, name); }

}  // namespace flipreel
