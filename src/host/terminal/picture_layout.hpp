#pragma once
// Where the picture (25 rows of 40 or 80 cells) stands on a terminal of a given size: centred, moved by
// the display's picture position, with 40-column cells two terminal columns wide where there is room,
// and the notice shown instead when the terminal is too small for it.

#include <cstdint>
#include <string>
#include <vector>

namespace flipreel {

// 40-column text with each cell two terminal columns wide: automatic when the terminal has room
// for 80 columns and a margin, on whenever 80 columns fit, off never.
enum class DoubledCells : std::uint8_t { automatic, on, off };

struct PictureLayout {
    bool fits = false;
    int cell_columns = 1;  // terminal columns per cell: 2 in the doubled 40-column mode
    int left = 0;          // terminal column and row of the picture's first cell
    int top = 0;
    int columns = 0;  // the picture's size on the terminal
    int rows = 25;
    int needed_columns = 0;  // the least terminal that shows this picture
    int needed_rows = 25;
    friend bool operator==(const PictureLayout&, const PictureLayout&) = default;
};

// shift_columns/shift_rows move the picture right/down by whole cells, no further than the margin allows.
[[nodiscard]] PictureLayout layout_picture(int terminal_columns, int terminal_rows, int text_width, DoubledCells wide40,
                                           int shift_columns, int shift_rows);

// The notice shown when the terminal is too small for the picture.
[[nodiscard]] std::string too_small_notice(const PictureLayout& layout, int terminal_columns, int terminal_rows);
// The notice as lines no wider than width (a word longer than that is cut when drawn).
[[nodiscard]] std::vector<std::string> wrap_notice(const std::string& notice, int width);

}  // namespace flipreel
