#pragma once
// Where --screenshot-on-exit may write: a new file in an existing folder, or a regular file with a
// write permission that the picture replaces. A folder, a FIFO, a device, a symbolic link or a
// read-only file is never written in place of (the picture goes to a file of its own first and is
// renamed onto the name, which would replace any of them). Checked when the program starts, before
// the window opens, and again when the picture is written.

#include <filesystem>
#include <optional>
#include <string>

namespace flipreel {

// Why the screenshot cannot be written to path (a message naming it), or nothing when it can.
[[nodiscard]] std::optional<std::string> screenshot_target_problem(const std::filesystem::path& path);

}  // namespace flipreel
