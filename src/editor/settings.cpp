// The settings page: bytes 0 to 5 of the parameter area, the editor's side of it. Each change is
// written at once, in place (the console's write of a parameter byte goes to the shared file under
// its lock); the picture positions are shown live, at the width they are for.

#include <array>
#include <string>

#include "editor/editor.hpp"

namespace flipreel::editor {
namespace {

constexpr int parameter_segment = 0x4F;
constexpr int rows = 25;
constexpr std::uint8_t page_attribute = 0x1F;
constexpr std::uint8_t chosen_attribute = 0x70;
constexpr std::uint8_t title_attribute = 0x1E;

enum class Kind : std::uint8_t { position, drives, yes_no };

struct Setting {
    int byte;
    const char* label;
    Kind kind;
    int yes_value;  // for yes_no: the byte's value for yes (no is 0)
    int width;      // the width it is shown at; 0: the set's
};

// clang-format off
constexpr std::array<Setting, 6> settings{{
    {0, "Across, at 40 columns", Kind::position, 0, 40},
    {5, "Across, at 80 columns", Kind::position, 0, 80},
    {2, "Up and down", Kind::position, 0, 0},
    {1, "Diskette drives", Kind::drives, 0, 0},
    {3, "Black-and-white", Kind::yes_no, 2, 0},
    {4, "40 columns only", Kind::yes_no, 1, 0},
}};
// clang-format on

std::string shown_value(const Setting& s, int value) {
    switch (s.kind) {
    case Kind::position: return std::to_string(value);
    case Kind::drives: return value == 1 ? "1 (A: only)" : "2 (A: and B:)";
    case Kind::yes_no: return value == s.yes_value ? "yes" : "no";
    }
    return {};
}

// The value after Left (-1) or Right (+1).
int changed_value(const Setting& s, int value, int step) {
    switch (s.kind) {
    case Kind::position: return (value + step + 256) % 256;
    case Kind::drives: return value == 1 ? 2 : 1;
    case Kind::yes_no: return value == s.yes_value ? 0 : s.yes_value;
    }
    return value;
}

}  // namespace

void Editor::show_settings() {
    const int own_width = width_;
    std::size_t chosen = 0;
    int shown_width = 0;
    for (;;) {
        const Setting& current = settings[chosen];
        const int wanted = current.width == 0 ? own_width : current.width;
        if (wanted != shown_width) {
            set_up_display(wanted);
            shown_width = wanted;
        }
        apply_picture_position();
        fill_rows(1, rows, page_attribute);
        put_text(2, 2, "Settings (shared with Flipreel)", title_attribute);
        put_text(3, 2, "Picture position:", title_attribute);
        for (std::size_t i = 0; i < settings.size(); ++i) {
            const Setting& s = settings[i];
            const int row = 5 + 2 * static_cast<int>(i);
            const std::uint8_t look = i == chosen ? chosen_attribute : page_attribute;
            const int value = console_.read_memory_byte(parameter_segment, s.byte);
            put_text(row, 2, s.label, look);
            put_text(row, 24, shown_value(s, value), look);
        }
        put_text(19, 2, "Up, Down: choose   Left, Right: change", title_attribute);
        put_text(20, 2, "Esc, Enter or F3: back", title_attribute);
        // The corners show where the picture lies.
        put_cell(1, 1, 218, title_attribute);
        put_cell(1, width_, 191, title_attribute);
        put_cell(rows, 1, 192, title_attribute);
        put_cell(rows, width_, 217, title_attribute);
        console_.locate({}, {}, 0);
        const Key key = next_key();
        if (key.char_code == 27 || key.char_code == 13 || key == Key{0, scan_code::function(3)}) break;
        const std::optional<Command> command = command_for(key);
        if (!command) continue;
        if (*command == Command::up && chosen > 0) --chosen;
        if (*command == Command::down && chosen + 1 < settings.size()) ++chosen;
        if (*command == Command::left || *command == Command::right) {
            const int value = console_.read_memory_byte(parameter_segment, current.byte);
            const int step = *command == Command::left ? -1 : 1;
            console_.write_memory_byte(parameter_segment, current.byte, changed_value(current, value, step));
        }
    }
    drive_count_ = console_.read_memory_byte(parameter_segment, 1);
    forty_only_ = console_.read_memory_byte(parameter_segment, 4) == 1;
    set_up_display(own_width);
}

}  // namespace flipreel::editor
