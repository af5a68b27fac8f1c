#pragma once
// Starting another program of the package in this process's place, from the folder that holds it
// (its drive's directory, as it would start from the current drive). Every front-end launches
// through here, once it has given the terminal or the window back.

#include <filesystem>
#include <string>
#include <vector>

namespace flipreel {

// Makes program_path absolute and enters the folder that holds it, so the program runs with that
// folder (its drive's directory) as its working directory. False, with errno set, when that is
// impossible; then nothing has changed.
bool enter_program_folder(std::string& program_path);

// Replaces this process by the program at program_path, started in the folder that holds it (or in
// folder, when one is given), with arguments after its name and this process's environment. Returns
// only when it could not start.
void launch_program(std::string program_path, const std::vector<std::string>& arguments,
                    const std::filesystem::path& folder = {});

}  // namespace flipreel
