#pragma once
// What the browser front-end asks of the page it runs in (page.js): the calls cross into JavaScript,
// and the one wait gives the browser its event loop back until it ends.

#include <cstdint>
#include <string>

namespace flipreel::page {

// Milliseconds of the page's clock (performance.now()).
[[nodiscard]] double now_ms();
// Show a frame of RGBA pixels on the canvas; visual_page is the display page it shows.
void paint(const std::uint8_t* rgba, int width, int height, int visual_page);
// Give the browser back until a key, the play button, the tab coming back into view, or the
// page's clock reaching until_ms (none: a negative value).
void wait_until(double until_ms);
// The name of the next key pressed on the page (KeyboardEvent.key); false when none waits.
[[nodiscard]] bool take_key(std::string& name);
// Sound a square wave of frequency_hz (0: silence) from start_ms on the page's clock for length_ms.
void tone(double start_ms, int frequency_hz, double length_ms);
// Stop every tone sounding or to come.
void silence();
// The start screen (the set's name and a Play button) in front of the display, or away.
void show_start_screen(bool shown);
// Whether the play button was pressed since the last call.
[[nodiscard]] bool take_play_request();
// The program ended: its exit status and the report it left (an error report, or empty).
void ended(int status, const std::string& report);

}  // namespace flipreel::page
