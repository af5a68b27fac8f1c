// Build-time tool: rasterises pixel fonts (TrueType outlines that trace a ROM font's pixels) into a
// C++ table of glyph bits in code page 437 order, so the program carries its fonts and needs no font
// file at run time.
//
//     flipreel-make-font-table OUTPUT.cpp NAME:CELL_HEIGHT:FONT.ttf ...
//
// Each font becomes `extern const std::array<std::uint8_t, 256 * CELL_HEIGHT> NAME_glyphs` in
// namespace flipreel::render: for each character code, CELL_HEIGHT rows of 8 pixels, the leftmost
// pixel in bit 7. A font that lacks a glyph of the code page, or whose pixels do not fall on the
// 8-pixel-wide cell, fails the build.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.hpp"

namespace {

constexpr int cell_width = 8;
constexpr int code_count = 256;

struct FontRequest {
    std::string name;
    int cell_height = 0;
    std::string path;
};

FontRequest parse_request(const std::string& argument) {
    const auto first = argument.find(':');
    const auto second = argument.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        throw std::runtime_error("expected NAME:CELL_HEIGHT:FONT.ttf, got " + argument);
    }
    FontRequest request{argument.substr(0, first), std::stoi(argument.substr(first + 1, second - first - 1)),
                        argument.substr(second + 1)};
    if (request.cell_height < 1 || request.cell_height > 32) throw std::runtime_error("bad cell height: " + argument);
    return request;
}

class FreeType {
public:
    FreeType() {
        if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType did not start");
    }
    ~FreeType() { FT_Done_FreeType(library_); }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;
    [[nodiscard]] FT_Library get() const { return library_; }

private:
    FT_Library library_ = nullptr;
};

class Face {
public:
    Face(FT_Library library, const std::string& path) {
        if (FT_New_Face(library, path.c_str(), 0, &face_) != 0) throw std::runtime_error("cannot open font " + path);
    }
    ~Face() { FT_Done_Face(face_); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    [[nodiscard]] FT_Face get() const { return face_; }

private:
    FT_Face face_ = nullptr;
};

// The rows of one glyph, drawn into a cell whose top is the font's ascender line.
std::vector<std::uint8_t> rasterise(FT_Face face, char32_t code_point, int cell_height, const std::string& where) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(cell_height), 0);
    const FT_UInt index = FT_Get_Char_Index(face, code_point);
    if (index == 0) throw std::runtime_error(where + ": no glyph");
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING) != 0) {
        throw std::runtime_error(where + ": glyph does not render");
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int baseline = static_cast<int>(face->size->metrics.ascender >> 6);
    const int top = baseline - slot->bitmap_top;
    const int left = slot->bitmap_left;
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        for (unsigned x = 0; x < bitmap.width; ++x) {
            const std::uint8_t byte = bitmap.buffer[y * static_cast<unsigned>(bitmap.pitch) + x / 8];
            if ((byte & (0x80U >> (x % 8))) == 0) continue;
            const int row = top + static_cast<int>(y);
            const int column = left + static_cast<int>(x);
            if (row < 0 || row >= cell_height || column < 0 || column >= cell_width) {
                throw std::runtime_error(where + ": ink outside the cell");
            }
            rows[static_cast<std::size_t>(row)] |= static_cast<std::uint8_t>(0x80U >> column);
        }
    }
    return rows;
}

std::vector<std::uint8_t> rasterise_font(FT_Library library, const FontRequest& request) {
    const Face face(library, request.path);
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(request.cell_height)) != 0) {
        throw std::runtime_error(request.path + ": no size of " + std::to_string(request.cell_height) + " pixels");
    }
    std::vector<std::uint8_t> table;
    table.reserve(static_cast<std::size_t>(code_count * request.cell_height));
    for (int code = 0; code < code_count; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        char where[64];
        std::snprintf(where, sizeof where, "%s code 0x%02X", request.name.c_str(), code);
        const auto rows = rasterise(face.get(), flipreel::cp437_to_unicode(byte), request.cell_height, where);
        table.insert(table.end(), rows.begin(), rows.end());
    }
    // The full block must fill the cell exactly, or the cell is not where the font's pixels are.
    const auto block = table.begin() + 0xDB * request.cell_height;
    for (int row = 0; row < request.cell_height; ++row) {
        if (block[row] != 0xFF) throw std::runtime_error(request.path + ": the full block does not fill the cell");
    }
    return table;
}

void write_table(std::ostream& out, const FontRequest& request, const std::vector<std::uint8_t>& table) {
    out << "\n// " << request.name << ": 8x" << request.cell_height << " cells, from "
        << request.path.substr(request.path.find_last_of('/') + 1) << "\n";
    out << "extern const std::array<std::uint8_t, " << table.size() << "> " << request.name << "_glyphs;\n";
    out << "const std::array<std::uint8_t, " << table.size() << "> " << request.name << "_glyphs{{\n";
    char line[16];
    for (int code = 0; code < code_count; ++code) {
        out << "    ";
        for (int row = 0; row < request.cell_height; ++row) {
            std::snprintf(line, sizeof line, "0x%02X,",
                          table[static_cast<std::size_t>(code * request.cell_height + row)]);
            out << line;
        }
        std::snprintf(line, sizeof line, "  // 0x%02X\n", code);
        out << line;
    }
    out << "}};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " OUTPUT.cpp NAME:CELL_HEIGHT:FONT.ttf ...\n";
        return 2;
    }
    try {
        const FreeType freetype;
        std::ostringstream out;
        out << "// Generated by flipreel-make-font-table at build time; do not edit.\n"
            << "#include <array>\n#include <cstdint>\n\nnamespace flipreel::render {\n";
        for (int i = 2; i < argc; ++i) {
            const FontRequest request = parse_request(argv[i]);
            write_table(out, request, rasterise_font(freetype.get(), request));
        }
        out << "\n}  // namespace flipreel::render\n";
        // Written only when complete, so a failed run leaves no half table for the next build.
        const std::string temporary = std::string(argv[1]) + ".tmp";
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file << out.str();
            if (!file.flush()) throw std::runtime_error("cannot write " + temporary);
        }
        if (std::rename(temporary.c_str(), argv[1]) != 0)
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& failure) {
        std::cerr << argv[0] << ": " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
