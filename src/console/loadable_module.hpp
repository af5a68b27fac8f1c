#pragma once
// Loadable modules of this build (flipreel-sdl.so, flipreel-archive.so): where they are looked for
// and how they are opened. Each module's own wrapper finds its functions and checks its version.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace flipreel {

// Beside the running program first (the build tree puts the modules there), then the directory
// they are installed to (compiled in).
[[nodiscard]] std::vector<std::filesystem::path> module_search_paths(std::string_view file_name);

// The module's handle, opened at once with its symbols kept to itself (RTLD_NOW | RTLD_LOCAL), or
// nullptr with the reason in error. A handle is never closed: what the module made may still be in use.
[[nodiscard]] void* open_module(const std::filesystem::path& path, std::string& error);

}  // namespace flipreel
