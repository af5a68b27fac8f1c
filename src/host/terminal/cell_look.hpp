#pragma once
// How one cell of the display looks on a terminal: the display's look (render/cell_look.hpp) in
// terminal colours. The terminal front-end and the cast writer both draw with it, so a cast shows what
// the terminal shows.

#include <array>
#include <cstdint>
#include <span>

#include "host/terminal/palette.hpp"
#include "host/terminal/terminal_cell.hpp"
#include "render/cell_look.hpp"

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

// The looks of character cells in one style, from tables made for it: a lookup a cell, for drawing
// many cells (what character_cell_looks gives, without working out colours and glyphs each time).
class CellLooks {
public:
    explicit CellLooks(ColourDepth depth = ColourDepth::sixteen, bool colour_burst = true);
    [[nodiscard]] bool draws(ColourDepth depth, bool colour_burst) const {
        return depth == depth_ && colour_burst == colour_burst_;
    }
    // out has one cell, or two for a cell two terminal columns wide.
    void looks(std::uint8_t code, std::uint8_t attribute, bool characters_blink_on, std::span<TerminalCell> out) const;

private:
    ColourDepth depth_;
    bool colour_burst_;
    std::array<TerminalColours, 128> colours_{};  // by attribute, without the blink bit
};

// The display's character cell (code, attribute) at picture_column; with cell_columns 2 each cell
// takes two terminal columns and an even picture_column is its left half.
[[nodiscard]] TerminalCell character_cell_look(const CellStyle& style, std::uint8_t code, std::uint8_t attribute,
                                               int cell_columns, int picture_column);

}  // namespace flipreel
