#pragma once
// The display's 16 colours on a terminal: which terminal colours and attributes stand for a
// foreground/background pair, for terminals of direct colour, 256, 16, 8 or no colours. Pure functions.

#include <cstdint>
#include <optional>
#include <string_view>

namespace flipreel {

// direct: the display's exact RGB values (terminal colours are then 0xRRGGBB).
enum class ColourDepth : std::uint8_t { monochrome, eight, sixteen, xterm256, direct };

// The depth to use for a terminal that reports this many colours (terminfo "colors", or -1).
[[nodiscard]] ColourDepth colour_depth_for(int terminal_colours);

// What terminfo and the environment say about a terminal's colours.
struct ColourFacts {
    int colours = -1;            // terminfo "colors"
    bool has_setaf = false;      // terminfo can set colours at all
    bool rgb = false;            // terminfo's RGB capability: setaf takes 0xRRGGBB
    std::string_view colorterm;  // $COLORTERM ("truecolor" and "24bit" promise direct colour)
    std::string_view term{};     // $TERM
    bool no_color = false;       // $NO_COLOR set and not empty
};
// The depth to draw in: forced when the user chose one, else direct colour where terminfo's RGB
// capability or COLORTERM says the terminal has it, else what terminfo's colour count allows.
// GNU screen (TERM=screen*) drops RGB colours: there COLORTERM, inherited from the terminal screen
// runs in, promises nothing, and only the entry's RGB capability counts.
[[nodiscard]] ColourDepth choose_colour_depth(const ColourFacts& facts, std::optional<ColourDepth> forced);
// NO_COLOR asks for no colours: the picture is drawn as the black-and-white display shows it (its
// greys), unless --colors chose colours.
[[nodiscard]] bool draws_in_greys(const ColourFacts& facts, std::optional<ColourDepth> forced);

// What a terminal draws for one cell. foreground/background are terminal colour numbers, or -1 for
// the terminal's default (monochrome).
struct TerminalColours {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool reverse = false;
    bool hidden = false;  // the glyph cannot be told from its background (monochrome)
    friend bool operator==(const TerminalColours&, const TerminalColours&) = default;
};

// foreground 0-15, background 0-15 (the border may be bright; a cell's background is 0-7).
// With direct colour the terminal colours are the display's 0xRRGGBB values.
[[nodiscard]] TerminalColours terminal_colours(ColourDepth depth, int foreground, int background);

// The xterm-256 index closest to a display colour, from the colour cube and the grey ramp (16-255),
// never the first 16, whose look is up to the terminal's theme.
[[nodiscard]] int xterm256_colour(int colour);
// The ANSI colour number (red = 1, blue = 4) of a display colour (blue = 1, red = 4); bright ones +8.
[[nodiscard]] int ansi_colour(int colour);

// The display's colours as 0xRRGGBB.
[[nodiscard]] std::uint32_t display_rgb(int colour);

}  // namespace flipreel
