#pragma once
// The programs of this package (flipreel, flipreel-edit) as each finds the other: beside the running
// program first (the build tree puts them side by side), then in the directory they are installed to
// (compiled in).

#include <filesystem>
#include <optional>
#include <string_view>

namespace flipreel {

// The first of those places that holds file_name as an executable regular file.
[[nodiscard]] std::optional<std::filesystem::path> find_package_program(std::string_view file_name);

}  // namespace flipreel
