// Test tool: runs the program on the headless front-end with the demo on drive A:, types the given
// keys, and writes the picture on view when the program waits for more, as the window shows it at
// its smallest whole size, once for each blink phase: PREFIX-C-K.png with C, K = 1 (on) or 0 (off)
// for the characters' and the cursor's phase.
//
//     flipreel-render-state DEMO_DIR cga|vga PREFIX [KEY]...
//
// A KEY is Enter, Esc, F1-F10, Up, Down, Left or Right, or text typed character by character.

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "console/scan_codes.hpp"
#include "frame/program.hpp"
#include "host/headless/headless_host.hpp"
#include "host/window/window_front_end.hpp"
#include "render/png_file.hpp"

namespace {

using namespace flipreel;

std::optional<KeyEvent> named_key(std::string_view name) {
    if (name == "Enter") return KeyEvent{13, scan_code::enter};
    if (name == "Esc") return KeyEvent{27, scan_code::escape};
    if (name == "Up") return KeyEvent{0, scan_code::up};
    if (name == "Down") return KeyEvent{0, scan_code::down};
    if (name == "Left") return KeyEvent{0, scan_code::left};
    if (name == "Right") return KeyEvent{0, scan_code::right};
    for (int n = 1; n <= 10; ++n) {
        if (name == "F" + std::to_string(n)) return KeyEvent{0, scan_code::function(n)};
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DEMO_DIR cga|vga PREFIX [KEY]...\n", argv[0]);
        return 2;
    }
    const std::string font_name = argv[2];
    if (font_name != "cga" && font_name != "vga") return 2;
    const render::Font font = font_name == "vga" ? render::Font::vga : render::Font::cga;

    VirtualClock clock;
    HeadlessHost host(clock);
    Console console(host, clock, host_media());
    Program program(console);
    console.set_drive('A', argv[1]);
    constexpr std::array<std::uint8_t, 7> default_area{45, 0, 28, 0, 0, 90, 0};
    console.set_parameter_area(default_area);
    for (int i = 4; i < argc; ++i) {
        if (const auto key = named_key(argv[i])) {
            host.key(*key);
        } else {
            host.type(argv[i]);
        }
    }
    try {
        console.run(program.entry());
    } catch (const ScriptExhausted&) {
    } catch (const ProgramEnd&) {
    }
    const DisplayView& view = host.last_frame().view;
    for (const bool characters_on : {true, false}) {
        for (const bool cursor_on : {true, false}) {
            render::RenderOptions options;
            options.font = font;
            options.border = true;
            options.characters_blink_on = characters_on;
            options.cursor_on = cursor_on;
            const render::RgbFrame picture = window_picture(render::render_display(view, options), view.width, font);
            const std::string path =
                std::string(argv[3]) + "-" + (characters_on ? "1" : "0") + "-" + (cursor_on ? "1" : "0") + ".png";
            if (const auto problem = render::write_png(path, picture)) {
                std::fprintf(stderr, "%s\n", problem->c_str());
                return 1;
            }
        }
    }
    return 0;
}
