#pragma once
// A small model of a text terminal of the xterm family (automatic margins with the delayed wrap of
// xenl): it takes the bytes a program writes and keeps the grid of cells they leave, their colours
// and attributes, and the cursor. It knows the cursor moves, SGR (16, 256 and direct colours, also in
// the colon forms), REP, erasing, and ignores mode switches; anything else is recorded as unknown, so
// that a check against it fails loudly instead of passing by accident.
//
// It is the oracle for the screen writer's tests and fuzz target and for the benchmark's encoders:
// written from the terminal's side, sharing nothing with the encoders it checks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace flipreel::model {

struct Colour {
    enum class Kind : std::uint8_t { terminal_default, indexed, rgb };
    Kind kind = Kind::terminal_default;
    std::int32_t value = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct Cell {
    char32_t glyph = U' ';
    Colour foreground{};
    Colour background{};
    bool bold = false;
    bool reverse = false;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class TerminalModel {
public:
    TerminalModel(int columns, int rows);

    void feed(std::string_view bytes);
    // A new size, as a terminal window is resized: the cells are blank, the colours in force and the
    // cursor (within the new size) stay.
    void resize(int columns, int rows);

    [[nodiscard]] const Cell& at(int row, int column) const;
    [[nodiscard]] int columns() const { return columns_; }
    [[nodiscard]] int rows() const { return rows_; }
    [[nodiscard]] int cursor_row() const { return row_; }
    [[nodiscard]] int cursor_column() const { return column_; }
    // Lines scrolled off the top: a picture drawn in place never scrolls.
    [[nodiscard]] int scrolled() const { return scrolled_; }
    // Sequences the model does not know, as they came (escaped for printing).
    [[nodiscard]] const std::vector<std::string>& unknown() const { return unknown_; }

    // The grid as text, a line per row (UTF-8), for messages.
    [[nodiscard]] std::string text() const;

private:
    void put(char32_t glyph);
    void line_feed();
    void control(char c);
    void escape(std::string_view sequence);
    void csi(std::string_view parameters, char final_byte, bool private_mode);
    void sgr(std::string_view parameters);
    void erase_cells(int row, int from, int to);
    void note_unknown(std::string_view sequence);
    [[nodiscard]] Cell& cell(int row, int column);

    int columns_;
    int rows_;
    std::vector<Cell> cells_;
    int row_ = 0;
    int column_ = 0;
    bool wrap_pending_ = false;
    Cell pen_{};
    char32_t last_glyph_ = U' ';
    int scrolled_ = 0;
    std::vector<std::string> unknown_;

    // Bytes of an escape sequence or UTF-8 character not yet complete.
    std::string partial_;
    std::uint32_t utf8_value_ = 0;
    int utf8_remaining_ = 0;
};

}  // namespace flipreel::model
