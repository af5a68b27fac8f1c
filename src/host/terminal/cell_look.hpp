#pragma once
// How one cell of the display looks on a terminal: its glyph, colours and blinking. The terminal
// front-end and the cast writer both draw with it, so a cast shows what the terminal shows.

#include <cstdint>
#include <span>

#include "host/terminal/palette.hpp"
#include "host/terminal/screen_writer.hpp"

namespace flipreel {

struct CellStyle {
    ColourDepth depth = ColourDepth::sixteen;
    bool colour_burst = true;         // without it every colour is drawn as its grey
    bool characters_blink_on = true;  // in the off phase a blinking character is blanked
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// A cell showing glyph (0 draws a space) in these display colours; hidden blanks the glyph.
[[nodiscard]] TerminalCell cell_look(const CellStyle& style, char32_t glyph, int foreground, int background,
                                     bool hidden);

// The terminal cells of the display's character cell (code, attribute): out has one, or two for a cell
// two terminal columns wide (its left and right halves).
void character_cell_looks(const CellStyle& style, std::uint8_t code, std::uint8_t attribute,
                          std::span<TerminalCell> out);

// The display's character cell (code, attribute) at picture_column; with cell_columns 2 each cell
// takes two terminal columns and an even picture_column is its left half.
[[nodiscard]] TerminalCell character_cell_look(const CellStyle& style, std::uint8_t code, std::uint8_t attribute,
                                               int cell_columns, int picture_column);

}  // namespace flipreel
