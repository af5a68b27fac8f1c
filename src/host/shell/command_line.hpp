#pragma once
// The command line every program of the package shares: the drives, the front-end and its looks,
// the sound, --help and --version. A program adds options of its own to these (OptionForm) and
// parses the lot in one pass, so that the same option means the same thing in every program.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/scan_codes.hpp"

namespace flipreel {

enum class Wide40 { automatic, on, off };
enum class FrontEndChoice { terminal, window, automatic };
enum class WindowFont { cga, vga };
// --colors: what terminfo and COLORTERM say, or a depth the user chose.
enum class ColourChoice { terminal, eight, sixteen, xterm256, truecolor };

struct CommonOptions {
    bool help = false;
    bool version = false;
    bool no_sound = false;
    std::string record_sound;  // WAV file to write, empty for none
    Wide40 wide40 = Wide40::automatic;
    ColourChoice colours = ColourChoice::terminal;
    std::string drive_a;  // empty: the working directory
    std::string drive_b;  // empty: no drive B:
    FrontEndChoice front_end = FrontEndChoice::terminal;
    WindowFont font = WindowFont::cga;
    bool integer_scale = false;      // the window in whole multiples of the picture
    int scale_multiple = 0;          // the window's first size in multiples of the picture; 0: default
    std::string screenshot_on_exit;  // PNG of the window's last picture, empty for none
    // Which keys the front-end tells apart: the program's, not an option.
    KeyForms key_forms = KeyForms::player;
    // Where the values that name a file or a folder (DIR, PATH, FILE) stand: the argument's index
    // among the arguments after the program name, and where in that argument the value begins.
    std::vector<std::pair<std::size_t, std::size_t>> path_values;
};

// One option: its names, its value, its line of --help and what it does. Adding an option is one
// entry in a program's list.
struct OptionForm {
    const char* name;
    char short_name;         // 0: only the long form
    const char* value_name;  // nullptr: takes no value; DIR, PATH or FILE: a path (see path_values)
    const char* help;        // '\n' starts a continuation line
    // Applies the value (empty for an option without one); false with a message in error.
    std::function<bool(const std::string& value, std::string& error)> apply;
};

// The shared options, writing into options, in the order of --help. Those that a program lists
// among its own go before "help".
std::vector<OptionForm> common_option_forms(CommonOptions& options);

// forms with own inserted after the option named after (or at the end when there is none).
std::vector<OptionForm> with_options(std::vector<OptionForm> forms, const char* after, std::vector<OptionForm> own);

// Parses the arguments after the program name by forms (which write into options or beside it):
// false, with a message in error, when the command line is not understood. The arguments after the
// options (after the first that is none, or after "--") are operands: paths, which go to operands
// (and their places to options.path_values); a program that takes none passes no operands, and
// then one is an error.
bool parse_command_line(const std::vector<std::string>& arguments, const std::vector<OptionForm>& forms,
                        CommonOptions& options, std::string& error, std::vector<std::string>* operands = nullptr);

// The options that chose the front-end, its looks and the sound, as arguments again: what a program
// run beside this one is given to look and sound the same. Drives and output files are left out.
std::vector<std::string> look_arguments(const CommonOptions& options);

// The option lines of --help.
std::string option_lines(const std::vector<OptionForm>& forms);

}  // namespace flipreel
