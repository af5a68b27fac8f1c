/*
 * Turns the arguments into an Options value, or into a message and no value, and builds the help
 * text from the same option table. player_option_forms ties the player's options to handlers that
 * check a value and store it in the Options they refer to; parse_options runs the command line
 * through these forms, then checks the combinations that no single handler can see. The handlers
 * share one contract: a bad value sets error, returns false and leaves Options as it was.
 */
#include "frame/options.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string_view>

#include "frame/type_ahead.hpp"
#include "player/frame_delay.hpp"

namespace flipreel {

namespace {

// The whole text must be one decimal number. from_chars stops at the first character it cannot
// use, so "12x" leaves ptr short of the end and is refused, as are an empty text, a leading space
// or plus sign, and a number too large for int. A minus sign passes, so callers check the range
// themselves. value may have changed even when the result is false.
bool parse_number(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

// "N=V" with N 0-6 and V 0-255.
bool parse_param(const std::string& text, std::pair<int, int>& param) {
    // The first '=' divides the text: "3=4=5" gives "3" and "4=5", and the latter fails as a
    // number. "-1=5" parses and is stopped by the range check.
    const auto equals = text.find('=');
    if (equals == std::string::npos) return false;
    return parse_number(text.substr(0, equals), param.first) && parse_number(text.substr(equals + 1), param.second) &&
           param.first >= 0 && param.first <= 6 && param.second >= 0 && param.second <= 255;
}

bool apply_set_param(Options& options, const std::string& value, std::string& error) {
    std::pair<int, int> param;
    if (!parse_param(value, param)) {
        error = "--set-param takes N=V with N from 0 to 6 and V from 0 to 255, not '" + value + "'";
        return false;
    }
    // Pairs are appended and a repeated N is not merged: after 2=10 and 2=20 both are written in
    // turn, and 20 stays.
    options.set_params.push_back(param);
    return true;
}

// A name as the set entry takes it: up to eight characters, perhaps behind a drive and a colon.
bool apply_set_name(std::string& field, const char* option, const std::string& value, std::string& error) {
    // Two characters for the drive and its colon, plus eight for the name.
    constexpr std::size_t field_size = 10;
    // A control character would be typed as a key of its own (a CR as Enter).
    const bool has_control = std::any_of(value.begin(), value.end(),
                                         [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; });
    // keys_to_play is asked only for its verdict and its keys are dropped: an empty result refuses
    // the name, since a run would have nothing to type for it.
    if (value.empty() || value.size() > field_size || has_control ||
        keys_to_play(value, StartScreen::set_entry).empty()) {
        error = std::string(option) +
                " takes the name of a screen set (letters and digits, perhaps behind A: or B:), not '" + value + "'";
        return false;
    }
    field = value;
    return true;
}

bool apply_speed(Options& options, const std::string& value, std::string& error) {
    int delay = 0;
    if (!parse_number(value, delay) || !is_frame_delay(delay)) {
        error = "--speed takes one of the player's delays " + frame_delays_text() + ", not '" + value + "'";
        return false;
    }
    // parse_options takes a non-zero value as the sign that --speed was given.
    options.preview_speed = delay;
    return true;
}

bool apply_speed_file(Options& options, const std::string& value, std::string& error) {
    // An empty speed_file stands for no file at all, so an empty name has to fail here or the
    // option would be silently ignored.
    if (value.empty()) {
        error = "--speed-file takes the name of a file to write";
        return false;
    }
    options.speed_file = value;
    return true;
}

// The shared options with the player's among them, in the order of --help.
// clang-format off
std::vector<OptionForm> player_option_forms(Options& o) {
    // The handlers hold o by reference, so the forms must not outlive it. A null value name goes
    // with the plain switches, whose handlers ignore the string they get.
    std::vector<OptionForm> forms = with_options(common_option_forms(o), "drive-b", {
        {"demo", 0, nullptr, "drive A: is the demo folder (see below)",
         [&o](const std::string&, std::string&) { o.demo = true; return true; }},
        {"play", 0, "NAME", "open on the help page of screen set NAME",
         [&o](const std::string& v, std::string& e) { return apply_set_name(o.play, "--play", v, e); }},
        {"preview", 0, "NAME", "play screen set NAME at once until Esc (the editor's\npreview); the parameter file is only read",
         [&o](const std::string& v, std::string& e) { return apply_set_name(o.preview, "--preview", v, e); }},
    });
    return with_options(std::move(forms), "record-sound", {
        {"show-params", 0, nullptr, "print the seven bytes of the parameter area, exit",
         [&o](const std::string&, std::string&) { o.show_params = true; return true; }},
        {"set-param", 0, "N=V", "set byte N (0-6) of the parameter area to V\n(0-255) and exit; may repeat",
         [&o](const std::string& v, std::string& e) { return apply_set_param(o, v, e); }},
        {"speed", 0, "N", "with --preview: once playing, go to the speed of N\nms a page (32, 64, ... 4096) by the speed keys",
         [&o](const std::string& v, std::string& e) { return apply_speed(o, v, e); }},
        {"speed-file", 0, "FILE", "with --preview: at the end, write the delay then in\neffect to FILE as a decimal line",
         [&o](const std::string& v, std::string& e) { return apply_speed_file(o, v, e); }},
    });
}
// clang-format on

}  // namespace

std::string usage_text(const std::filesystem::path& demo_folder) {
    // The handlers need an Options to refer to, though only the text of the forms is wanted here.
    Options unused;
    return "Usage: flipreel [OPTION]... [PATH]\n"
           "Play screen sets of text-mode screens as animations, from the Movistrip menu.\n"
           "PATH is a screen file (drive A: is its folder, and its set opens) or a drive\n"
           "(its only set opens, else the set entry).\n"
           "\n" +
           option_lines(player_option_forms(unused)) +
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
    Options options;
    std::vector<std::string> operands;
    // options is filled in two ways during this call: through the handlers, which refer to it, and
    // directly as the shared options. Arguments that belong to no option are collected in
    // operands.
    if (!parse_command_line(arguments, player_option_forms(options), options, error, &operands)) return std::nullopt;
    if (operands.size() > 1) {
        error = "unexpected argument '" + operands[1] + "' (try --help)";
        return std::nullopt;
    }
    if (!operands.empty()) options.path = operands.front();
    // An empty path otherwise means that no PATH was given, so an operand of "" is told apart by
    // operands not being empty.
    if (options.path.empty() && !operands.empty()) {
        error = "an empty PATH names no file (try --help)";
        return std::nullopt;
    }
    // Each chooses drive A:.
    const int choices = (options.demo ? 1 : 0) + (options.drive_a.empty() ? 0 : 1) + (options.path.empty() ? 0 : 1);
    // --demo with a PATH counts 1 + 0 + 1 = 2 and is refused. Without a PATH only the other two
    // can clash, so the message then names just those.
    if (choices > 1) {
        error = std::string(options.path.empty() ? "--demo and --drive-a" : "PATH, --drive-a and --demo") +
                " each choose drive A:; give one of them";
        return std::nullopt;
    }
    // The preview types its own set name into the machine and opens the shell without a PATH, so
    // either of these would go unused. --demo or --drive-a may still choose its drive.
    if (!options.preview.empty() && (!options.play.empty() || !options.path.empty())) {
        error = "--preview plays its own set; give it without --play and PATH";
        return std::nullopt;
    }
    // Only the preview reads these two values. When both are given without it, the message names
    // --speed.
    if (options.preview.empty() && (options.preview_speed != 0 || !options.speed_file.empty())) {
        error = std::string(options.preview_speed != 0 ? "--speed" : "--speed-file") +
                " belongs to the preview; give it with --preview NAME";
        return std::nullopt;
    }
    return options;
}

}  // namespace flipreel
