#pragma once
// The window front-end as the program sees it: a Host that shows the display in a window of its own,
// drawn by the pixel renderer. The window itself (SDL) lives in the loadable SDL module; this header
// names what crosses over, and needs no SDL.

#include <string>
#include <vector>

#include "console/clock.hpp"
#include "console/host_port.hpp"
#include "console/scan_codes.hpp"
#include "host/audio/audio_output.hpp"
#include "render/render.hpp"

namespace flipreel {

enum class WindowScaling {
    aspect,   // as large as the window allows, in the proportions of the display's 4:3 screen
    integer,  // the largest whole multiple of the picture on square dots that fits
};

struct WindowOptions {
    render::Font font = render::Font::cga;
    WindowScaling scaling = WindowScaling::aspect;
    int initial_multiple = 0;     // the window's first size in multiples of the picture; 0: the default
    std::string screenshot_path;  // a PNG written when the window closes, on every way out; empty: none
    KeyForms key_forms = KeyForms::player;
};

class WindowFrontEnd : public Host {
public:
    // The run ended with a report (a run-time error): it is shown in the window, whose title says it
    // too, until a key, the close button or a signal, so that a run started from a desktop, where
    // nobody sees standard error, tells why it ended.
    virtual void show_report(const std::string& report) = 0;
};

// What the module's factory needs. Everything pointed to must outlive the front-end.
struct WindowSetup {
    const Clock* clock = nullptr;
    AudioOutput* audio = nullptr;  // null: silence
    WindowOptions options;
};

// The picture as the window shows it at its smallest whole size: each frame pixel on square dots,
// a 40-column pixel two dots wide and an 8-line row two dots high, so every mode is 640x400 dots
// with its border around it.
[[nodiscard]] inline render::RgbFrame window_picture(const render::IndexedFrame& frame, int columns,
                                                     render::Font font) {
    return render::scale_to_rgb(frame, columns == 40 ? 2 : 1, font == render::Font::cga ? 2 : 1);
}

}  // namespace flipreel
