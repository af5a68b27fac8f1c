#pragma once
// The built-in fonts, generated at build time from the PC ROM font conversions: per character code
// one byte per scan line, the leftmost pixel in bit 7.

#include <cstdint>
#include <span>

#include "render/render.hpp"

namespace flipreel::render {

// The scan lines of a character code's glyph (cell_height(font) bytes).
[[nodiscard]] std::span<const std::uint8_t> glyph_rows(Font font, std::uint8_t code);

}  // namespace flipreel::render
