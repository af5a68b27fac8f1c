#include "frame/options.hpp"

#include <charconv>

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

}  // namespace

std::string usage_text() {
    return "Usage: flipreel [OPTION]...\n"
           "Play screen sets of text-mode screens as animations, from the Movistrip main menu.\n"
           "\n"
           "  --drive-a DIR          directory of drive A:, the current drive (default: the working directory)\n"
           "  --drive-b DIR          directory of drive B: (default: no drive B:)\n"
           "  --wide40=auto|on|off   show 40-column screens with double-width cells (auto: when they fit)\n"
           "  --no-sound             keep the speaker silent (every wait is kept)\n"
           "  --record-sound FILE    write what the speaker plays to FILE as a WAV file\n"
           "  --show-params          print the seven bytes of the parameter area and exit\n"
           "  --set-param N=V        set byte N (0-6) of the parameter area to V (0-255) and exit; may repeat\n"
           "  --help                 show this help and exit\n"
           "  --version              show the version and exit\n"
           "\n"
           "Environment: MOVISTRIP_PARAMS names the parameter file (default\n"
           "$XDG_STATE_HOME/movistrip/params or ~/.local/state/movistrip/params).\n";
}

std::optional<Options> parse_options(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value_of = [&](const std::string& name, std::string& target) {
            if (argument.rfind(name + "=", 0) == 0) {
                target = argument.substr(name.size() + 1);
                return true;
            }
            if (argument == name && i + 1 < arguments.size()) {
                target = arguments[++i];
                return true;
            }
            return false;
        };
        std::string value;
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--no-sound") {
            options.no_sound = true;
        } else if (argument == "--show-params") {
            options.show_params = true;
        } else if (value_of("--record-sound", options.record_sound) || value_of("--drive-a", options.drive_a) ||
                   value_of("--drive-b", options.drive_b)) {
            // the value is in place
        } else if (value_of("--wide40", value)) {
            if (value == "auto") {
                options.wide40 = Wide40::automatic;
            } else if (value == "on") {
                options.wide40 = Wide40::on;
            } else if (value == "off") {
                options.wide40 = Wide40::off;
            } else {
                error = "--wide40 takes auto, on or off, not '" + value + "'";
                return std::nullopt;
            }
        } else if (value_of("--set-param", value)) {
            std::pair<int, int> param;
            if (!parse_param(value, param)) {
                error = "--set-param takes N=V with N from 0 to 6 and V from 0 to 255, not '" + value + "'";
                return std::nullopt;
            }
            options.set_params.push_back(param);
        } else {
            error = "unknown option '" + argument + "' (try --help)";
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace flipreel
