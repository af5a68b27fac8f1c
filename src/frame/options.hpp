#pragma once
// Flipreel's command line: the options every program of the package shares (host/shell) and the
// player's own. The program itself reads no command line; these options belong to the process
// that runs it.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/shell/command_line.hpp"

namespace flipreel {

struct Options : CommonOptions {
    // PATH: a screen file (drive A: is its folder, the set its name) or a drive (opened on its only
    // set, else on the set entry); empty for none.
    std::string path;
    bool demo = false;  // drive A: is the demo folder
    std::string play;   // screen set to open on, empty for the main menu
    // The editor's preview: the screen set played at once, Esc or the way back to the menu ending
    // the run, the parameter file never written; empty for none.
    std::string preview;
    // The preview's speed: the player's delay it is taken to once playing (0: its start delay), and
    // the file the delay in effect at the end is written to (empty: none), for the next preview.
    int preview_speed = 0;
    std::string speed_file;
    bool show_params = false;
    std::vector<std::pair<int, int>> set_params;  // (byte, value) pairs to write and leave
};

// Parse the arguments after the program name; a message in error when the command line is not
// understood.
std::optional<Options> parse_options(const std::vector<std::string>& arguments, std::string& error);

// The text of --help; demo_folder is where --demo finds the demo.
std::string usage_text(const std::filesystem::path& demo_folder);

}  // namespace flipreel
