/*
 * Turns display views into indexed pictures, and a played set into the timed frames of an
 * animation. animate walks the pages once per cycle, renders each in the blink phase of its moment
 * and splits it where blinking changes the picture; add_frame joins neighbours that look alike.
 * Its frames stay at rendered size, with the enlargement factors noted beside them, while
 * picture_of enlarges its single picture itself. Times are kept in nanoseconds and rounded only
 * when a frame's start or end is set.
 */
#include "export/picture.hpp"

#include <algorithm>

namespace flipreel::exporting {

namespace {

using Centiseconds = std::chrono::duration<std::int64_t, std::centi>;

// Rounds to the nearest hundredth, a tie to the even one: 25 ms gives 2, 35 ms gives 4. Callers
// pass points in time, not lengths, so errors do not add up: ends at 14, 28 and 42 ms become 1, 3
// and 4.
Centiseconds to_centiseconds(Nanoseconds time) { return std::chrono::round<Centiseconds>(time); }

// A change of blink closer than this to a page's end or the previous change is left out: GIF
// viewers show shorter delays as a tenth of a second.
constexpr Centiseconds shortest_frame{2};

render::IndexedFrame rendered(const DisplayView& view, const PictureOptions& options, render::BlinkPhases phases) {
    render::RenderOptions render_options;
    render_options.font = options.font;
    render_options.border = options.border;
    render_options.characters_blink_on = phases.characters_on;
    render_options.cursor_on = phases.cursor_on;
    return render::render_display(view, render_options);
}

render::IndexedFrame output_size(const render::IndexedFrame& frame, int columns, const PictureOptions& options) {
    const PixelFactors factors = pixel_factors(columns, options.font);
    return enlarge(frame, factors.across * options.scale, factors.down * options.scale);
}

// A frame that looks as the one before only makes that one last longer.
void add_frame(Animation& animation, render::IndexedFrame picture, Centiseconds start, Centiseconds end) {
    // The length is counted anew from the earlier frame's start: a frame from 0 to 500 ms whose
    // picture stays until 1200 ms then lasts 1200 ms.
    if (!animation.frames.empty() && picture.pixels == animation.frames.back().picture.pixels) {
        AnimationFrame& frame = animation.frames.back();
        frame.duration = std::chrono::duration_cast<Milliseconds>(end) - frame.start;
        return;
    }
    AnimationFrame frame;
    frame.picture = std::move(picture);
    frame.start = std::chrono::duration_cast<Milliseconds>(start);
    frame.duration = std::chrono::duration_cast<Milliseconds>(end - start);
    animation.frames.push_back(std::move(frame));
}

}  // namespace

// Any width other than 40 is taken as 80 columns. In both cases of font, a 40-column pixel comes
// out twice as wide for its height as an 80-column one.
PixelFactors pixel_factors(int columns, render::Font font) {
    const bool narrow = columns == 40;
    if (font == render::Font::cga) return narrow ? PixelFactors{1, 1} : PixelFactors{1, 2};
    return narrow ? PixelFactors{2, 1} : PixelFactors{1, 1};
}

render::IndexedFrame enlarge(const render::IndexedFrame& frame, int across, int down) {
    if (across == 1 && down == 1) return frame;
    render::IndexedFrame out;
    out.width = frame.width * across;
    out.height = frame.height * down;
    out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(out.width));
    // Each row is widened once and then appended down times: pixels 3 7 with across 2 and down 3
    // give three rows of 3 3 7 7.
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(x) * across, across, frame.at(x, y));
        }
        for (int i = 0; i < down; ++i) out.pixels.insert(out.pixels.end(), row.begin(), row.end());
    }
    return out;
}

render::IndexedFrame picture_of(const DisplayView& view, const PictureOptions& options, render::BlinkPhases phases) {
    return output_size(rendered(view, options, phases), view.width, options);
}

// The number of cycles that covers one blink period, rounded up: a period of 500 ms over a cycle
// of 200 ms would give 3. A set that cannot blink needs one, and so does a cycle of zero length,
// which must not reach the division.
int cycles_to_show_blinking(const PlayedSet& set) {
    const bool may_blink = std::any_of(set.pages.begin(), set.pages.end(),
                                       [](const ShownPage& page) { return view_blinking(page.view()).any(); });
    if (!may_blink || set.cycle <= Nanoseconds{0}) return 1;
    // The characters' whole period (on and off), from the blink itself; the cursor's is half of it.
    const Nanoseconds period = next_character_blink_change(next_character_blink_change(Nanoseconds{0}));
    return static_cast<int>(std::max<std::int64_t>(1, (period + set.cycle - Nanoseconds{1}) / set.cycle));
}

Animation animate(const PlayedSet& set, const PictureOptions& options,
                  const std::function<void(std::size_t, std::size_t)>& on_page) {
    Animation animation;
    animation.palette = render::display_palette();
    // The pages of a set are all of one width.
    const PixelFactors factors = pixel_factors(set.width, options.font);
    animation.across = factors.across * options.scale;
    animation.down = factors.down * options.scale;
    animation.cycles = cycles_to_show_blinking(set);
    const std::size_t pages = set.pages.size() * static_cast<std::size_t>(animation.cycles);
    for (int cycle = 0; cycle < animation.cycles; ++cycle) {
        // Time runs on from cycle to cycle instead of starting again at zero, so the same page can
        // meet another blink phase in a later cycle.
        const Nanoseconds offset = set.cycle * cycle;
        for (std::size_t i = 0; i < set.pages.size(); ++i) {
            const ShownPage& page = set.pages[i];
            const Nanoseconds end_time = offset + (i + 1 < set.pages.size() ? set.pages[i + 1].start : set.cycle);
            const DisplayView view = page.view();
            const Centiseconds page_end = to_centiseconds(end_time);
            Nanoseconds time = offset + page.start;
            Centiseconds start = to_centiseconds(time);
            render::BlinkPhases phases = render::blink_phases_at(time);
            render::IndexedFrame picture = rendered(view, options, phases);
            const bool may_blink = view_blinking(view).any();
            while (may_blink) {
                time = render::next_blink_change(time);
                const Centiseconds change = to_centiseconds(time);
                // With a page end at 100, a change at 98 still gets a frame of its own, but one at
                // 99 ends the loop and the current picture stays to the end of the page.
                if (change + shortest_frame > page_end) break;  // the next page starts in the new phase
                const render::BlinkPhases next = render::blink_phases_at(time);
                if (next == phases) continue;
                phases = next;
                render::IndexedFrame next_picture = rendered(view, options, next);
                // The phase may change without a visible effect on this view. start and picture
                // are then left alone, so the frame runs on to the next visible change.
                if (next_picture.pixels == picture.pixels) continue;
                // Too soon after the frame's start for a frame of its own: the frame shows the new
                // phase from its start.
                if (change - start >= shortest_frame) {
                    // The moved-out picture is filled again below before it is next read.
                    add_frame(animation, std::move(picture), start, change);
                    start = change;
                }
                picture = std::move(next_picture);
            }
            add_frame(animation, std::move(picture), start, page_end);
            // Progress counts pages over all cycles: with 3 pages and 2 cycles, the last call
            // reports 6 of 6.
            if (on_page) on_page(static_cast<std::size_t>(cycle) * set.pages.size() + i + 1, pages);
        }
    }
    return animation;
}

}  // namespace flipreel::exporting
