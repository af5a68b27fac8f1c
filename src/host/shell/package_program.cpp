/*
 * Builds candidate paths from the running binary's folder, read from /proc/self/exe, and the
 * compiled-in directory, and returns the first that passes the checks.
 */
#include "host/shell/package_program.hpp"

#include <unistd.h>

#include <system_error>

#ifndef FLIPREEL_BIN_DIR
#error "FLIPREEL_BIN_DIR names the directory the programs are installed to"
#endif

namespace flipreel {

std::optional<std::filesystem::path> find_package_program(std::string_view file_name) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the first entry is empty and skipped, leaving only the
    // compiled-in directory.
    for (const std::filesystem::path& folder :
         {ec ? std::filesystem::path() : self.parent_path(), std::filesystem::path(FLIPREEL_BIN_DIR)}) {
        if (folder.empty()) continue;
        const std::filesystem::path candidate = folder / file_name;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace flipreel
