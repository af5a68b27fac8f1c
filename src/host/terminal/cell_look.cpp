#include "host/terminal/cell_look.hpp"

#include <array>

#include "host/terminal/cp437.hpp"

namespace flipreel {
namespace {

TerminalColours colours_in(const CellStyle& style, int foreground, int background) {
    if (!style.colour_burst) {
        foreground = grey_of(foreground);
        background = grey_of(background);
    }
    return terminal_colours(style.depth, foreground, background);
}

TerminalCell cell_in(const TerminalColours& colours, char32_t glyph, bool hidden) {
    TerminalCell cell;
    cell.glyph = hidden || colours.hidden || glyph == 0 ? U' ' : glyph;
    cell.foreground = colours.foreground;
    cell.background = colours.background;
    cell.bold = colours.bold;
    cell.reverse = colours.reverse;
    return cell;
}

}  // namespace

TerminalCell cell_look(const CellStyle& style, char32_t glyph, int foreground, int background, bool hidden) {
    return cell_in(colours_in(style, foreground, background), glyph, hidden);
}

void character_cell_looks(const CellStyle& style, std::uint8_t code, std::uint8_t attribute,
                          std::span<TerminalCell> out) {
    if (out.empty()) return;
    const bool blanked = (attribute & 0x80) != 0 && !style.characters_blink_on;
    const TerminalColours colours = colours_in(style, attribute & 0x0F, (attribute >> 4) & 0x07);
    if (out.size() == 1) {
        out[0] = cell_in(colours, cp437_to_unicode(code), blanked);
        return;
    }
    const WideGlyph wide = wide_glyph(code);
    out[0] = cell_in(colours, wide.left, blanked);
    out[1] = cell_in(colours, wide.right, blanked);
}

TerminalCell character_cell_look(const CellStyle& style, std::uint8_t code, std::uint8_t attribute, int cell_columns,
                                 int picture_column) {
    if (cell_columns != 2) {
        TerminalCell cell;
        character_cell_looks(style, code, attribute, std::span(&cell, 1));
        return cell;
    }
    std::array<TerminalCell, 2> halves;
    character_cell_looks(style, code, attribute, halves);
    return halves[static_cast<std::size_t>(picture_column % 2)];
}

}  // namespace flipreel
