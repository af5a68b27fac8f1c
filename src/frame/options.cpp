#include "frame/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>

#include "frame/type_ahead.hpp"

namespace flipreel {

namespace {

bool parse_number(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

// "N=V" with N 0-6 and V 0-255.
bool parse_param(const std::string& text, std::pair<int, int>& param) {
    const auto equals = text.find('=');
    if (equals == std::string::npos) return false;
    return parse_number(text.substr(0, equals), param.first) && parse_number(text.substr(equals + 1), param.second) &&
           param.first >= 0 && param.first <= 6 && param.second >= 0 && param.second <= 255;
}

// One option: its names, its value, its line of --help and what it does to Options. Adding an option
// is one entry here.
struct OptionSpec {
    const char* name;
    char short_name;         // 0: only the long form
    const char* value_name;  // nullptr: takes no value
    const char* help;        // '\n' starts a continuation line
    bool (*apply)(Options& options, const std::string& value, std::string& error);
};

bool apply_wide40(Options& options, const std::string& value, std::string& error) {
    if (value == "auto") {
        options.wide40 = Wide40::automatic;
    } else if (value == "on") {
        options.wide40 = Wide40::on;
    } else if (value == "off") {
        options.wide40 = Wide40::off;
    } else {
        error = "--wide40 takes auto, on or off, not '" + value + "'";
        return false;
    }
    return true;
}

bool apply_colours(Options& options, const std::string& value, std::string& error) {
    if (value == "8") {
        options.colours = ColourChoice::eight;
    } else if (value == "16") {
        options.colours = ColourChoice::sixteen;
    } else if (value == "256") {
        options.colours = ColourChoice::xterm256;
    } else if (value == "truecolor") {
        options.colours = ColourChoice::truecolor;
    } else {
        error = "--colors takes 8, 16, 256 or truecolor, not '" + value + "'";
        return false;
    }
    return true;
}

bool apply_set_param(Options& options, const std::string& value, std::string& error) {
    std::pair<int, int> param;
    if (!parse_param(value, param)) {
        error = "--set-param takes N=V with N from 0 to 6 and V from 0 to 255, not '" + value + "'";
        return false;
    }
    options.set_params.push_back(param);
    return true;
}

// A name as the set entry takes it: up to eight characters, perhaps behind a drive and a colon.
bool apply_play(Options& options, const std::string& value, std::string& error) {
    constexpr std::size_t field_size = 10;
    // A control character would be typed as a key of its own (a CR as Enter).
    const bool has_control = std::any_of(value.begin(), value.end(),
                                         [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; });
    if (value.empty() || value.size() > field_size || has_control ||
        keys_to_play(value, StartScreen::set_entry).empty()) {
        error =
            "--play takes the name of a screen set (letters and digits, perhaps behind A: or B:), not '" + value + "'";
        return false;
    }
    options.play = value;
    return true;
}

// An empty name would quietly record nothing.
bool apply_record_sound(Options& options, const std::string& value, std::string& error) {
    if (value.empty()) {
        error = "--record-sound takes the name of a file to write";
        return false;
    }
    options.record_sound = value;
    return true;
}

bool apply_front_end(Options& options, const std::string& value, std::string& error) {
    if (value == "terminal") {
        options.front_end = FrontEndChoice::terminal;
    } else if (value == "window") {
        options.front_end = FrontEndChoice::window;
    } else if (value == "auto") {
        options.front_end = FrontEndChoice::automatic;
    } else {
        error = "--frontend takes terminal, window or auto, not '" + value + "'";
        return false;
    }
    return true;
}

bool apply_font(Options& options, const std::string& value, std::string& error) {
    if (value == "cga") {
        options.font = WindowFont::cga;
    } else if (value == "vga") {
        options.font = WindowFont::vga;
    } else {
        error = "--font takes cga or vga, not '" + value + "'";
        return false;
    }
    return true;
}

// aspect (the screen's proportions), integer (whole multiples) or a whole multiple 1-8 to start at.
bool apply_scale(Options& options, const std::string& value, std::string& error) {
    constexpr int largest_multiple = 8;
    int multiple = 0;
    if (value == "aspect") {
        options.integer_scale = false;
        options.scale_multiple = 0;
    } else if (value == "integer") {
        options.integer_scale = true;
    } else if (parse_number(value, multiple) && multiple >= 1 && multiple <= largest_multiple) {
        options.integer_scale = true;
        options.scale_multiple = multiple;
    } else {
        error = "--scale takes aspect, integer or a whole number from 1 to 8, not '" + value + "'";
        return false;
    }
    return true;
}

// clang-format off
const std::array option_table{
    OptionSpec{"drive-a", 'a', "PATH",
               "drive A:, the current drive: a directory, a FAT\ndiskette image or an archive (ZIP, LZH, 7z, CAB,\nISO 9660) (default: the working directory)",
        [](Options& o, const std::string& v, std::string&) { o.drive_a = v; return true; }},
    OptionSpec{"drive-b", 'b', "PATH", "drive B:, any of the same (default: no drive B:)",
        [](Options& o, const std::string& v, std::string&) { o.drive_b = v; return true; }},
    OptionSpec{"demo", 0, nullptr, "drive A: is the demo folder (see below)",
        [](Options& o, const std::string&, std::string&) { o.demo = true; return true; }},
    OptionSpec{"play", 0, "NAME", "open on the help page of screen set NAME",
        apply_play},
    OptionSpec{"wide40", 0, "WHEN", "40-column screens with double-width cells:\nauto (when they fit), on or off",
        apply_wide40},
    OptionSpec{"window", 0, nullptr, "show the display in a window (--frontend=window)",
        [](Options& o, const std::string&, std::string&) { o.front_end = FrontEndChoice::window; return true; }},
    OptionSpec{"frontend", 0, "KIND", "terminal (default), window, or auto: the window\nwhen there is no terminal and a display is there",
        apply_front_end},
    OptionSpec{"scale", 0, "HOW", "the window's picture: aspect (4:3, the default),\ninteger (whole multiples) or N (start N times)",
        apply_scale},
    OptionSpec{"font", 0, "FONT", "the window's font: cga (8x8, default) or vga (8x16)",
        apply_font},
    OptionSpec{"screenshot-on-exit", 0, "FILE", "write the window's last picture to FILE (PNG)",
        [](Options& o, const std::string& v, std::string&) { o.screenshot_on_exit = v; return true; }},
    OptionSpec{"colors", 0, "N", "colours to draw in, whatever terminfo and\nCOLORTERM say: 8, 16, 256 or truecolor",
        apply_colours},
    OptionSpec{"no-sound", 0, nullptr, "keep the speaker silent (every wait is kept); sound\ncomes through flipreel-sdl.so: without it, a message\nand silence",
        [](Options& o, const std::string&, std::string&) { o.no_sound = true; return true; }},
    OptionSpec{"record-sound", 0, "FILE", "write what the speaker plays to FILE (WAV)",
        apply_record_sound},
    OptionSpec{"show-params", 0, nullptr, "print the seven bytes of the parameter area, exit",
        [](Options& o, const std::string&, std::string&) { o.show_params = true; return true; }},
    OptionSpec{"set-param", 0, "N=V", "set byte N (0-6) of the parameter area to V\n(0-255) and exit; may repeat",
        apply_set_param},
    OptionSpec{"help", 'h', nullptr, "show this help and exit",
        [](Options& o, const std::string&, std::string&) { o.help = true; return true; }},
    OptionSpec{"version", 'V', nullptr, "show the version and exit",
        [](Options& o, const std::string&, std::string&) { o.version = true; return true; }},
};
// clang-format on

// A value named DIR, PATH or FILE is a path: the editor launch makes it absolute before it changes folder.
bool names_a_path(const OptionSpec& spec) {
    return spec.value_name != nullptr &&
           (std::string_view(spec.value_name) == "DIR" || std::string_view(spec.value_name) == "PATH" ||
            std::string_view(spec.value_name) == "FILE");
}

// getopt_long returns the short letter for options that have one and this plus the table index for
// the others.
constexpr int long_only_base = 256;

constexpr std::size_t help_column = 26;

std::string option_label(const OptionSpec& spec) {
    std::string label = "  ";
    label += spec.short_name != 0 ? std::string{'-', spec.short_name, ',', ' '} : "    ";
    label += "--";
    label += spec.name;
    if (spec.value_name != nullptr) {
        label += spec.short_name != 0 ? " " : "=";
        label += spec.value_name;
    }
    return label;
}

std::string option_lines() {
    std::string text;
    for (const OptionSpec& spec : option_table) {
        std::string label = option_label(spec);
        // A label too long for its column gets the help on a line of its own.
        if (label.size() >= help_column) label += "\n";
        label.resize(label.back() == '\n' ? label.size() + help_column : help_column, ' ');
        text += label;
        for (const char c : std::string_view(spec.help)) {
            text += c;
            if (c == '\n') text += std::string(help_column, ' ');
        }
        text += '\n';
    }
    return text;
}

const OptionSpec* spec_for(int code) {
    if (code >= long_only_base && code < long_only_base + static_cast<int>(option_table.size())) {
        return &option_table[static_cast<std::size_t>(code - long_only_base)];
    }
    for (const OptionSpec& spec : option_table) {
        if (spec.short_name != 0 && spec.short_name == code) return &spec;
    }
    return nullptr;
}

// The option getopt_long stopped at: a long one is the argument just read, a short one its letter.
std::string failed_option(const std::vector<char*>& argv) {
    std::string last = optind > 1 ? argv[static_cast<std::size_t>(optind - 1)] : "";
    if (last.rfind("--", 0) == 0) return last;
    return std::string{'-', static_cast<char>(optopt)};
}

std::string refusal(const std::vector<char*>& argv, int code) {
    const std::string given = failed_option(argv);
    const std::string name = given.substr(0, given.find('='));
    if (code == ':') return "option '" + name + "' needs a value (try --help)";
    if (given.size() != name.size() && optopt != 0) return "option '" + name + "' takes no value (try --help)";
    return "unknown option '" + name + "' (try --help)";
}

}  // namespace

std::string usage_text(const std::filesystem::path& demo_folder) {
    return "Usage: flipreel [OPTION]...\n"
           "Play screen sets of text-mode screens as animations, from the Movistrip menu.\n"
           "\n" +
           option_lines() +
           "\n"
           "Player keys: Up/Down change the speed (step, in stepping), F2 switches\n"
           "between automatic play and stepping, F1 shows the help page, F9 asks\n"
           "whether to quit. F9 on the main menu leaves Flipreel.\n"
           "\n"
           "Exit status:\n"
           "  0      a normal end, or the editor was started\n"
           "  1      the editor could not start, the terminal is unusable, no window\n"
           "         opens, a drive or the demo is missing or unusable, or the\n"
           "         parameter file could not be written\n"
           "  2      a command line not understood, or a recording that cannot be made\n"
           "  3      a run-time error was reported\n"
           "  70     an internal error\n"
           "  128+N  signal N ended it (SIGTERM, SIGHUP, ...)\n"
           "\n"
           "Environment: MOVISTRIP_PARAMS names the parameter file (default\n"
           "$XDG_STATE_HOME/movistrip/params or ~/.local/state/movistrip/params).\n"
           "\n"
           "The demo: " +
           demo_folder.string() +
           "\n"
           "(flipreel --demo --play demo shows it). See flipreel(1).\n";
}

std::optional<Options> parse_options(const std::vector<std::string>& arguments, std::string& error) {
    std::vector<option> long_options;
    long_options.reserve(option_table.size() + 1);
    // '+' stops at the first operand (flipreel takes none, so one is an error rather than skipped);
    // ':' tells a missing value from an unknown option.
    std::string short_options = "+:";
    for (std::size_t i = 0; i < option_table.size(); ++i) {
        const OptionSpec& spec = option_table[i];
        const int has_arg = spec.value_name != nullptr ? required_argument : no_argument;
        const int code = spec.short_name != 0 ? spec.short_name : long_only_base + static_cast<int>(i);
        long_options.push_back(option{spec.name, has_arg, nullptr, code});
        if (spec.short_name != 0) {
            short_options += spec.short_name;
            if (has_arg == required_argument) short_options += ':';
        }
    }
    long_options.push_back(option{nullptr, 0, nullptr, 0});

    // getopt_long wants C strings it may reorder; these copies live until the end of the parse.
    std::vector<std::string> copies;
    copies.reserve(arguments.size() + 1);
    copies.emplace_back("flipreel");
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& copy : copies) argv.push_back(copy.data());
    argv.push_back(nullptr);

    Options options;
    optind = 0;  // start afresh, also after an earlier parse
    opterr = 0;
    for (;;) {
        const int code = getopt_long(static_cast<int>(copies.size()), argv.data(), short_options.c_str(),
                                     long_options.data(), nullptr);
        if (code == -1) break;
        if (code == '?' || code == ':') {
            error = refusal(argv, code);
            return std::nullopt;
        }
        const OptionSpec* spec = spec_for(code);
        if (spec == nullptr || !spec->apply(options, optarg != nullptr ? optarg : "", error)) return std::nullopt;
        if (optarg != nullptr && names_a_path(*spec)) {
            // The value is the last argument read, whole (-a DIR) or after the option (--drive-a=DIR, -aDIR).
            const char* holder = argv[static_cast<std::size_t>(optind - 1)];
            options.path_values.emplace_back(static_cast<std::size_t>(optind - 2),
                                             static_cast<std::size_t>(optarg - holder));
        }
    }
    if (optind < static_cast<int>(copies.size())) {
        error = std::string("unexpected argument '") + argv[static_cast<std::size_t>(optind)] + "' (try --help)";
        return std::nullopt;
    }
    if (options.demo && !options.drive_a.empty()) {
        error = "--demo and --drive-a both choose drive A:; give one of them";
        return std::nullopt;
    }
    return options;
}

}  // namespace flipreel
