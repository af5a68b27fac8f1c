#pragma once
// Starting another program in this process's place, from the folder that holds it.

#include <string>

namespace flipreel {

// Makes program_path absolute and enters the folder that holds it, so the program runs with that
// folder (its drive's directory) as its working directory. False, with errno set, when that is
// impossible; then nothing has changed.
bool enter_program_folder(std::string& program_path);

}  // namespace flipreel
