#pragma once
// Where --demo finds the demo screen sets: beside the binary when it runs from its build tree,
// else the data folder it was installed with.

#include <filesystem>

namespace flipreel {

std::filesystem::path demo_folder();

}  // namespace flipreel
