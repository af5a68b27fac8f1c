#pragma once
// The front-end's command line. The program itself reads no command line; these options belong to
// the host that runs it.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace flipreel {

enum class Wide40 { automatic, on, off };
enum class FrontEndChoice { terminal, window, automatic };
enum class WindowFont { cga, vga };
// --colors: what terminfo and COLORTERM say, or a depth the user chose.
enum class ColourChoice { terminal, eight, sixteen, xterm256, truecolor };

struct Options {
    bool help = false;
    bool version = false;
    bool no_sound = false;
    std::string record_sound;  // WAV file to write, empty for none
    Wide40 wide40 = Wide40::automatic;
    ColourChoice colours = ColourChoice::terminal;
    std::string drive_a;  // empty: the working directory
    std::string drive_b;  // empty: no drive B:
    bool demo = false;    // drive A: is the demo folder
    std::string play;     // screen set to open on, empty for the main menu
    FrontEndChoice front_end = FrontEndChoice::terminal;
    WindowFont font = WindowFont::cga;
    bool integer_scale = false;      // the window in whole multiples of the picture
    int scale_multiple = 0;          // the window's first size in multiples of the picture; 0: default
    std::string screenshot_on_exit;  // PNG of the window's last picture, empty for none
    bool show_params = false;
    std::vector<std::pair<int, int>> set_params;  // (byte, value) pairs to write and leave
    // Where the values that name a file or a folder (DIR, FILE) stand: the argument's index among
    // the arguments after the program name, and where in that argument the value begins.
    std::vector<std::pair<std::size_t, std::size_t>> path_values;
};

// Parse the arguments after the program name; a message in error when the command line is not
// understood.
std::optional<Options> parse_options(const std::vector<std::string>& arguments, std::string& error);

// The text of --help; demo_folder is where --demo finds the demo.
std::string usage_text(const std::filesystem::path& demo_folder);

}  // namespace flipreel
