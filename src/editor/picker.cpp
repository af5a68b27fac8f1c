// The character picker: all 256 glyphs of the code page in sixteen rows of sixteen. Enter writes the
// chosen one at the cursor; Shift+F1..F10 makes it a favourite of the current row.

#include <string>

#include "editor/editor.hpp"

namespace flipreel::editor {
namespace {

constexpr int rows = 25;
constexpr std::uint8_t picker_attribute = 0x1F;
constexpr std::uint8_t chosen_attribute = 0x4E;  // yellow on red
constexpr std::uint8_t title_attribute = 0x1E;
constexpr int grid_top = 4;
constexpr char hex_digits[] = "0123456789ABCDEF";

// The masks keep both indexes within 0 to 15; code 176 gives "B0".
std::string hex(int code) { return {hex_digits[(code >> 4) & 15], hex_digits[code & 15]}; }

}  // namespace

std::optional<std::uint8_t> Editor::pick_character() {
    // A reference to the member, so the choice outlasts this call: the next picker opens on it and
    // a left drag draws with it, even after Esc.
    int& chosen = picked_;
    // Centres the grid: the left edge is column 3 on a 40-column screen and 23 on an 80-column
    // one.
    const int left = (width_ - 35) / 2 + 1;
    for (;;) {
        fill_rows(1, rows, picker_attribute);
        put_text(1, left, "All 256 characters", title_attribute);
        for (int digit = 0; digit < 16; ++digit)
            put_cell(grid_top - 1, left + 3 + 2 * digit, static_cast<std::uint8_t>(hex_digits[digit]), title_attribute);
        for (int high = 0; high < 16; ++high) {
            put_text(grid_top + high, left, hex(high * 16).substr(0, 1) + "x", title_attribute);
            for (int low = 0; low < 16; ++low) {
                const int code = high * 16 + low;
                put_cell(grid_top + high, left + 3 + 2 * low, static_cast<std::uint8_t>(code),
                         code == chosen ? chosen_attribute : picker_attribute);
            }
        }
        put_text(21, left, "Code " + std::to_string(chosen) + " (" + hex(chosen) + ")  ", picker_attribute);
        // A sample in the pen's colours, unlike the grid. The longest text before it, such as
        // "Code 255 (FF)" with its two spaces, takes 15 columns, so column left + 16 is clear of
        // it.
        put_cell(21, left + 16, static_cast<std::uint8_t>(chosen), editing().colours().attribute());
        put_text(22, left, "Row " + std::to_string(favourites_.current_row_number()) + ":", picker_attribute);
        int column = left + 7;
        for (const std::uint8_t code : favourites_.current_row()) {
            put_cell(22, column, code, picker_attribute);
            column += 2;
        }
        put_text(24, left, "Enter: write it  Esc: back", title_attribute);
        put_text(25, left, "Shift+F1..F10: a favourite", title_attribute);
        console_.locate({}, {}, 0);
        const Key key = next_key();
        if (key.char_code == 27) return std::nullopt;
        if (key.char_code == 13) return static_cast<std::uint8_t>(chosen);
        // Favourite keys are tried before the general commands. Without a favourites file the new
        // favourite is kept in memory only.
        if (const std::optional<int> slot = favourite_slot(key)) {
            favourites_.set_character(*slot, static_cast<std::uint8_t>(chosen));
            if (!start_.favourites_file.empty()) (void)favourites_.save(start_.favourites_file);
            continue;
        }
        if (const std::optional<int> row = favourite_row(key)) {
            favourites_.choose_row(*row);
            continue;
        }
        const std::optional<Command> command = command_for(key);
        if (!command) continue;
        switch (*command) {
        // Moves wrap by adding, never subtracting, since % of a negative number would be negative
        // in C++. Up from 5 gives 245, the same column in the last row; left from 16 gives 15, the
        // end of the row above.
        case Command::up: chosen = (chosen + 240) % 256; break;
        case Command::down: chosen = (chosen + 16) % 256; break;
        case Command::left: chosen = (chosen + 255) % 256; break;
        case Command::right: chosen = (chosen + 1) % 256; break;
        // The high four bits are the row and the low four the column, so from B7 this goes to B0
        // and row_end to BF.
        case Command::row_start: chosen &= 0xF0; break;
        case Command::row_end: chosen |= 0x0F; break;
        default: break;
        }
    }
}

}  // namespace flipreel::editor
