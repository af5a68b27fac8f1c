#pragma once
// Animated GIF through giflib: the 16 display colours as the global colour map, every frame after
// the first stored as the rectangle that changed, delays in hundredths of a second.

#include <cstddef>
#include <functional>
#include <vector>

#include "export/animation.hpp"

namespace flipreel::exporting {

// The GIF file's bytes. Frame delays are the frames' start times rounded to hundredths, so that
// rounding never adds up over a long animation. Throws ExportError when giflib fails.
// on_frame, when given, hears of each frame written (done, total).
using StepReport = std::function<void(std::size_t done, std::size_t total)>;
[[nodiscard]] std::vector<std::byte> encode_gif(const Animation& animation, const StepReport& on_frame = {});

// The smallest rectangle holding every pixel in which two frames of one size differ; empty (zero
// width) when they are the same.
struct PixelRectangle {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRectangle&, const PixelRectangle&) = default;
};
[[nodiscard]] PixelRectangle changed_rectangle(const render::IndexedFrame& before, const render::IndexedFrame& after);

}  // namespace flipreel::exporting
