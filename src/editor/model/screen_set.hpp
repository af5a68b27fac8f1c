#pragma once
// The editor's screens as values: cells of character and attribute, a screen of 25 rows at 40 or 80
// columns with what its file held when it was read, and a set of up to eight screens (four at 80
// columns). Nothing here knows a drive or a display.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace flipreel::editor {

inline constexpr int screen_rows = 25;
inline constexpr int most_screens_at_40 = 8;
inline constexpr int most_screens_at_80 = 4;
// A set's screen limit: as many as the display has pages at that width.
constexpr int most_screens(int columns) { return columns == 80 ? most_screens_at_80 : most_screens_at_40; }

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};
// What a new screen is made of: the display's own blank after a reset.
inline constexpr Cell blank_cell{' ', 0x07};

// A place on a screen, row and column both from 0.
struct Position {
    int row = 0;
    int column = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// The pen: foreground 0-15, background 0-7, blinking. The attribute byte is
// blink << 7 | background << 4 | foreground.
struct Colours {
    int foreground = 7;
    int background = 0;
    bool blink = false;
    [[nodiscard]] std::uint8_t attribute() const;
    [[nodiscard]] static Colours of(std::uint8_t attribute);
    friend bool operator==(const Colours&, const Colours&) = default;
};
// The colour cycles: the foreground wraps 15 -> 0 and 0 -> 15, the background 7 -> 0 and 0 -> 7.
Colours next_foreground(Colours colours);
Colours previous_foreground(Colours colours);
Colours next_background(Colours colours);
Colours previous_background(Colours colours);
Colours with_blink_toggled(Colours colours);

// A screen file as it was read from the drive, which saving needs to keep its header fields and the
// bytes after the visible rows (editor/model/set_files.hpp makes it).
struct ScreenSource {
    std::string file_name;            // the DOS name read, "DEMO.S43"
    std::vector<std::uint8_t> bytes;  // the whole file; empty when it could not be read
    std::vector<Cell> cells;          // the page the player's load makes of it (blanks where it has none)
    // Why the player's load refuses the file, in the player's words ("Bad file mode", "Input past
    // end", "Disk Media Error"); empty when it loads. A refused file shows what the load copied
    // before it stopped (nothing for "Bad file mode").
    std::string load_error;
};

class Screen {
public:
    // A blank screen of a new set.
    explicit Screen(int columns);
    // The screen a file gave.
    explicit Screen(std::shared_ptr<const ScreenSource> source, int columns);

    [[nodiscard]] int columns() const { return columns_; }
    [[nodiscard]] Cell cell(Position at) const { return cells_[index_of(at)]; }
    void set_cell(Position at, Cell cell) { cells_[index_of(at)] = cell; }
    // Row after row, 25 x columns cells.
    [[nodiscard]] std::span<const Cell> cells() const { return cells_; }
    [[nodiscard]] std::span<Cell> cells() { return cells_; }
    // The visible part of the page image: character, attribute, cell after cell.
    [[nodiscard]] std::vector<std::uint8_t> image() const;
    // The file the screen was read from; nothing for a screen made in the editor.
    [[nodiscard]] const std::shared_ptr<const ScreenSource>& source() const { return source_; }
    // The cells are still those its file gave (always false for a screen made in the editor).
    [[nodiscard]] bool as_read() const;

    [[nodiscard]] bool contains(Position at) const {
        return at.row >= 0 && at.row < screen_rows && at.column >= 0 && at.column < columns_;
    }
    [[nodiscard]] std::size_t index_of(Position at) const {
        return static_cast<std::size_t>(at.row) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(at.column);
    }

    friend bool operator==(const Screen&, const Screen&) = default;

private:
    int columns_;
    std::vector<Cell> cells_;
    std::shared_ptr<const ScreenSource> source_;
};

// Which set: its drive, its name (1 to 8 characters of a DOS name, no extension) and its width,
// which gives the files' extensions (".S4" or ".S8" and the screen number).
struct SetIdentity {
    char drive = 'A';
    std::string name;  // empty for a new set not yet named
    int columns = 40;
    // "[d:]NAME.S4n" for screen number n (1-8).
    [[nodiscard]] std::string file_name(int number) const;
    friend bool operator==(const SetIdentity&, const SetIdentity&) = default;
};

struct ScreenSet {
    SetIdentity identity;
    std::vector<Screen> screens;  // at least one, at most most_screens(identity.columns)
    // A new set: one blank screen.
    static ScreenSet fresh(SetIdentity identity);
};

}  // namespace flipreel::editor
