#include "host/terminal/cell_look.hpp"

#include "host/terminal/cp437.hpp"

namespace flipreel {

TerminalCell cell_look(const CellStyle& style, char32_t glyph, int foreground, int background, bool hidden) {
    if (!style.colour_burst) {
        foreground = grey_of(foreground);
        background = grey_of(background);
    }
    const TerminalColours colours = terminal_colours(style.depth, foreground, background);
    TerminalCell cell;
    cell.glyph = hidden || colours.hidden || glyph == 0 ? U' ' : glyph;
    cell.foreground = colours.foreground;
    cell.background = colours.background;
    cell.bold = colours.bold;
    cell.reverse = colours.reverse;
    return cell;
}

TerminalCell character_cell_look(const CellStyle& style, std::uint8_t code, std::uint8_t attribute, int cell_columns,
                                 int picture_column) {
    const bool blanked = (attribute & 0x80) != 0 && !style.characters_blink_on;
    char32_t glyph = cp437_to_unicode(code);
    if (cell_columns == 2) {
        const WideGlyph wide = wide_glyph(code);
        glyph = picture_column % 2 == 0 ? wide.left : wide.right;
    }
    return cell_look(style, glyph, attribute & 0x0F, (attribute >> 4) & 0x07, blanked);
}

}  // namespace flipreel
