// Test tool: an independent check of the renderer's font and colours against another program's
// rendering of the same page image (ansilove, which draws raw character/attribute files with its
// own 8x16 code page 437 font and palette).
//
//     flipreel-page-compare make PAGE.BIN
//         writes an 80-column page image: every character code 0-255, in many colour pairs
//     flipreel-page-compare compare PAGE.BIN OTHER.png [MIN_SHARE]
//         renders the page in the 8x16 font and compares it pixel by pixel with OTHER.png (8-bit
//         RGB): prints the share of identical pixels, the colours the two disagree on and the
//         character codes whose cells differ; fails when the share is below MIN_SHARE (default 0.98)

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/png_file.hpp"
#include "render/render.hpp"

namespace {

using namespace flipreel;

constexpr int columns = 80;
constexpr int rows = 25;

// Cell i holds code i mod 256; the attributes walk through the 128 fore/background pairs without
// blinking, skipping those where both are the same colour (no glyph to see).
std::vector<std::uint8_t> sample_page() {
    std::vector<std::uint8_t> page;
    int attribute = 0x01;
    for (int i = 0; i < columns * rows; ++i) {
        page.push_back(static_cast<std::uint8_t>(i % 256));
        page.push_back(static_cast<std::uint8_t>(attribute));
        do {
            attribute = (attribute + 0x13) & 0x7F;
        } while ((attribute & 0x0F) == ((attribute >> 4) & 0x07));
    }
    return page;
}

std::string hex(render::Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", colour.r, colour.g, colour.b);
    return text;
}

int compare(const std::string& page_path, const std::string& other_path, double min_share, int show_code = -1) {
    std::ifstream in(page_path, std::ios::binary);
    const std::vector<std::uint8_t> page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (page.size() < static_cast<std::size_t>(columns * rows * 2)) {
        std::fprintf(stderr, "%s: not an 80-column page image\n", page_path.c_str());
        return 2;
    }
    const auto other = render::read_png(other_path);
    DisplayView view;
    view.width = columns;
    view.cells = page;
    render::RenderOptions options;
    options.font = render::Font::vga;
    const render::RgbFrame ours = render::scale_to_rgb(render::render_display(view, options), 1, 1);
    if (!other || other->width != ours.width || other->height != ours.height) {
        std::fprintf(stderr, "%s: not a %dx%d RGB picture\n", other_path.c_str(), ours.width, ours.height);
        return 2;
    }

    std::size_t same = 0;
    std::map<int, int> differing_codes;                               // code -> differing pixels
    std::map<std::pair<std::string, std::string>, int> colour_pairs;  // ours -> theirs, where a colour is off
    const auto& palette = render::display_palette();
    for (int y = 0; y < ours.height; ++y) {
        for (int x = 0; x < ours.width; ++x) {
            const std::size_t at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(ours.width) + static_cast<std::size_t>(x)) * 3;
            const render::Rgb mine{ours.rgb[at], ours.rgb[at + 1], ours.rgb[at + 2]};
            const render::Rgb theirs{other->rgb[at], other->rgb[at + 1], other->rgb[at + 2]};
            if (mine == theirs) {
                ++same;
                continue;
            }
            const std::size_t cell = static_cast<std::size_t>((y / 16) * columns + x / 8) * 2;
            const std::uint8_t attribute = page[cell + 1];
            const render::Rgb foreground = palette[attribute & 0x0F];
            const render::Rgb background = palette[(attribute >> 4) & 0x07];
            // A pixel of the other colour of the cell is a glyph that differs; any other colour is
            // a palette that differs.
            const bool glyph =
                (mine == foreground && theirs == background) || (mine == background && theirs == foreground);
            if (glyph) {
                ++differing_codes[page[cell]];
            } else {
                ++colour_pairs[{hex(mine), hex(theirs)}];
            }
        }
    }
    if (show_code >= 0) {
        // The first cell of the code, ours beside theirs: # ink, . paper.
        const int cell_x = (show_code % columns) * 8;
        const int cell_y = (show_code / columns) * 16;
        for (int y = 0; y < 16; ++y) {
            std::string line;
            for (const render::RgbFrame* image : {&ours, &*other}) {
                for (int x = 0; x < 8; ++x) {
                    const std::size_t at =
                        (static_cast<std::size_t>(cell_y + y) * static_cast<std::size_t>(ours.width) +
                         static_cast<std::size_t>(cell_x + x)) *
                        3;
                    const render::Rgb colour{image->rgb[at], image->rgb[at + 1], image->rgb[at + 2]};
                    line += colour == palette[page[static_cast<std::size_t>(show_code) * 2 + 1] & 0x0F] ? '#' : '.';
                }
                line += "   ";
            }
            std::printf("%s\n", line.c_str());
        }
        return 0;
    }
    const std::size_t total = static_cast<std::size_t>(ours.width) * static_cast<std::size_t>(ours.height);
    const double share = static_cast<double>(same) / static_cast<double>(total);
    std::printf("identical pixels: %zu of %zu (%.2f%%)\n", same, total, share * 100.0);
    for (const auto& [pair, count] : colour_pairs) {
        std::printf("colour differs: ours %s, theirs %s, %d pixels\n", pair.first.c_str(), pair.second.c_str(), count);
    }
    std::printf("glyphs that differ: %zu of 256\n", differing_codes.size());
    for (const auto& [code, count] : differing_codes) std::printf("  0x%02X: %d pixels\n", code, count);
    return share >= min_share ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 3) {
        const std::vector<std::uint8_t> page = sample_page();
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
        return out ? 0 : 1;
    }
    if (command == "compare" && (argc == 4 || argc == 5)) {
        return compare(argv[2], argv[3], argc == 5 ? std::stod(argv[4]) : 0.98);
    }
    if (command == "show" && argc == 5) return compare(argv[2], argv[3], 0, std::stoi(argv[4], nullptr, 0));
    std::fprintf(stderr, "usage: %s make PAGE.BIN | compare PAGE.BIN OTHER.png [MIN_SHARE]\n", argv[0]);
    return 2;
}
