/*
 * Shows the display on the page's canvas, collects its keys and passes tones on. present keeps a
 * copy of the view, and draw renders from that copy, so a blink can be redrawn without a new view.
 * Both polling and waiting for keys redraw when a visible blink phase has turned since the last
 * drawing. Times are nanoseconds here and milliseconds on the page, converted at each crossing.
 */
#include "host/web/web_host.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/web/page_calls.hpp"
#include "host/web/page_keys.hpp"
#include "render/cell_look.hpp"

namespace flipreel {

double to_page_ms(Nanoseconds time) { return static_cast<double>(time.count()) / 1e6; }
// Rounded to the nearest nanosecond: 16.7 ms becomes 16,700,000.
Nanoseconds from_page_ms(double ms) { return Nanoseconds{std::llround(ms * 1e6)}; }

Nanoseconds PageClock::now() const { return from_page_ms(page::now_ms()); }

void WebHost::present(const DisplayView& view) {
    if (same_as_kept(view) && !blink_turned(clock_.now())) return;
    keep(view);
    draw();
}

void WebHost::take_events(std::vector<KeyEvent>& events) {
    // A program that polls and never waits still gets its blinking from here.
    if (blink_turned(clock_.now())) draw();
    std::string name;
    while (page::take_key(name)) {
        if (const std::optional<KeyEvent> key = key_for_page_key(name)) events.push_back(*key);
    }
}

// Returns with at least one key, or with none once the deadline has passed. A key the machine
// lacks ends the page's wait but adds no event, so the loop reads the clock and waits again.
void WebHost::wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) {
    take_events(events);
    while (events.empty()) {
        const Nanoseconds now = clock_.now();
        if (blink_turned(now)) draw();
        if (now >= deadline) return;
        // With a deadline at 500 ms and a blink change at 300, the wait ends at 300, the loop
        // draws, and the next wait runs towards 500. With neither, -1 waits without a time limit.
        const Nanoseconds wake_at = std::min(deadline, next_wake_for_blink(now));
        page::wait_until(wake_at == no_deadline ? -1.0 : to_page_ms(wake_at));
        take_events(events);
    }
}

// The page's wait can end for reasons other than the play button, so the request is asked for
// again after each one.
void WebHost::wait_for_play() {
    page::show_start_screen(true);
    while (!page::take_play_request()) page::wait_until(-1.0);
    page::show_start_screen(false);
    // What was typed on the start screen was the page's.
    std::string name;
    while (page::take_key(name)) {
    }
}

void WebHost::play_tone(const Tone& tone) {
    page::tone(to_page_ms(tone.start), tone.frequency_hz, to_page_ms(ticks_to_ns(tone.ticks)));
}

void WebHost::stop_sound() { page::silence(); }

// A field that affects the picture has to be compared here, or a change in it alone would not be
// drawn.
bool WebHost::same_as_kept(const DisplayView& view) const {
    return have_view_ && view.mode == kept_.mode && view.width == kept_.width &&
           view.colour_burst == kept_.colour_burst && view.visual_page == kept_.visual_page &&
           view.border_colour == kept_.border_colour && view.cursor_row == kept_.cursor_row &&
           view.cursor_column == kept_.cursor_column && view.cursor_visible == kept_.cursor_visible &&
           view.cursor_start_line == kept_.cursor_start_line && view.cursor_stop_line == kept_.cursor_stop_line &&
           view.picture_shift_columns == kept_.picture_shift_columns &&
           view.picture_shift_rows == kept_.picture_shift_rows &&
           std::equal(view.cells.begin(), view.cells.end(), kept_cells_.begin(), kept_cells_.end());
}

// The cells are copied before kept_ is pointed at them, so later drawing does not depend on the
// caller's buffer.
void WebHost::keep(const DisplayView& view) {
    kept_cells_.assign(view.cells.begin(), view.cells.end());
    kept_ = view;
    kept_.cells = kept_cells_;
    have_view_ = true;
    blinking_ = view_blinking(kept_);
}

// Whether a blink phase that shows on the picture differs from the one drawn.
bool WebHost::blink_turned(Nanoseconds now) const {
    if (!have_view_) return false;
    const BlinkPhases phases = blink_phases_at(now);
    return (blinking_.characters && phases.characters_on != drawn_phases_.characters_on) ||
           (blinking_.cursor && phases.cursor_on != drawn_phases_.cursor_on);
}

Nanoseconds WebHost::next_wake_for_blink(Nanoseconds now) const {
    if (!have_view_ || !blinking_.any()) return no_deadline;
    // Without a blinking cursor, the sleep lasts until the characters' own phase changes.
    return blinking_.cursor ? next_blink_change(now) : next_character_blink_change(now);
}

void WebHost::draw() {
    const BlinkPhases phases = blink_phases_at(clock_.now());
    render::RenderOptions options;
    options.font = font_;
    options.border = true;
    options.characters_blink_on = phases.characters_on;
    options.cursor_on = phases.cursor_on;
    render::render_display(kept_, options, frame_);
    // blink_turned compares against these, so they must be the phases just rendered.
    drawn_phases_ = phases;
    const std::array<Rgb, 16>& palette = display_colours;
    rgba_.resize(frame_.pixels.size() * 4);
    std::uint8_t* out = rgba_.data();
    for (const std::uint8_t index : frame_.pixels) {
        // The mask keeps the index within the 16 colours; the fourth byte, 255, makes each pixel
        // opaque.
        const Rgb& colour = palette[index & 15U];
        *out++ = colour.r;
        *out++ = colour.g;
        *out++ = colour.b;
        *out++ = 255;
    }
    page::paint(rgba_.data(), frame_.width, frame_.height, kept_.visual_page);
}

}  // namespace flipreel
