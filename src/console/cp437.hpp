#pragma once
// The display's character set, code page 437, as Unicode: every code 0-255 has a glyph, the control
// codes included (they show as symbols on the display, not as controls). Front-ends and the font
// table generator all look glyphs up here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flipreel {

// The glyph of a character code. Codes 0, 32 and 255 all show blank (255 as a no-break space).
[[nodiscard]] char32_t cp437_to_unicode(std::uint8_t code);

// The character code whose glyph is the given Unicode character, for text typed or written outside
// the display. U+0020 gives 32, never 0; a few look-alikes (Greek beta for 225, micro for 230 ...) are
// accepted too. Nothing for a character the code page lacks.
[[nodiscard]] std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);

// Appends a Unicode character in UTF-8, as terminals and recordings take text.
void append_utf8(char32_t glyph, std::string& out);

// The UTF-8 sequence at the front of a text: a character, the bytes of a malformed sequence (a byte
// that starts none, or a start without its continuation bytes) to skip, or the start of a sequence
// whose end is still to come (the text ends inside it).
struct Utf8Step {
    enum class Kind : std::uint8_t { character, malformed, incomplete };
    Kind kind = Kind::incomplete;
    char32_t character = 0;
    std::size_t length = 0;  // the bytes taken: the character's, or the malformed bytes (at least one)
};
// text must not be empty.
[[nodiscard]] Utf8Step next_utf8(std::string_view text);

// Whether a character code shows no ink at all (0, 32, 255).
[[nodiscard]] constexpr bool is_blank_glyph(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

}  // namespace flipreel
