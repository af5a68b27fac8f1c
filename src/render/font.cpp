#include "render/font.hpp"

#include <array>

namespace flipreel::render {

// The tables generated at build time (font_tables.cpp in the build tree).
extern const std::array<std::uint8_t, std::size_t{256} * 8> cga_glyphs;
extern const std::array<std::uint8_t, std::size_t{256} * 16> vga_glyphs;

std::span<const std::uint8_t> glyph_rows(Font font, std::uint8_t code) {
    const int height = cell_height(font);
    const std::uint8_t* table = font == Font::cga ? cga_glyphs.data() : vga_glyphs.data();
    return {table + static_cast<std::size_t>(code) * static_cast<std::size_t>(height),
            static_cast<std::size_t>(height)};
}

}  // namespace flipreel::render
