// Test tool: a screen file drawn by the renderer (8x16 font, characters in their blink-on phase)
// beside another program's picture of the art it came from, pixel by pixel.
//
//     flipreel-art-compare SCREEN_FILE WIDTH OTHER.png FIRST_ROW MIN_SHARE
//
// compares the screen's rows with the rows of OTHER.png (8-bit RGB, 8x16 cells) from art row
// FIRST_ROW (0-based) on, as far as the picture goes; prints the share of identical pixels and the
// cells that differ most; fails when the share is below MIN_SHARE or nothing could be compared.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "render/png_file.hpp"
#include "render/render.hpp"

namespace {

using namespace flipreel;

constexpr int rows = 25;
constexpr int cell_width = 8;
constexpr int cell_height = 16;
// Counted in bytes: the marker and three 16-bit words stand before the first cell.
constexpr std::size_t header_size = 7;

// Six hexadecimal digits and the closing null fit in the eight bytes. The caller must pass the
// index of a pixel's red byte with two more bytes after it.
std::string hex(const std::vector<std::uint8_t>& rgb, std::size_t at) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", rgb[at], rgb[at + 1], rgb[at + 2]);
    return text;
}

// Returns 2 when an input cannot be used, 1 when no rows overlap or the share is too low, and 0
// otherwise, so a script can tell a poor match from a wrong call.
int compare(const std::string& screen_path, int columns, const std::string& other_path, int first_row,
            double min_share) {
    std::ifstream in(screen_path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t page_size = static_cast<std::size_t>(columns * rows * 2);
    // A file that could not be opened gives an empty vector and is caught by the size test, which
    // also guards file[0]. For 80 columns the least size is 7 + 80 * 25 * 2 = 4007 bytes.
    if (file.size() < header_size + page_size || file[0] != 0xFD) {
        std::fprintf(stderr, "%s: not a screen file of %d columns\n", screen_path.c_str(), columns);
        return 2;
    }
    // Bytes after the first page are left out, so the renderer gets exactly one screen of
    // character and attribute pairs.
    const std::vector<std::uint8_t> cells(file.begin() + header_size,
                                          file.begin() + static_cast<std::ptrdiff_t>(header_size + page_size));
    const auto other = render::read_png(other_path);
    // Equal widths are required because the loop below uses one row length to index both pictures.
    if (!other || other->width != columns * cell_width) {
        std::fprintf(stderr, "%s: not an RGB picture %d pixels wide\n", other_path.c_str(), columns * cell_width);
        return 2;
    }
    DisplayView view;
    view.width = columns;
    view.cells = cells;
    render::RenderOptions options;
    options.font = render::Font::vga;
    // A scale of 1 by 1 keeps a cell at 8 by 16 pixels, the size that the row and cell arithmetic
    // below counts on.
    const render::RgbFrame ours = render::scale_to_rgb(render::render_display(view, options), 1, 1);

    // A picture 944 pixels high holds 59 art rows; from row 50 on, 9 are left to compare. The
    // division drops a partial row at the bottom.
    const int rows_there = std::min(rows, other->height / cell_height - first_row);
    if (rows_there <= 0) {
        std::fprintf(stderr, "%s: no rows from art row %d on\n", other_path.c_str(), first_row);
        return 1;
    }
    std::size_t same = 0;
    std::map<std::pair<int, int>, int> differing_cells;               // (row, column) -> pixels
    std::map<std::pair<std::string, std::string>, int> colour_pairs;  // (ours, theirs) -> pixels
    const auto width = static_cast<std::size_t>(ours.width);
    for (int y = 0; y < rows_there * cell_height; ++y) {
        for (int x = 0; x < ours.width; ++x) {
            const std::size_t mine = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3;
            // Our row 0 lies on art row first_row, so the other picture is read first_row * 16
            // pixel rows further down.
            const std::size_t theirs =
                (static_cast<std::size_t>(y + first_row * cell_height) * width + static_cast<std::size_t>(x)) * 3;
            // A pixel counts as identical only when its red, green and blue bytes are equal; there
            // is no tolerance for near colours.
            if (std::equal(ours.rgb.begin() + static_cast<std::ptrdiff_t>(mine),
                           ours.rgb.begin() + static_cast<std::ptrdiff_t>(mine + 3),
                           other->rgb.begin() + static_cast<std::ptrdiff_t>(theirs))) {
                ++same;
            } else {
                // The map creates a missing count as 0, so the first difference in a cell makes it
                // 1. Pixel (x 17, y 33) belongs to column 2 of row 2.
                ++differing_cells[{y / cell_height, x / cell_width}];
                ++colour_pairs[{hex(ours.rgb, mine), hex(other->rgb, theirs)}];
            }
        }
    }
    const std::size_t total = static_cast<std::size_t>(rows_there * cell_height) * width;
    const double share = static_cast<double>(same) / static_cast<double>(total);
    std::printf("%s against %s from row %d: %d rows, identical pixels %zu of %zu (%.2f%%), %zu cells differ\n",
                screen_path.c_str(), other_path.c_str(), first_row, rows_there, same, total, share * 100.0,
                differing_cells.size());
    // The map is ordered by colour, so the counts are moved to the front of the pairs. Sorting
    // through reverse iterators then puts the largest count first.
    std::vector<std::pair<int, std::pair<std::string, std::string>>> by_count;
    for (const auto& [pair, count] : colour_pairs) by_count.emplace_back(count, pair);
    std::sort(by_count.rbegin(), by_count.rend());
    for (std::size_t i = 0; i < by_count.size() && i < 5; ++i) {
        std::printf("  ours %s, theirs %s: %d pixels\n", by_count[i].second.first.c_str(),
                    by_count[i].second.second.c_str(), by_count[i].first);
    }
    int shown = 0;
    // The map runs by row and then column, so the cells listed are the first ten from the top
    // left. The printed positions count from 1.
    for (const auto& [cell, count] : differing_cells) {
        if (++shown > 10) break;
        const std::size_t at = static_cast<std::size_t>(cell.first * columns + cell.second) * 2;
        std::printf("  row %d column %d (code 0x%02X, attribute 0x%02X): %d pixels\n", cell.first + 1, cell.second + 1,
                    cells[at], cells[at + 1], count);
    }
    return share >= min_share ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s SCREEN_FILE WIDTH OTHER.png FIRST_ROW MIN_SHARE\n", argv[0]);
        return 2;
    }
    return compare(argv[1], std::stoi(argv[2]), argv[3], std::stoi(argv[4]), std::stod(argv[5]));
}
