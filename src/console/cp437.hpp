#pragma once
// The display's character set, code page 437, as Unicode: every code 0-255 has a glyph, the control
// codes included (they show as symbols on the display, not as controls). Front-ends and the font
// table generator all look glyphs up here.

#include <cstdint>
#include <optional>
#include <string>

namespace flipreel {

// The glyph of a character code. Codes 0, 32 and 255 all show blank (255 as a no-break space).
[[nodiscard]] char32_t cp437_to_unicode(std::uint8_t code);

// The character code whose glyph is the given Unicode character, for text typed or written outside
// the display. U+0020 gives 32, never 0; a few look-alikes (Greek beta for 225, micro for 230 ...) are
// accepted too. Nothing for a character the code page lacks.
[[nodiscard]] std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);

// Appends a Unicode character in UTF-8, as terminals and recordings take text.
void append_utf8(char32_t glyph, std::string& out);

// Whether a character code shows no ink at all (0, 32, 255).
[[nodiscard]] constexpr bool is_blank_glyph(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

}  // namespace flipreel
