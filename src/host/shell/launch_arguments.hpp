#pragma once
// The command line handed on to a launched program of the package. It starts in drive A's
// directory, not in this process's working directory, so the values that name files and folders are
// made absolute first.

#include <filesystem>
#include <string>
#include <vector>

#include "host/shell/command_line.hpp"

namespace flipreel {

// arguments: the whole command line, the program name first; options: what it was parsed into.
// Each relative DIR or FILE value is taken relative to working_folder; with no working folder
// (it no longer exists) the arguments stay as they are.
std::vector<std::string> arguments_for_launch(const std::vector<std::string>& arguments, const CommonOptions& options,
                                              const std::filesystem::path& working_folder);

// This process's working directory; empty when it no longer exists.
std::filesystem::path working_folder();

}  // namespace flipreel
