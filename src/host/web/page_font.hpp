#pragma once
// The glyph table of the page's font, which the page hands the module (the export writes the table
// of the built-in font it was asked for): in the browser the renderer's glyphs come from here.

#include <filesystem>
#include <string>

#include "render/render.hpp"

namespace flipreel {

// Reads the 256 glyphs of font from file (cell_height(font) bytes each); false, with the reason in
// error, when the file is not such a table. Codes of a font never loaded show no ink.
[[nodiscard]] bool load_page_font(render::Font font, const std::filesystem::path& file, std::string& error);

}  // namespace flipreel
