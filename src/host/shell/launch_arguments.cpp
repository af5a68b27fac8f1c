/*
 * Rewrites the relative path values in a command line as absolute ones, using the positions
 * recorded in path_values, and looks up the folder to resolve them against.
 */
#include "host/shell/launch_arguments.hpp"

#include <system_error>

namespace flipreel {

std::vector<std::string> arguments_for_launch(const std::vector<std::string>& arguments, const CommonOptions& options,
                                              const std::filesystem::path& working_folder) {
    std::vector<std::string> result = arguments;
    if (working_folder.empty()) return result;
    for (const auto& [index, offset] : options.path_values) {
        // The index counts the arguments after the program name.
        if (index + 1 >= result.size() || offset >= result[index + 1].size()) continue;
        std::string& argument = result[index + 1];
        const std::filesystem::path value(argument.substr(offset));
        if (value.is_absolute()) continue;
        // Keeps what precedes the value: with offset 10 and folder /home, --drive-a=disks becomes
        // --drive-a=/home/disks.
        argument = argument.substr(0, offset) + (working_folder / value).string();
    }
    return result;
}

std::filesystem::path working_folder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    // An empty path makes arguments_for_launch return the arguments unchanged.
    return ec ? std::filesystem::path() : folder;
}

}  // namespace flipreel
