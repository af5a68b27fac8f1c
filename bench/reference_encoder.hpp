#pragma once
// An encoder written apart from the program's screen writer, as the benchmark's reference for bytes
// per page flip: from one picture (as a terminal shows it) to the next it writes the changed cells
// row by row, always taking next the cell that is cheapest to reach from where the cursor and the
// colours stand (moves and colour changes counted in bytes). It uses the ECMA-48 forms xterm and
// tmux take (CUP, CHA, CUF, BS, CR, LF, SGR), not terminfo; its pictures are checked by replaying
// its output in tmux. Beside it, a plain full repaint of a picture.

#include <string>
#include <vector>

#include "terminal_model.hpp"

namespace flipreel::reference {

struct Picture {
    int columns = 0;
    int rows = 0;
    std::vector<model::Cell> cells;  // row by row

    [[nodiscard]] const model::Cell& at(int row, int column) const {
        return cells[static_cast<std::size_t>(row * columns + column)];
    }
    friend bool operator==(const Picture&, const Picture&) = default;
};

// The picture a terminal model shows.
[[nodiscard]] Picture picture_of(const model::TerminalModel& terminal);

// The bytes that turn `from` into `to` (same size) on a terminal whose line feed keeps the column.
[[nodiscard]] std::string encode_update(const Picture& from, const Picture& to);
// Home, every cell row by row in its colours (an SGR wherever they change), CR LF between rows.
[[nodiscard]] std::string full_repaint(const Picture& to);

}  // namespace flipreel::reference
