/*
 * Makes a program path absolute, changes the working directory and then replaces the process image
 * with execv, in that order.
 */
#include "host/shell/launch.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace flipreel {

bool enter_program_folder(std::string& program_path) {
    std::error_code ec;
    // Resolved before the chdir, because a relative path would be looked up from the new folder:
    // bin/tool seen from /pkg becomes /pkg/bin/tool, and /pkg/bin is entered.
    const std::filesystem::path absolute = std::filesystem::absolute(program_path, ec);
    if (ec) {
        errno = ec.value();
        return false;
    }
    if (::chdir(absolute.parent_path().c_str()) != 0) return false;
    program_path = absolute.string();
    return true;
}

void launch_program(std::string program_path, const std::vector<std::string>& arguments,
                    const std::filesystem::path& folder) {
    if (folder.empty()) {
        if (!enter_program_folder(program_path)) return;
    } else {
        std::error_code ec;
        program_path = std::filesystem::absolute(program_path, ec).string();
        if (ec || ::chdir(folder.c_str()) != 0) return;
    }
    std::vector<std::string> copies = arguments;  // execv's argv is not const
    std::vector<char*> argv;
    // Room for the program path in front and the null pointer that ends the list for execv.
    argv.reserve(copies.size() + 2);
    argv.push_back(program_path.data());
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program_path.c_str(), argv.data());
}

}  // namespace flipreel
