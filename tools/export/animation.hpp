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
    render::IndexedFrame picture;
    Milliseconds start{0};     // from the start of the animation
    Milliseconds duration{0};  // how long the picture stands
};

struct Animation {
    std::vector<AnimationFrame> frames;  // all of one size
    std::array<render::Rgb, 16> palette{};
    // How many times the whole animation plays; nothing: for ever.
    std::optional<int> plays;
    [[nodiscard]] Milliseconds duration() const {
        return frames.empty() ? Milliseconds{0} : frames.back().start + frames.back().duration;
    }
};

}  // namespace flipreel::exporting
