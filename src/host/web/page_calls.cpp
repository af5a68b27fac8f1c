/*
 * Carries the front-end's requests from C++ into the page's JavaScript. The bodies of the EM_JS
 * functions are JavaScript and take only numbers and addresses, so the functions of flipreel::page
 * at the end turn bools, strings and pixel buffers into those, and results back. The wait is the
 * one call that suspends the C++ caller; the others return when the page's method does.
 */
#include "host/web/page_calls.hpp"

#include <emscripten.h>

// Each call goes to the page object that page.js hands the module as Module.flipreelPage.
// clang-format off
EM_JS(void, flipreel_paint, (const std::uint8_t* rgba, int width, int height, int visual_page), {
    Module.flipreelPage.paint(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, visual_page);
});
// The C++ stack is suspended until the page's promise settles, which needs a module linked with
// Emscripten's Asyncify or JSPI.
EM_ASYNC_JS(void, flipreel_wait_until, (double until_ms), {
    await Module.flipreelPage.waitUntil(until_ms);
});
// -1 means that no key waits, which a length of 0 could not tell from an empty name.
EM_JS(int, flipreel_take_key, (char* out, int capacity), {
    const name = Module.flipreelPage.takeKey();
    if (name === null) return -1;
    return stringToUTF8(name, out, capacity);
});
EM_JS(void, flipreel_tone, (double start_ms, int frequency_hz, double length_ms), {
    Module.flipreelPage.tone(start_ms, frequency_hz, length_ms);
});
EM_JS(void, flipreel_silence, (), { Module.flipreelPage.silence(); });
EM_JS(void, flipreel_show_start_screen, (int shown), { Module.flipreelPage.showStartScreen(shown !== 0); });
EM_JS(int, flipreel_take_play_request, (), { return Module.flipreelPage.takePlayRequest() ? 1 : 0; });
EM_JS(void, flipreel_ended, (int status, const char* report), {
    Module.flipreelPage.ended(status, UTF8ToString(report));
});
// clang-format on

namespace flipreel::page {

double now_ms() { return emscripten_get_now(); }

// rgba must hold width * height * 4 bytes. The page gets a view of the module's memory, not a
// copy, so a view kept after the call would show whatever the buffer holds next.
void paint(const std::uint8_t* rgba, int width, int height, int visual_page) {
    flipreel_paint(rgba, width, height, visual_page);
}

void wait_until(double until_ms) { flipreel_wait_until(until_ms); }

bool take_key(std::string& name) {
    // Room for 63 bytes of UTF-8 and the terminator; a longer name arrives cut. The length
    // returned leaves the terminator out.
    char text[64];
    const int length = flipreel_take_key(text, sizeof text);
    if (length < 0) return false;
    name.assign(text, static_cast<std::size_t>(length));
    return true;
}

void tone(double start_ms, int frequency_hz, double length_ms) { flipreel_tone(start_ms, frequency_hz, length_ms); }
void silence() { flipreel_silence(); }
void show_start_screen(bool shown) { flipreel_show_start_screen(shown ? 1 : 0); }
bool take_play_request() { return flipreel_take_play_request() != 0; }
void ended(int status, const std::string& report) { flipreel_ended(status, report.c_str()); }

}  // namespace flipreel::page
