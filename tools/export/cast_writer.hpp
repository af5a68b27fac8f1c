#pragma once
// Terminal recordings in the asciicast v2 format: the bytes the terminal front-end's screen writer
// sends for each page of a played set, each with its time, on a terminal of the picture's size.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/set_player.hpp"
#include "host/terminal/palette.hpp"
#include "host/terminal/screen_writer.hpp"

namespace flipreel::exporting {

struct CastOptions {
    ColourDepth depth = ColourDepth::xterm256;
    std::string title;
    int plays = 1;  // how many cycles the recording holds
};

// The terminal the recording is made for: 80 columns by 25 rows, a 40-column page with each cell two
// columns wide, as the terminal front-end shows it where 80 columns fit.
inline constexpr int cast_columns = 80;
inline constexpr int cast_rows = 25;
inline constexpr const char* cast_terminal_type = "xterm-256color";

// The page as the terminal front-end draws it on that terminal: cast_columns x cast_rows cells.
[[nodiscard]] std::vector<TerminalCell> terminal_picture(const DisplayView& view, ColourDepth depth,
                                                         bool characters_blink_on);

// What the recording needs of that terminal: the screen writer's strings, and what the front-end
// writes when it takes the terminal over (no cursor, an empty screen).
struct CastTerminal {
    TerminalStrings strings;
    std::string start;
};
// From terminfo's entry for cast_terminal_type; throws ExportError when there is none.
[[nodiscard]] CastTerminal cast_terminal();

// The whole recording: the header line, then one output event per change of the picture, and an
// event with no output at the end of the last cycle, which gives the last page its time.
[[nodiscard]] std::string encode_cast(const PlayedSet& set, const CastTerminal& terminal, const CastOptions& options);
// The same handed to write a cycle at a time, for recordings too long to hold; the number of events.
std::size_t stream_cast(const PlayedSet& set, const CastTerminal& terminal, const CastOptions& options,
                        const std::function<void(std::string_view)>& write);

// text as a JSON string, quotes included.
[[nodiscard]] std::string json_string(std::string_view text);

}  // namespace flipreel::exporting
