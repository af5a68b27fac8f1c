#pragma once
// PNG pictures through libpng: 4-bit palette images holding the 16 display colours.

#include <array>
#include <cstddef>
#include <vector>

#include "render/render.hpp"

namespace flipreel::exporting {

// The PNG file's bytes; throws ExportError when libpng fails.
[[nodiscard]] std::vector<std::byte> encode_png(const render::IndexedFrame& picture,
                                                const std::array<render::Rgb, 16>& palette);

}  // namespace flipreel::exporting
