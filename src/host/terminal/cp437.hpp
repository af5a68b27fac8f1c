#pragma once
// Code page 437 glyphs as a terminal draws them; the table itself is console/cp437.hpp.

#include <cstdint>

#include "console/cp437.hpp"

namespace flipreel {

// A character cell drawn two terminal columns wide (the doubled 40-column mode). Glyphs that run on
// to the cell's right edge (lines, blocks, shades) are continued in the right column, so frames and
// bars stay joined; everything else keeps a blank right column.
struct WideGlyph {
    char32_t left;
    char32_t right;
    friend bool operator==(const WideGlyph&, const WideGlyph&) = default;
};
[[nodiscard]] WideGlyph wide_glyph(std::uint8_t code);

}  // namespace flipreel
