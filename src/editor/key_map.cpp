/*
 * Sorts key events by what they mean to the editor: a command, a favourite's slot or row, a digit
 * typed with Alt, or a character to write. Commands come from one table searched by exact key,
 * while favourites and Alt digits are worked out from runs of neighbouring scan codes. The
 * typed-character test consults the command table itself, so a key bound there is not also written
 * as text. The functions keep no state, and the tables are fixed at compile time.
 */
#include "editor/key_map.hpp"

#include <array>

#include "console/scan_codes.hpp"

namespace flipreel::editor {
namespace {

// A key with no character code, known by its scan code alone: the arrows, the function keys, and
// Alt with a letter.
constexpr Key scan(std::uint8_t code) { return Key{0, code}; }
// Ctrl with a letter gives the letter's place in the alphabet as its character code, so 'b'
// becomes 98 - 97 + 1 = 2, paired with the scan code of the B key. The letter must be lower case,
// as the subtraction counts from 'a'.
constexpr Key ctrl(char letter) {
    return Key{static_cast<std::uint8_t>(letter - 'a' + 1), scan_code::of_character(letter)};
}

// One row of the command table. The table's size is written out and must grow with it: a row left
// out would be filled with a default Binding, whose command is up.
struct Binding {
    Key key;
    Command command = Command::up;
};

// clang-format off
constexpr std::array<Binding, 53> bindings{{
    {scan(scan_code::up), Command::up},
    {scan(scan_code::down), Command::down},
    {scan(scan_code::left), Command::left},
    {scan(scan_code::right), Command::right},
    {scan(scan_code::home), Command::row_start},
    {scan(scan_code::end), Command::row_end},
    {scan(scan_code::ctrl_home), Command::top_left},
    {scan(scan_code::ctrl_end), Command::bottom_right},
    {scan(scan_code::page_down), Command::next_screen},
    {scan(scan_code::page_up), Command::previous_screen},
    {Key{13, scan_code::enter}, Command::new_line},
    {Key{8, scan_code::backspace}, Command::backspace},
    {scan(scan_code::del), Command::delete_character},
    {scan(scan_code::insert), Command::toggle_insert},
    {scan(scan_code::ctrl_up), Command::next_foreground},
    {scan(scan_code::ctrl_down), Command::previous_foreground},
    {scan(scan_code::ctrl_right), Command::next_background},
    {scan(scan_code::ctrl_left), Command::previous_background},
    {ctrl('b'), Command::toggle_blink},
    {ctrl('p'), Command::pick_up_colours},
    {ctrl('o'), Command::toggle_onion_skin},
    {scan(scan_code::function(1)), Command::help},
    {scan(scan_code::function(2)), Command::character_picker},
    {scan(scan_code::function(3)), Command::settings},
    {scan(scan_code::function(4)), Command::toggle_status_line},
    {scan(scan_code::function(5)), Command::play},
    {scan(scan_code::function(6)), Command::copy_to_next},
    {scan(scan_code::function(7)), Command::swap_with_next},
    {scan(scan_code::function(8)), Command::clear_screen},
    {scan(scan_code::function(10)), Command::delete_screen},
    {scan(scan_code::function(9)), Command::leave},
    {ctrl('s'), Command::save},
    {ctrl('z'), Command::undo},
    {ctrl('y'), Command::redo},
    {Key{scan_code::shift_up_character, scan_code::up}, Command::mark_up},
    {Key{scan_code::shift_down_character, scan_code::down}, Command::mark_down},
    {Key{scan_code::shift_left_character, scan_code::left}, Command::mark_left},
    {Key{scan_code::shift_right_character, scan_code::right}, Command::mark_right},
    {ctrl('c'), Command::copy_block},
    {ctrl('x'), Command::cut_block},
    {ctrl('v'), Command::paste_block},
    {ctrl('t'), Command::toggle_transparent},
    {ctrl('e'), Command::paste_every_screen},
    {ctrl('f'), Command::fill_block},
    {ctrl('k'), Command::flip_across},
    {Key{10, scan_code::of_character('j')}, Command::flip_down},  // Ctrl+J
    {scan(scan_code::of_character('r')), Command::reverse_screens},  // Alt+R
    {scan(scan_code::of_character('b')), Command::bounce_screens},   // Alt+B
    {ctrl('l'), Command::line_mode},
    {ctrl('g'), Command::flood_fill},
    {scan(scan_code::of_character('i')), Command::import_art},  // Alt+I
    {scan(scan_code::of_character('e')), Command::export_art},  // Alt+E
    {scan(scan_code::of_character('p')), Command::preview},     // Alt+P
}};

// Kept by hand beside the bindings, so a key added or moved there needs its line changed here too.
// A line with empty keys carries on the text above it, and one with both parts empty is a gap. The
// size must match the number of lines, or blank ones trail at the end.
constexpr std::array<HelpLine, 56> help{{
    {"Arrows", "move the cursor"},
    {"Home, End", "start, end of the row"},
    {"Ctrl+Home, Ctrl+End", "top left, bottom right"},
    {"PgDn, PgUp", "next, previous screen"},
    {"", "(PgDn on the last adds one)"},
    {"A character", "written in the colours"},
    {"Alt+digits", "(keypad) character by code"},
    {"Enter", "start of the next row"},
    {"Backspace", "erase to the left"},
    {"Delete", "remove, the row moves left"},
    {"Insert", "insert or overwrite"},
    {"Ctrl+Up, Ctrl+Down", "next, previous foreground"},
    {"Ctrl+Right, Ctrl+Left", "next, previous background"},
    {"Ctrl+B", "blinking on or off"},
    {"Ctrl+P", "pick up the cell's colours"},
    {"Shift+F1..F10", "favourite characters"},
    {"Ctrl+F1..F10", "favourites row 1 to 10"},
    {"F1", "this help"},
    {"F2", "all 256 characters"},
    {"F3", "settings"},
    {"F4", "status line on or off"},
    {"Ctrl+O", "the screen before, dimmed"},
    {"F5", "save, and play in Flipreel"},
    {"Alt+P", "preview in Flipreel at the last speed, Esc back"},
    {"F6", "copy the screen to the next"},
    {"F7", "swap with the next screen"},
    {"F8", "clear the screen"},
    {"F10", "delete the screen"},
    {"F9", "leave"},
    {"Ctrl+S", "save the set"},
    {"Ctrl+Z, Ctrl+Y", "undo, redo"},
    {"Shift+arrows", "mark a block"},
    {"Ctrl+C, Ctrl+X", "copy, cut the block"},
    {"Delete", "(with a block) erase it"},
    {"Ctrl+F", "fill the block with the colours"},
    {"Ctrl+K, Ctrl+J", "flip it across, up and down"},
    {"Ctrl+V", "paste: arrows move, Enter stamps"},
    {"", "(again and again), Esc ends"},
    {"Ctrl+T", "paste opaque or transparent"},
    {"Ctrl+E", "stamp it into every screen"},
    {"Alt+R, Alt+B", "reverse the screens, there and back"},
    {"Ctrl+L", "line mode: single, double, off"},
    {"Ctrl+G", "flood fill with the colours"},
    {"Alt+I", "import ANSI, BIN, XBin, text art (a tall one:"},
    {"", "fill the screens after, or cut at 25 rows)"},
    {"Alt+E", "export the screen or the set: .ans, .bin, .xb"},
    {"Mouse: a click", "place the cursor"},
    {"a left drag", "draw the F2 character, one undo step"},
    {"a right drag", "mark a block"},
    {"the wheel", "previous, next screen (adds none)"},
    {"", "(a floating block goes where clicked)"},
    {"", ""},
    {"Character picker:", ""},
    {"Arrows, Enter", "choose, write it"},
    {"Shift+F1..F10", "make it a favourite"},
    {"Esc", "back"},
}};
// clang-format on

}  // namespace

// Both halves of the key must match. With the B key's scan code, character code 2 is Ctrl+B and
// toggles blinking, while character code 0 is Alt+B and bounces the screens. No match does not
// mean the key is idle: it may still be a favourite, an Alt digit or a typed character.
std::optional<Command> command_for(Key key) {
    for (const Binding& b : bindings) {
        if (b.key == key) return b.command;
    }
    return std::nullopt;
}

// The ten scan codes from shift_f1 on count as slots 1 to 10: shift_f1 + 2 gives 3, and shift_f1 +
// 10 is already outside. A key with a character code is refused even if its scan code falls in the
// range.
std::optional<int> favourite_slot(Key key) {
    if (key.char_code != 0 || key.scan_code < scan_code::shift_f1 || key.scan_code >= scan_code::shift_f1 + 10)
        return std::nullopt;
    return key.scan_code - scan_code::shift_f1 + 1;
}

// The same reckoning from ctrl_f1; the result fits Favourites::choose_row, which counts from 1.
std::optional<int> favourite_row(Key key) {
    if (key.char_code != 0 || key.scan_code < scan_code::ctrl_f1 || key.scan_code >= scan_code::ctrl_f1 + 10)
        return std::nullopt;
    return key.scan_code - scan_code::ctrl_f1 + 1;
}

std::optional<int> alt_digit(Key key) {
    if (key.char_code != 0) return std::nullopt;
    const std::uint8_t first = scan_code::of_character('1');
    const std::uint8_t zero = scan_code::of_character('0');
    // Zero is tested apart because its scan code is taken to follow that of 9, as on a PC
    // keyboard's top row; the formula below would make it 10. For the others, first + 4 gives 5.
    if (key.scan_code == zero) return 0;
    if (key.scan_code >= first && key.scan_code < zero) return key.scan_code - first + 1;
    return std::nullopt;
}

bool is_typed_character(Key key) {
    if (key.char_code == 0 && key.scan_code == 0) return false;
    // Codes below 32 count as text only with scan code 0: 19 with scan code 0 is a glyph to write,
    // while 27 from the Esc key is refused though no command is bound to it. The command test is
    // still needed for Shift with an arrow, whose key carries a character code of its own.
    return key.char_code != 0 && !command_for(key) && (key.char_code >= 32 || key.scan_code == 0);
}

// The span points at the constant table, so callers may keep it for as long as the program runs.
std::span<const HelpLine> help_lines() { return help; }

}  // namespace flipreel::editor
