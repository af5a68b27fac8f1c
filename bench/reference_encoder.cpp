/*
 * Turns pictures into terminal bytes, either as a difference between two or as a whole repaint.
 * The update path works greedily within a row: it prices each pending cell with the same helpers
 * that later write it, so the estimate and the output cannot drift apart. Cursor position and
 * colours are tracked only inside one call and start out unknown, so each result stands alone and
 * does not depend on what was sent before.
 */
#include "reference_encoder.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "console/cp437.hpp"

namespace flipreel::reference {

namespace {

// The SGR parameters of one colour; base 30 for foregrounds, 40 for backgrounds.
std::string colour_parameters(const model::Colour& colour, int base) {
    switch (colour.kind) {
    case model::Colour::Kind::terminal_default: return std::to_string(base + 9);
    case model::Colour::Kind::indexed:
        if (colour.value < 8) return std::to_string(base + colour.value);
        // The bright half sits 60 above the normal codes: foreground 9 gives 30 + 60 + 9 - 8 = 91.
        if (colour.value < 16) return std::to_string(base + 60 + colour.value - 8);
        return std::to_string(base + 8) + ";5;" + std::to_string(colour.value);
    case model::Colour::Kind::rgb:
        return std::to_string(base + 8) + ";2;" + std::to_string(colour.value >> 16 & 0xFF) + ";" +
               std::to_string(colour.value >> 8 & 0xFF) + ";" + std::to_string(colour.value & 0xFF);
    }
    return {};
}

// What a cell needs from SGR, without its glyph; two cells with equal looks need no colour bytes
// between them.
struct Look {
    model::Colour foreground, background;
    bool bold = false;
    bool reverse = false;
    friend bool operator==(const Look&, const Look&) = default;
};

Look look_of(const model::Cell& cell) { return {cell.foreground, cell.background, cell.bold, cell.reverse}; }

// From the colours in force (unknown: nullopt) to `to`, in one SGR.
std::string colour_change(const std::optional<Look>& from, const Look& to) {
    if (from && *from == to) return {};
    std::vector<std::string> parameters;
    // Bold and reverse are only ever switched off by a full reset, which also drops the colours.
    // An unknown state needs the reset too, and because it makes this true, the later reads of
    // from are never reached when from is empty.
    const bool afresh = !from || (from->bold && !to.bold) || (from->reverse && !to.reverse);
    if (afresh) parameters.emplace_back("0");
    if (to.bold && (afresh || !from->bold)) parameters.emplace_back("1");
    if (to.reverse && (afresh || !from->reverse)) parameters.emplace_back("7");
    const model::Colour none{};
    // After a reset the comparison is with the default colour, not the old one. From bold red to
    // plain red this gives 0;31: the red has to be sent again.
    if (afresh ? to.foreground != none : to.foreground != from->foreground)
        parameters.push_back(colour_parameters(to.foreground, 30));
    if (afresh ? to.background != none : to.background != from->background)
        parameters.push_back(colour_parameters(to.background, 40));
    std::string out = "\x1b[";
    for (std::size_t i = 0; i < parameters.size(); ++i) out += (i == 0 ? "" : ";") + parameters[i];
    return out + "m";
}

struct Cursor {
    int row = -1;  // -1: unknown (the start, after the last column)
    int column = 0;
};

// Shortest move within a row. From column 5 to 10, the relative form with 5 takes four bytes and
// beats the absolute form with 11, which takes five. Ties keep the earlier candidate.
std::string along(int from, int to) {
    if (from == to) return {};
    std::string best = "\x1b[" + std::to_string(to + 1) + "G";
    if (to > from) {
        const std::string forward = "\x1b[" + std::to_string(to - from) + "C";
        if (forward.size() < best.size()) best = forward;
    } else if (static_cast<std::size_t>(from - to) < best.size()) {
        best = std::string(static_cast<std::size_t>(from - to), '\b');
    }
    if (to < from) {
        // Pays off for column 0, where a lone carriage return is one byte.
        const std::string back_home = "\r" + (to == 0 ? std::string() : "\x1b[" + std::to_string(to) + "C");
        if (back_home.size() < best.size()) best = back_home;
    }
    return best;
}

std::string move(const Cursor& cursor, int row, int column) {
    if (cursor.row == row && cursor.column == column) return {};
    std::string best = "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    std::string other;
    if (cursor.row == row) {
        other = along(cursor.column, column);
    } else if (cursor.row >= 0 && row > cursor.row && row - cursor.row <= 3) {
        // Line feeds leave the column alone, so the sideways part still starts from the old
        // column. Straight down one row costs a single byte.
        other = std::string(static_cast<std::size_t>(row - cursor.row), '\n') + along(cursor.column, column);
    }
    // Empty means no relative route was tried, as with an unknown cursor row; the absolute move
    // then stands.
    if (!other.empty() && other.size() < best.size()) best = other;
    return best;
}

}  // namespace

Picture picture_of(const model::TerminalModel& terminal) {
    Picture picture{terminal.columns(), terminal.rows(), {}};
    for (int row = 0; row < terminal.rows(); ++row) {
        // The push order must stay row by row, since Picture::at finds a cell at row * columns +
        // column.
        for (int column = 0; column < terminal.columns(); ++column) picture.cells.push_back(terminal.at(row, column));
    }
    return picture;
}

// Equal pictures give an empty string. Both are indexed by the size of `to`, and at() does not
// check bounds, so the sizes must match.
std::string encode_update(const Picture& from, const Picture& to) {
    std::string out;
    Cursor cursor;
    std::optional<Look> pen;
    std::vector<int> pending;
    for (int row = 0; row < to.rows; ++row) {
        pending.clear();
        for (int column = 0; column < to.columns; ++column) {
            if (!(from.at(row, column) == to.at(row, column))) pending.push_back(column);
        }
        // Nearest first: the cell whose move and colour change cost the fewest bytes.
        while (!pending.empty()) {
            std::size_t best = 0;
            std::size_t best_cost = std::numeric_limits<std::size_t>::max();
            for (std::size_t i = 0; i < pending.size(); ++i) {
                const Look look = look_of(to.at(row, pending[i]));
                const std::size_t cost = move(cursor, row, pending[i]).size() + colour_change(pen, look).size();
                // Strictly less, and erasing keeps pending in ascending order, so equal costs go
                // to the leftmost cell.
                if (cost < best_cost) {
                    best = i;
                    best_cost = cost;
                }
            }
            const int column = pending[best];
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(best));
            const model::Cell& cell = to.at(row, column);
            out += move(cursor, row, column);
            out += colour_change(pen, look_of(cell));
            pen = look_of(cell);
            append_utf8(cell.glyph, out);
            // Counts on each glyph advancing one column. After the last column the terminal may
            // hold back its wrap, so the position is forgotten and the next move is absolute.
            cursor = column + 1 < to.columns ? Cursor{row, column + 1} : Cursor{};
        }
    }
    return out;
}

std::string full_repaint(const Picture& to) {
    std::string out = "\x1b[H";
    std::optional<Look> pen;
    for (int row = 0; row < to.rows; ++row) {
        // Sent between rows only; a line feed after the bottom row could scroll the picture.
        if (row > 0) out += "\r\n";
        for (int column = 0; column < to.columns; ++column) {
            const model::Cell& cell = to.at(row, column);
            out += colour_change(pen, look_of(cell));
            pen = look_of(cell);
            append_utf8(cell.glyph, out);
        }
    }
    return out;
}

}  // namespace flipreel::reference
