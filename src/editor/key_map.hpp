#pragma once
// The editor's keys: what each key of the editor's keyboard (KeyForms::editor) does, and the lines
// the help page shows for them. One table holds both, so the help page lists every key there is.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/host_port.hpp"

namespace flipreel::editor {

enum class Command : std::uint8_t {
    up,
    down,
    left,
    right,
    row_start,
    row_end,
    top_left,
    bottom_right,
    next_screen,
    previous_screen,
    new_line,
    backspace,
    delete_character,
    toggle_insert,
    next_foreground,
    previous_foreground,
    next_background,
    previous_background,
    toggle_blink,
    pick_up_colours,
    help,
    character_picker,
    settings,
    toggle_status_line,
    toggle_onion_skin,
    play,
    copy_to_next,
    swap_with_next,
    clear_screen,
    delete_screen,
    leave,
    save,
    undo,
    redo,
    // Blocks: marked with Shift and the arrows, then copied, cut, erased, filled or flipped; a copy
    // pasted as a floating block that the arrows move and Enter stamps.
    mark_up,
    mark_down,
    mark_left,
    mark_right,
    copy_block,
    cut_block,
    paste_block,
    // The floating block: stamped opaque or transparent (blank cells leave what lies under them),
    // and stamped into every screen of the set at the same place.
    toggle_transparent,
    paste_every_screen,
    fill_block,
    flip_across,
    flip_down,
    // The set's screens reversed, or played there and back.
    reverse_screens,
    bounce_screens,
    // Line mode (off, single, double: the arrows draw), and the flood fill with the colours.
    line_mode,
    flood_fill,
    // The art world's files: a host file imported into the screen on view, the screen or the set exported.
    import_art,
    export_art,
    // The screens as they are now, saved or not, played by Flipreel itself until Esc.
    preview,
};

// A key as the keyboard ring holds it: the character code (0 for a key without one) and the scan
// code, which tells the Ctrl letters (Ctrl+S is 19 and the S key's code) from the code page's glyphs
// 1-31 typed as characters (scan code 0).
using Key = KeyEvent;

// What a key means in the editing screen, before it is taken as a typed character.
[[nodiscard]] std::optional<Command> command_for(Key key);

// Shift+F1..F10: the favourite character n (1-10) of the current row.
[[nodiscard]] std::optional<int> favourite_slot(Key key);
// Ctrl+F1..F10: favourites row n (1-10).
[[nodiscard]] std::optional<int> favourite_row(Key key);
// Alt with a digit (the main block's or the keypad's): the digit.
[[nodiscard]] std::optional<int> alt_digit(Key key);
// A key that writes its character: any code but those the editing keys take (Enter, Backspace, Esc,
// Tab and the Ctrl letters).
[[nodiscard]] bool is_typed_character(Key key);

// A line of the help page: the keys, and what they do.
struct HelpLine {
    std::string_view keys;
    std::string_view what;
};
[[nodiscard]] std::span<const HelpLine> help_lines();

}  // namespace flipreel::editor
