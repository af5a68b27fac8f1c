#pragma once
// The bytes that bring a terminal from the picture it shows to the next one: only the cells whose
// look changed, each reached by the cheapest cursor move the terminal offers, and only the colours
// and attributes that differ from the ones in force. The escape sequences come from terminfo.

#include <span>
#include <string>
#include <vector>

namespace flipreel {

// One terminal cell as drawn. Colours are terminal colour numbers, -1 for the terminal's default.
struct TerminalCell {
    char32_t glyph = U' ';
    short foreground = -1;
    short background = -1;
    bool bold = false;
    bool reverse = false;
    friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// The terminfo strings the writer uses; an empty one is a capability the terminal lacks.
struct TerminalStrings {
    std::string cup, hpa, cuf, cuf1, cr, cud1;  // cursor moves (parameterised ones unexpanded)
    std::string sgr0, bold, rev, setaf, setab;  // attributes and colours
    bool last_cell_scrolls = false;             // writing the bottom right cell scrolls (am without xenl)

    // From the terminal that setupterm() loaded.
    [[nodiscard]] static TerminalStrings from_current_terminal();
};

class ScreenWriter {
public:
    explicit ScreenWriter(TerminalStrings strings);

    // Appends to out what turns the terminal from the last frame into this one: columns x rows
    // cells, row by row. Everything is written when the size changed or after forget().
    void draw(std::span<const TerminalCell> frame, int columns, int rows, std::string& out);
    // Appends the cheapest move of the cursor to row, column (nothing when it stands there).
    void move_cursor(int row, int column, std::string& out);
    // Something else wrote to the terminal: its contents, colours and cursor are unknown.
    void forget();

private:
    struct Position {
        int row = -1;  // -1: unknown
        int column = 0;
    };

    void write_cell(int row, int column, const TerminalCell& cell, std::string& out);
    void set_pen(const TerminalCell& cell, std::string& out);
    [[nodiscard]] std::string cheapest_move(int row, int column) const;
    // The glyphs from the cursor to column when they are all in the current colours (then writing
    // them moves the cursor there), as long as they stay shorter than limit; else nothing.
    [[nodiscard]] std::string rewrite_to(int column, std::size_t limit) const;
    [[nodiscard]] static const std::string& colour(const std::vector<std::string>& sequences, int number);

    TerminalStrings strings_;
    std::vector<std::string> foregrounds_;  // setaf and setab expanded, by colour number
    std::vector<std::string> backgrounds_;
    std::vector<TerminalCell> shown_;
    int columns_ = 0;
    int rows_ = 0;
    bool shown_known_ = false;
    TerminalCell pen_{};
    bool pen_known_ = false;
    Position cursor_{};
};

// Appends a character as UTF-8.
void append_utf8(char32_t glyph, std::string& out);
// A string capability of the terminal that setupterm() loaded, without padding; empty when it has none.
[[nodiscard]] std::string terminfo_capability(const char* name);

}  // namespace flipreel
