#pragma once
// An animation as the picture writers take it: frames of palette indexes, each shown for a time.

#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "render/render.hpp"

namespace flipreel::exporting {

using Milliseconds = std::chrono::milliseconds;

struct AnimationFrame {
    render::IndexedFrame picture;  // as rendered, before it is enlarged
    Milliseconds start{0};         // from the start of the animation
    Milliseconds duration{0};      // how long the picture stands
};

struct Animation {
    std::vector<AnimationFrame> frames;  // all of one size
    std::array<render::Rgb, 16> palette{};
    // Each pixel of a frame becomes across x down pixels of the output. The writers enlarge as they
    // write, so a long animation at a large scale is kept at its rendered size.
    int across = 1;
    int down = 1;
    // How many times the whole animation plays; nothing: for ever.
    std::optional<int> plays;
    // The cycles of the played set it holds: more than one where a cycle is shorter than the blink.
    int cycles = 1;
    [[nodiscard]] Milliseconds duration() const {
        return frames.empty() ? Milliseconds{0} : frames.back().start + frames.back().duration;
    }
};

}  // namespace flipreel::exporting
