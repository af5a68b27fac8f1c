#pragma once
// The glyphs of code page 437, the display's character set, as Unicode: every code 0-255 has one,
// the control codes included (they show as symbols on the display, not as controls).

#include <cstdint>
#include <optional>

namespace flipreel {

// The glyph of a character code. Codes 0, 32 and 255 all show blank (255 as a no-break space).
[[nodiscard]] char32_t cp437_to_unicode(std::uint8_t code);

// The character code whose glyph is the given Unicode character, for text typed or written outside
// the display. U+0020 gives 32, never 0; a few look-alikes (Greek beta for 225, micro for 230 ...) are
// accepted too. Nothing for a character the code page lacks.
[[nodiscard]] std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);

// A character cell drawn two terminal columns wide (the doubled 40-column mode). Glyphs that run on
// to the cell's right edge (lines, blocks, shades) are continued in the right column, so frames and
// bars stay joined; everything else keeps a blank right column.
struct WideGlyph {
    char32_t left;
    char32_t right;
    friend bool operator==(const WideGlyph&, const WideGlyph&) = default;
};
[[nodiscard]] WideGlyph wide_glyph(std::uint8_t code);

// Whether a character code shows no ink at all (0, 32, 255).
[[nodiscard]] constexpr bool is_blank_glyph(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

}  // namespace flipreel
