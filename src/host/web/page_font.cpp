/*
 * Reads glyph tables from files and answers the renderer's glyph lookups from them. load_page_font
 * fills the table of one font, and glyph_rows reads that same table, so a font must be loaded
 * before its text is drawn. A failed load leaves the table as it was.
 */
#include "host/web/page_font.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "render/font.hpp"

namespace flipreel {

namespace {

constexpr std::size_t glyph_count = 256;

// Static storage keeps the tables for the life of the module, as the spans from glyph_rows point
// into them.
std::vector<std::uint8_t>& table_of(render::Font font) {
    static std::array<std::vector<std::uint8_t>, 2> tables;
    return tables[font == render::Font::cga ? 0 : 1];
}

}  // namespace

bool load_page_font(render::Font font, const std::filesystem::path& file, std::string& error) {
    const std::size_t wanted = glyph_count * static_cast<std::size_t>(render::cell_height(font));
    // stdio rather than a stream: the module stays free of the streams' locale machinery.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
    // The extra byte shows up a file that is too long: at 8 rows a glyph, 2048 bytes are wanted
    // and a longer file reads as 2049. A file that does not open counts as 0 bytes.
    std::vector<std::uint8_t> bytes(wanted + 1);
    const std::size_t got = in ? std::fread(bytes.data(), 1, bytes.size(), in.get()) : 0;
    bytes.resize(got);
    if (got != wanted) {
        error = "the glyph table " + file.string() + " is not " + std::to_string(wanted) + " bytes";
        return false;
    }
    // This may move the table's memory, so no span from glyph_rows for this font may be held
    // across a reload.
    table_of(font) = bytes;
    return true;
}

namespace render {

std::span<const std::uint8_t> glyph_rows(Font font, std::uint8_t code) {
    // Sixteen blank rows: a font with taller cells would need more here.
    static constexpr std::array<std::uint8_t, 16> no_ink{};
    const auto height = static_cast<std::size_t>(cell_height(font));
    const std::vector<std::uint8_t>& table = table_of(font);
    if (table.size() != glyph_count * height) return {no_ink.data(), height};
    return {table.data() + code * height, height};
}

}  // namespace render
}  // namespace flipreel
