/*
 * Resolves the program's path before changing directory, since a relative one would mean something
 * else afterwards, and rewrites the caller's string only once both steps have succeeded.
 */
#include "host/launch_folder.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace flipreel {

bool enter_program_folder(std::string& program_path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(program_path, ec);
    if (ec) {
        errno = ec.value();
        return false;
    }
    if (::chdir(absolute.parent_path().c_str()) != 0) return false;
    program_path = absolute.string();
    return true;
}

}  // namespace flipreel
