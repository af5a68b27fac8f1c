// Writes the built-in demo into a folder: DEMO.S41-DEMO.S48, a bouncing ball crossing a
// landscape at 40 columns; WIDE.S81-WIDE.S83, a colour chart with a moving banner at 80 columns.
// The menu's editor choices and the exit find the package's own editor, flipreel-edit. The output
// is the same on every run.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "screenfile/screen_file.hpp"

namespace {

namespace fs = std::filesystem;

// Code page 437 characters used by the drawings.
// clang-format off
constexpr std::uint8_t full_block   = 0xDB;
constexpr std::uint8_t lower_half   = 0xDC;
constexpr std::uint8_t upper_half   = 0xDF;
constexpr std::uint8_t light_shade  = 0xB0;
constexpr std::uint8_t medium_shade = 0xB1;
constexpr std::uint8_t dark_shade   = 0xB2;
constexpr std::uint8_t sun          = 0x0F;
constexpr std::uint8_t small_star   = 0xF9;
constexpr std::uint8_t double_top_left = 0xC9, double_top_right = 0xBB, double_bottom_left = 0xC8,
                       double_bottom_right = 0xBC, double_horizontal = 0xCD, double_vertical = 0xBA;
constexpr std::uint8_t single_top_left = 0xDA, single_top_right = 0xBF, single_bottom_left = 0xC0,
                       single_bottom_right = 0xD9, single_horizontal = 0xC4, single_vertical = 0xB3;
// clang-format on

// The sixteen colours of the text palette.
// clang-format off
enum Colour : int {
    black, blue, green, cyan, red, magenta, brown, light_grey,
    dark_grey, light_blue, light_green, light_cyan, light_red, light_magenta, yellow, white
};
// clang-format on

// One text page being drawn: 25 rows of character/attribute cells, rows and columns from 1.
class Canvas {
public:
    explicit Canvas(int width) : width_(width), cells_(static_cast<std::size_t>(width) * 25 * 2, 0) {}

    void put(int row, int column, std::uint8_t ch, int fg, int bg) {
        if (row < 1 || row > 25 || column < 1 || column > width_) return;
        const auto at = static_cast<std::size_t>((row - 1) * width_ + (column - 1)) * 2;
        cells_[at] = ch;
        cells_[at + 1] = static_cast<std::uint8_t>(((bg & 7) << 4) | (fg & 15));
    }
    void text(int row, int column, std::string_view s, int fg, int bg) {
        for (const char ch : s) put(row, column++, static_cast<std::uint8_t>(ch), fg, bg);
    }
    void centred(int row, std::string_view s, int fg, int bg) {
        text(row, (width_ - static_cast<int>(s.size())) / 2 + 1, s, fg, bg);
    }
    void fill(int top, int bottom, std::uint8_t ch, int fg, int bg) {
        for (int row = top; row <= bottom; ++row) {
            for (int column = 1; column <= width_; ++column) put(row, column, ch, fg, bg);
        }
    }
    void box(int top, int left, int bottom, int right, bool double_line, int fg, int bg) {
        const std::uint8_t h = double_line ? double_horizontal : single_horizontal;
        const std::uint8_t v = double_line ? double_vertical : single_vertical;
        for (int column = left + 1; column < right; ++column) {
            put(top, column, h, fg, bg);
            put(bottom, column, h, fg, bg);
        }
        for (int row = top + 1; row < bottom; ++row) {
            put(row, left, v, fg, bg);
            put(row, right, v, fg, bg);
        }
        put(top, left, double_line ? double_top_left : single_top_left, fg, bg);
        put(top, right, double_line ? double_top_right : single_top_right, fg, bg);
        put(bottom, left, double_line ? double_bottom_left : single_bottom_left, fg, bg);
        put(bottom, right, double_line ? double_bottom_right : single_bottom_right, fg, bg);
    }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] const std::vector<std::uint8_t>& cells() const { return cells_; }

private:
    int width_;
    std::vector<std::uint8_t> cells_;
};

constexpr int demo_frames = 8;
constexpr int sky_top = 4, hills_bottom = 18, ground_top = 19, ground_bottom = 22;

// Height of the hills above the horizon line, column by column; the same for all frames.
constexpr std::string_view hill_profile = "1122333221101223444332211001123322110012";
static_assert(hill_profile.size() == 40);

int hill_height(int column) { return hill_profile[static_cast<std::size_t>((column - 1) % 40)] - '0'; }

// The background colour the landscape has at a cell: sky above the hill tops, green below.
int landscape_background(int row, int column) {
    if (row >= ground_top || row > hills_bottom - hill_height(column)) return green;
    return blue;
}

void draw_sky(Canvas& page, int frame) {
    page.fill(sky_top, hills_bottom, ' ', white, blue);
    // Stars at fixed places that twinkle in turn.
    constexpr std::array<std::array<int, 2>, 7> stars{{{5, 3}, {7, 11}, {4, 19}, {6, 26}, {9, 6}, {5, 33}, {8, 38}}};
    for (std::size_t i = 0; i < stars.size(); ++i) {
        const bool bright = (static_cast<int>(i) + frame) % 3 == 0;
        page.put(stars[i][0], stars[i][1], bright ? '*' : small_star, bright ? white : light_cyan, blue);
    }
    page.put(5, 36, sun, yellow, blue);
    // A cloud drifts five columns a frame, so eight frames bring it back where it started.
    const int cloud = 1 + (frame * 5 + 12) % page.width();
    for (int i = 0; i < 7; ++i) {
        const int column = 1 + (cloud - 1 + i) % page.width();
        page.put(10, column, i == 0 || i == 6 ? lower_half : full_block, white, blue);
        if (i >= 2 && i <= 4) page.put(9, column, lower_half, white, blue);
    }
}

void draw_land(Canvas& page, int frame) {
    for (int column = 1; column <= page.width(); ++column) {
        const int top = hills_bottom - hill_height(column);
        page.put(top, column, lower_half, green, blue);
        for (int row = top + 1; row <= hills_bottom; ++row) page.put(row, column, full_block, green, green);
    }
    page.fill(ground_top, ground_bottom, ' ', light_green, green);
    // Grass that sways: the shade pattern moves one column per frame over a period of eight.
    for (int row = ground_top; row <= ground_bottom; ++row) {
        for (int column = 1; column <= page.width(); ++column) {
            const int phase = (column + row * 3 - frame + 64) % 8;
            if (phase == 0) page.put(row, column, medium_shade, light_green, green);
            if (phase == 4) page.put(row, column, light_shade, brown, green);
        }
    }
}

// The ball bounces across the landscape and back: it touches the ground at either end of its
// path, so the last frame leads back into the first.
void draw_ball(Canvas& page, int frame) {
    constexpr std::array<int, demo_frames> height{0, 5, 8, 5, 0, 5, 8, 5};
    const int lift = height[static_cast<std::size_t>(frame)];
    constexpr std::array<int, demo_frames> path{4, 11, 18, 25, 32, 25, 18, 11};
    const int left = path[static_cast<std::size_t>(frame)];
    const int bottom = ground_top + 1 - lift;
    const auto put_ball = [&](int row, int column, std::uint8_t ch, int fg) {
        page.put(row, column, ch, fg, landscape_background(row, column));
    };
    // Its shadow on the ground, larger the closer the ball is.
    const int shadow = lift == 0 ? 7 : (lift < 6 ? 5 : 3);
    for (int i = 0; i < shadow; ++i) page.put(ground_top + 2, left + 2 - shadow / 2 + i, dark_shade, black, green);
    if (lift == 0) {
        // Squashed against the ground: wide and low.
        for (int i = 0; i < 7; ++i)
            put_ball(bottom, left - 1 + i, i == 0 || i == 6 ? lower_half : full_block, light_red);
        for (int i = 1; i < 4; ++i) put_ball(bottom - 1, left + i, lower_half, light_red);
        put_ball(bottom, left + 1, full_block, yellow);
        return;
    }
    for (int i = 1; i < 4; ++i) put_ball(bottom - 2, left + i, lower_half, light_red);
    for (int i = 0; i < 5; ++i) put_ball(bottom - 1, left + i, full_block, i == 1 ? yellow : light_red);
    for (int i = 1; i < 4; ++i) put_ball(bottom, left + i, upper_half, light_red);
}

void draw_frame_furniture(Canvas& page, int frame) {
    page.fill(1, 3, ' ', yellow, blue);
    page.box(1, 1, 3, page.width(), true, yellow, blue);
    page.centred(2, "FLIPREEL DEMO", yellow, blue);
    const std::string counter = std::to_string(frame + 1) + "/" + std::to_string(demo_frames);
    page.text(2, page.width() - 1 - static_cast<int>(counter.size()), counter, light_cyan, blue);
    page.text(2, 3, "\x0E", light_magenta, blue);
    // All sixteen colours in a frame along the bottom; the marker under them walks two a frame.
    page.fill(23, 25, ' ', light_grey, black);
    page.box(23, 4, 25, 37, false, light_grey, black);
    for (int colour = 0; colour < 16; ++colour) {
        const int column = 5 + colour * 2;
        page.put(24, column, full_block, colour, black);
        page.put(24, column + 1, full_block, colour, black);
    }
    page.put(25, 6 + frame * 4, 0x1E, white, black);
    page.put(25, 8 + frame * 4, 0x1E, white, black);
}

Canvas demo_screen(int frame) {
    Canvas page(40);
    draw_sky(page, frame);
    draw_land(page, frame);
    draw_ball(page, frame);
    draw_frame_furniture(page, frame);
    return page;
}

// 80 columns: every foreground on every background, a highlight that moves, a banner that scrolls.
Canvas wide_screen(int frame) {
    Canvas page(80);
    page.fill(1, 25, ' ', light_grey, black);
    page.fill(1, 3, ' ', white, blue);
    page.box(1, 1, 3, 80, true, yellow, blue);
    page.centred(2, "FLIPREEL DEMO  -  80 COLUMNS", white, blue);
    page.text(2, 73, std::to_string(frame + 1) + "/3", light_cyan, blue);

    page.box(5, 6, 16, 75, false, light_grey, black);
    page.text(5, 8, " Foreground 0-15 on background 0-7 ", yellow, black);
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            const int column = 8 + fg * 4;
            const bool highlight = (fg + bg) % 3 == frame;
            page.put(7 + bg, column, highlight ? '\x04' : 'A', fg, bg);
            page.put(7 + bg, column + 1, 'b', fg, bg);
            page.put(7 + bg, column + 2, ' ', fg, bg);
        }
    }
    page.text(15, 8, "Press Up/Down in the auto method to change the speed.", light_grey, black);

    const std::string banner = "   *   Screens are made with the editor or with flipreel-screen   *   ";
    const int shift = frame * 9;
    for (int i = 0; i < 78; ++i) {
        const char ch = banner[static_cast<std::size_t>((i + shift) % static_cast<int>(banner.size()))];
        page.put(19, 2 + i, static_cast<std::uint8_t>(ch), 10 + (i + frame) % 6, black);
    }
    page.box(18, 1, 20, 80, false, dark_grey, black);
    for (int column = 1; column <= 80; ++column) {
        page.put(23, column, (column + frame * 2) % 4 == 0 ? dark_shade : medium_shade, 1 + column % 7, black);
    }
    return page;
}

bool write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "flipreel-make-demo: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: flipreel-make-demo OUTPUT-FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "flipreel-make-demo: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    bool ok = true;
    for (int frame = 0; frame < demo_frames; ++frame) {
        const fs::path name = folder / ("DEMO.S4" + std::to_string(frame + 1));
        ok = write_file(name, flipreel::make_screen_file(demo_screen(frame).cells())) && ok;
    }
    for (int frame = 0; frame < 3; ++frame) {
        const fs::path name = folder / ("WIDE.S8" + std::to_string(frame + 1));
        ok = write_file(name, flipreel::make_screen_file(wide_screen(frame).cells())) && ok;
    }
    return ok ? 0 : 1;
}
