#pragma once
// How the display shows a character cell, decided here for every front-end (the terminal, the window,
// the picture and cast exports, the browser page): the glyph, and its two halves when a cell is drawn
// two columns wide; the colours as display colour numbers 0-15, with blinking as the display does it
// and greys when the colour burst is off; and the blink phases of the display's refresh. A front-end
// only maps these to what it draws with. Plain C++: no library of any front-end.

#include <array>
#include <cstdint>
#include <span>

#include "console/clock.hpp"
#include "console/cp437.hpp"
#include "console/host_port.hpp"

namespace flipreel {

// ---------------------------------------------------------------------------------------------
// Colours

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// clang-format off
// The display's 16 colours as its monitor shows them (colour 6 is brown 0xAA5500, not dark yellow).
inline constexpr std::array<Rgb, 16> display_colours{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},  // 0-3
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},  // 4-7
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},  // 8-11
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},  // 12-15
}};
// clang-format on

// Perceived brightness of a display colour, 0-255.
[[nodiscard]] constexpr int luminance(int colour) {
    const Rgb c = display_colours[static_cast<std::size_t>(colour & 15)];
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

// The grey (0, 8, 7 or 15) that a display colour becomes without the colour burst.
[[nodiscard]] constexpr int grey_of(int colour) {
    const int level = luminance(colour);
    if (level < 10) return 0;
    if (level < 128) return 8;
    if (level < 213) return 7;
    return 15;
}

// A colour (the border's, the cursor's) as the display shows it.
[[nodiscard]] constexpr int shown_colour(int colour, bool colour_burst) {
    return colour_burst ? (colour & 15) : grey_of(colour);
}

// A character cell's colours as display colour numbers, and whether its glyph shows (in the off phase
// of the characters' blink, a blinking cell shows only its background).
struct CellColours {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool glyph_shown = true;
    friend bool operator==(const CellColours&, const CellColours&) = default;
};

// The attribute byte: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
[[nodiscard]] constexpr CellColours cell_colours(std::uint8_t attribute, bool colour_burst, bool characters_blink_on) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    return {static_cast<std::uint8_t>(shown_colour(foreground, colour_burst)),
            static_cast<std::uint8_t>(shown_colour(background, colour_burst)),
            (attribute & 0x80) == 0 || characters_blink_on};
}

// ---------------------------------------------------------------------------------------------
// Glyphs

// The glyph of a character code (code page 437) as text: 0, which has no character of its own, is a space.
[[nodiscard]] inline char32_t cell_glyph(std::uint8_t code) { return code == 0 ? U' ' : cp437_to_unicode(code); }

// A character cell drawn two columns wide (the doubled 40-column picture on a terminal). Glyphs that
// run on to the cell's right edge (lines, blocks, shades) are continued in the right column, so frames
// and bars stay joined; everything else keeps a blank right column.
struct WideGlyph {
    char32_t left;
    char32_t right;
    friend bool operator==(const WideGlyph&, const WideGlyph&) = default;
};
[[nodiscard]] WideGlyph wide_glyph(std::uint8_t code);

// ---------------------------------------------------------------------------------------------
// Blinking

// The blink phases of a 60 Hz display at a time: characters toggle every 16 refreshes, the cursor
// every 8; both start on.
struct BlinkPhases {
    bool characters_on = true;
    bool cursor_on = true;
    friend bool operator==(const BlinkPhases&, const BlinkPhases&) = default;
};
[[nodiscard]] BlinkPhases blink_phases_at(Nanoseconds time);
// The first time after `time` at which either phase changes.
[[nodiscard]] Nanoseconds next_blink_change(Nanoseconds time);
// The first time after `time` at which the characters' phase changes.
[[nodiscard]] Nanoseconds next_character_blink_change(Nanoseconds time);

// Whether a cell looks different in the two phases of the characters' blink: it blinks and has ink.
[[nodiscard]] constexpr bool cell_blinks(std::uint8_t code, std::uint8_t attribute) {
    return (attribute & 0x80) != 0 && !is_blank_glyph(code);
}
// Whether a page of (code, attribute) pairs has a cell that blinks.
[[nodiscard]] bool page_blinks(std::span<const std::uint8_t> cells);

// What of a view can look different in another blink phase.
struct ViewBlinking {
    bool characters = false;  // a cell of the page blinks
    bool cursor = false;      // the cursor shows
    [[nodiscard]] bool any() const { return characters || cursor; }
};
[[nodiscard]] ViewBlinking view_blinking(const DisplayView& view);

}  // namespace flipreel
