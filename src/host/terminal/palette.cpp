#include "host/terminal/palette.hpp"

#include <array>
#include <limits>

#include "render/cell_look.hpp"

namespace flipreel {
namespace {

// The display's colours as 0xRRGGBB.
constexpr std::array<std::uint32_t, 16> rgb = [] {
    std::array<std::uint32_t, 16> values{};
    for (std::size_t c = 0; c < values.size(); ++c) {
        const Rgb colour = display_colours[c];
        values[c] = std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 | colour.b;
    }
    return values;
}();

constexpr int red(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int green(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }

// The colour an xterm-256 index stands for (16-231: 6x6x6 cube, 232-255: greys).
std::uint32_t xterm_rgb(int index) {
    if (index >= 232) {
        const auto level = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return level << 16 | level << 8 | level;
    }
    static constexpr std::array<std::uint32_t, 6> levels{0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return levels[static_cast<std::size_t>(i / 36)] << 16 | levels[static_cast<std::size_t>(i / 6 % 6)] << 8 |
           levels[static_cast<std::size_t>(i % 6)];
}

int distance(std::uint32_t a, std::uint32_t b) {
    const int dr = red(a) - red(b);
    const int dg = green(a) - green(b);
    const int db = blue(a) - blue(b);
    return dr * dr + dg * dg + db * db;
}

int nearest_xterm256(std::uint32_t target) {
    int best = 16;
    int best_distance = std::numeric_limits<int>::max();
    for (int index = 16; index < 256; ++index) {
        const int d = distance(target, xterm_rgb(index));
        if (d < best_distance) {
            best = index;
            best_distance = d;
        }
    }
    return best;
}

// Eight colours: a bright foreground is its dark colour in bold, which many terminals draw bright.
// Where bold is only heavier (alacritty, kitty by default), a bright foreground over its own dark
// colour (dark grey on black, light blue on blue) would vanish: such a one is drawn light grey (on
// black) or white in bold instead, light on dark as the display showed it.
TerminalColours eight_colours(int foreground, int background) {
    const int fg = ansi_colour(foreground) & 7;
    const int bg = ansi_colour(background) & 7;
    constexpr int white = 7;
    if (foreground >= 8 && fg == bg && bg != white) return {white, bg, bg != 0};
    return {fg, bg, foreground >= 8};
}

TerminalColours monochrome_colours(int foreground, int background) {
    TerminalColours out;
    if (foreground == background) {
        out.hidden = true;
        return out;
    }
    const int fg = luminance(foreground);
    const int bg = luminance(background);
    // Dark on light reads as reversed video; light on dark as normal, bright foregrounds bold.
    if (bg > fg) {
        out.reverse = true;
    } else {
        out.bold = foreground >= 8;
    }
    return out;
}

}  // namespace

ColourDepth colour_depth_for(int terminal_colours) {
    if (terminal_colours >= 256) return ColourDepth::xterm256;
    if (terminal_colours >= 16) return ColourDepth::sixteen;
    if (terminal_colours >= 8) return ColourDepth::eight;
    return ColourDepth::monochrome;
}

ColourDepth choose_colour_depth(const ColourFacts& facts, std::optional<ColourDepth> forced) {
    if (forced) return *forced;
    if (!facts.has_setaf) return ColourDepth::monochrome;
    const bool inside_screen =
        facts.term == "screen" || facts.term.starts_with("screen.") || facts.term.starts_with("screen-");
    const bool colorterm_direct = facts.colorterm == "truecolor" || facts.colorterm == "24bit";
    if (facts.rgb || (colorterm_direct && !inside_screen)) return ColourDepth::direct;
    return colour_depth_for(facts.colours);
}

bool draws_in_greys(const ColourFacts& facts, std::optional<ColourDepth> forced) { return facts.no_color && !forced; }

std::uint32_t display_rgb(int colour) { return rgb[static_cast<std::size_t>(colour & 15)]; }

int xterm256_colour(int colour) {
    static const std::array<int, 16> nearest = [] {
        std::array<int, 16> table{};
        for (std::size_t c = 0; c < table.size(); ++c) table[c] = nearest_xterm256(rgb[c]);
        return table;
    }();
    return nearest[static_cast<std::size_t>(colour & 15)];
}

int ansi_colour(int colour) {
    // The display counts blue as bit 0 and red as bit 2, ANSI the other way round.
    const int c = colour & 15;
    return (c & 8) | (c & 1) << 2 | (c & 2) | (c & 4) >> 2;
}

namespace {

TerminalColours colours_of(ColourDepth depth, int foreground, int background) {
    switch (depth) {
    case ColourDepth::direct:
        return {static_cast<int>(display_rgb(foreground)), static_cast<int>(display_rgb(background))};
    case ColourDepth::xterm256: return {xterm256_colour(foreground), xterm256_colour(background)};
    case ColourDepth::sixteen: return {ansi_colour(foreground), ansi_colour(background)};
    case ColourDepth::eight: return eight_colours(foreground, background);
    case ColourDepth::monochrome: return monochrome_colours(foreground, background);
    }
    return {};
}

constexpr std::size_t depth_count = 5;

}  // namespace

TerminalColours terminal_colours(ColourDepth depth, int foreground, int background) {
    // Asked for every cell of every picture drawn: one table of the 256 pairs per depth, made once.
    using Table = std::array<std::array<TerminalColours, 256>, depth_count>;
    static const Table table = [] {
        Table made{};
        for (std::size_t d = 0; d < depth_count; ++d) {
            for (int pair = 0; pair < 256; ++pair) {
                made[d][static_cast<std::size_t>(pair)] = colours_of(static_cast<ColourDepth>(d), pair & 15, pair >> 4);
            }
        }
        return made;
    }();
    const auto d = static_cast<std::size_t>(depth);
    if (d >= depth_count) return {};
    return table[d][static_cast<std::size_t>((background & 15) << 4 | (foreground & 15))];
}

}  // namespace flipreel
