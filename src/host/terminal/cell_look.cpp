/*
 * Turns display colours and glyphs into terminal cells, by routes that all end in cell_in.
 * cell_look takes a glyph and two display colours as given; the character routines start from a
 * code and an attribute, and settle the colours apart from what the blink phase hides. CellLooks
 * works the colours out once per attribute, character_cell_looks on each call, so a change to one
 * has to be made in the other.
 */
#include "host/terminal/cell_look.hpp"

namespace flipreel {
namespace {

TerminalColours colours_in(const CellStyle& style, int foreground, int background) {
    return terminal_colours(style.depth, shown_colour(foreground, style.colour_burst),
                            shown_colour(background, style.colour_burst));
}

// The terminal colours of a character cell whose glyph shows (the blink blanks the glyph instead).
TerminalColours character_colours(ColourDepth depth, std::uint8_t attribute, bool colour_burst) {
    // Asks with the blink phase on, so the colours don't depend on the phase; callers test
    // glyph_shown with the real one.
    const CellColours colours = cell_colours(attribute, colour_burst, true);
    return terminal_colours(depth, colours.foreground, colours.background);
}

// Blanking swaps only the glyph for a space, so a hidden cell keeps its background.
TerminalCell cell_in(const TerminalColours& colours, char32_t glyph, bool hidden) {
    TerminalCell cell;
    cell.glyph = hidden || colours.hidden || glyph == 0 ? U' ' : glyph;
    cell.foreground = colours.foreground;
    cell.background = colours.background;
    cell.bold = colours.bold;
    cell.reverse = colours.reverse;
    return cell;
}

// The glyphs of every code, in a cell of one terminal column and in one of two.
struct GlyphTables {
    std::array<char32_t, 256> single{};
    std::array<WideGlyph, 256> wide{};
};

// Built on the first call, then shared by every CellLooks, as glyphs depend on the code and not on
// the style.
const GlyphTables& glyph_tables() {
    static const GlyphTables tables = [] {
        GlyphTables made;
        for (std::size_t code = 0; code < made.single.size(); ++code) {
            made.single[code] = cell_glyph(static_cast<std::uint8_t>(code));
            made.wide[code] = wide_glyph(static_cast<std::uint8_t>(code));
        }
        return made;
    }();
    return tables;
}

}  // namespace

// Ends by calling glyph_tables, so the tables exist before the first draw.
CellLooks::CellLooks(ColourDepth depth, bool colour_burst) : depth_(depth), colour_burst_(colour_burst) {
    for (std::size_t attribute = 0; attribute < colours_.size(); ++attribute) {
        colours_[attribute] = character_colours(depth, static_cast<std::uint8_t>(attribute), colour_burst);
    }
    (void)glyph_tables();
}

void CellLooks::looks(std::uint8_t code, std::uint8_t attribute, bool characters_blink_on,
                      std::span<TerminalCell> out) const {
    if (out.empty()) return;
    const bool blanked = !cell_colours(attribute, colour_burst_, characters_blink_on).glyph_shown;
    // Attribute 0x87 uses entry 0x07; unmasked it would index past the 128 entries. The line above
    // needs the whole attribute, blink bit included.
    const TerminalColours& colours = colours_[attribute & 0x7F];
    const GlyphTables& glyphs = glyph_tables();
    if (out.size() == 1) {
        out[0] = cell_in(colours, glyphs.single[code], blanked);
        return;
    }
    // A longer span still gets just its first two cells written.
    const WideGlyph& wide = glyphs.wide[code];
    out[0] = cell_in(colours, wide.left, blanked);
    out[1] = cell_in(colours, wide.right, blanked);
}

TerminalCell cell_look(const CellStyle& style, char32_t glyph, int foreground, int background, bool hidden) {
    return cell_in(colours_in(style, foreground, background), glyph, hidden);
}

void character_cell_looks(const CellStyle& style, std::uint8_t code, std::uint8_t attribute,
                          std::span<TerminalCell> out) {
    if (out.empty()) return;
    const bool blanked = !cell_colours(attribute, style.colour_burst, style.characters_blink_on).glyph_shown;
    const TerminalColours colours = character_colours(style.depth, attribute, style.colour_burst);
    if (out.size() == 1) {
        out[0] = cell_in(colours, cell_glyph(code), blanked);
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
    // Column 5 gives 5 % 2 = 1, the right half; picture_column has to be zero or more.
    return halves[static_cast<std::size_t>(picture_column % 2)];
}

}  // namespace flipreel
