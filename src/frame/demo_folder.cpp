#include "frame/demo_folder.hpp"

#include <system_error>

#ifndef FLIPREEL_INSTALLED_DEMO_DIR
#define FLIPREEL_INSTALLED_DEMO_DIR "/usr/local/share/flipreel/demo"
#endif

namespace flipreel {

std::filesystem::path demo_folder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // A build tree holds its CMake cache beside the binary; an installed binary has none.
        const std::filesystem::path folder = self.parent_path();
        if (std::filesystem::exists(folder / "CMakeCache.txt", ec) &&
            std::filesystem::is_directory(folder / "demo", ec)) {
            return folder / "demo";
        }
    }
    return FLIPREEL_INSTALLED_DEMO_DIR;
}

}  // namespace flipreel
