#include "frame/demo_folder.hpp"

#include <system_error>

#ifndef FLIPREEL_INSTALLED_DEMO_DIR
#define FLIPREEL_INSTALLED_DEMO_DIR "/usr/local/share/flipreel/demo"
#endif
#ifndef FLIPREEL_DEMO_DIR_FROM_BINARY
#define FLIPREEL_DEMO_DIR_FROM_BINARY "../share/flipreel/demo"
#endif

namespace flipreel {

std::filesystem::path demo_folder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return FLIPREEL_INSTALLED_DEMO_DIR;
    const std::filesystem::path folder = self.parent_path();
    // A build tree holds its CMake cache beside the binary; an installed binary has none.
    if (std::filesystem::exists(folder / "CMakeCache.txt", ec) && std::filesystem::is_directory(folder / "demo", ec)) {
        return folder / "demo";
    }
    // An install moved as a whole to another prefix keeps its demo at the same place beside the binary.
    std::filesystem::path beside = (folder / FLIPREEL_DEMO_DIR_FROM_BINARY).lexically_normal();
    if (std::filesystem::is_directory(beside, ec)) return beside;
    return FLIPREEL_INSTALLED_DEMO_DIR;
}

}  // namespace flipreel
