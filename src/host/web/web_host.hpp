#pragma once
// The browser front-end: the display drawn on the page's canvas by the pixel renderer (the window's
// glyphs, colours, blinking and border), the page's keys as the machine's presses, the speaker's
// tones through WebAudio, and waits that give the browser back until a key, the deadline or the
// next blink change.

#include <cstdint>
#include <vector>

#include "console/clock.hpp"
#include "console/host_port.hpp"
#include "render/cell_look.hpp"
#include "render/render.hpp"

namespace flipreel {

// The page's clock, performance.now(): the time that waits end on and flips are seen at.
class PageClock final : public Clock {
public:
    [[nodiscard]] Nanoseconds now() const override;
};

// A moment of the console's clock as milliseconds of the page's, and back.
[[nodiscard]] double to_page_ms(Nanoseconds time);
[[nodiscard]] Nanoseconds from_page_ms(double ms);

class WebHost final : public Host {
public:
    WebHost(const Clock& clock, render::Font font) : clock_(clock), font_(font) {}

    void present(const DisplayView& view) override;
    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override;
    void take_events(std::vector<KeyEvent>& events) override;
    void play_tone(const Tone& tone) override;
    void stop_sound() override;
    void restore() override {}
    InputSignal& input_signal() override { return input_signal_; }

    // The start screen stands in front of the display until its play button is pressed; keys meanwhile
    // are the page's, not the machine's.
    void wait_for_play();

private:
    [[nodiscard]] bool same_as_kept(const DisplayView& view) const;
    void keep(const DisplayView& view);
    [[nodiscard]] bool blink_turned(Nanoseconds now) const;
    [[nodiscard]] Nanoseconds next_wake_for_blink(Nanoseconds now) const;
    void draw();

    const Clock& clock_;
    render::Font font_;
    InputSignal input_signal_;

    bool have_view_ = false;
    DisplayView kept_;
    std::vector<std::uint8_t> kept_cells_;
    ViewBlinking blinking_;
    BlinkPhases drawn_phases_;
    render::IndexedFrame frame_;
    std::vector<std::uint8_t> rgba_;
};

}  // namespace flipreel
