// Blocks: Shift and the arrows mark one from where the marking began to the cursor; the block
// operations of the editing session act on it; a copy floats over the page, moved by the arrows and
// stamped by Enter as often as wanted, until Esc.

#include <algorithm>

#include "editor/editor.hpp"

namespace flipreel::editor {

// The block is worked out afresh on each call from the anchor and the session's cursor, so it
// follows the cursor for as long as mark_anchor_ is set.
std::optional<Block> Editor::marked_block() const {
    if (!mark_anchor_ || !session_) return std::nullopt;
    return Block::between(*mark_anchor_, session_->cursor());
}

// Returning true means the command is finished here. Returning false makes handle() drop the mark
// and pass the command to run_command(). The mark_ cases return directly to keep the anchor, while
// the cases that break go on to the reset at the end.
bool Editor::block_command(Command command) {
    EditSession& s = editing();
    const Position at = s.cursor();
    // The anchor is set on the first step only, from the cursor as it stood before moving. Two
    // mark_right commands from row 5, column 10 leave the anchor at column 10 and the cursor at
    // column 12.
    const auto mark_by = [&](int rows, int columns) {
        if (!mark_anchor_) mark_anchor_ = at;
        s.move_cursor_to({at.row + rows, at.column + columns});
    };
    const std::optional<Block> block = marked_block();
    switch (command) {
    case Command::mark_up: mark_by(-1, 0); return true;
    case Command::mark_down: mark_by(1, 0); return true;
    case Command::mark_left: mark_by(0, -1); return true;
    case Command::mark_right: mark_by(0, 1); return true;
    case Command::copy_block:
    case Command::cut_block:
    case Command::fill_block:
    case Command::flip_across:
    case Command::flip_down:
        if (block) {
            act_on_block(command, *block);
        } else {
            message_ = "Mark a block first: Shift and the arrows";
        }
        break;
    case Command::delete_character:
        if (!block) return false;  // Delete without a block takes out one cell
        s.erase_block(*block);
        break;
    case Command::paste_block:
        if (!clip_ || clip_->empty()) {
            message_ = "Nothing copied yet: Ctrl+C or Ctrl+X with a block";
            break;
        }
        // Nothing is written to the page yet: the copy starts at the cursor, and handle_floating()
        // takes the keys from here on.
        floating_ = true;
        float_at_ = at;
        break;
    case Command::toggle_transparent: toggle_paste_mode(); break;
    // While a copy floats, handle_floating() takes this command first, so it gets here only when
    // there is nothing to stamp.
    case Command::paste_every_screen: message_ = "Nothing floats: Ctrl+V pastes the copy first"; break;
    case Command::reverse_screens:
    case Command::bounce_screens: {
        const Outcome outcome = command == Command::reverse_screens ? s.reverse_screens() : s.bounce_screens();
        if (!outcome.ok()) message_ = outcome.why();
        break;
    }
    case Command::line_mode:
        line_style_ = line_style_ == LineStyle::none     ? LineStyle::single
                      : line_style_ == LineStyle::single ? LineStyle::twin
                                                         : LineStyle::none;
        break;
    case Command::flood_fill: s.flood_fill(FloodBy::colours, FillWith{std::nullopt, s.colours().attribute()}); break;
    case Command::up:
    case Command::down:
    case Command::left:
    case Command::right:
        // With line mode off the arrows are refused here, so that run_command() moves the cursor
        // instead.
        if (line_style_ == LineStyle::none) return false;
        // Line mode: the arrows draw, joined to what they meet.
        s.draw_line(command == Command::up     ? Direction::up
                    : command == Command::down ? Direction::down
                    : command == Command::left ? Direction::left
                                               : Direction::right,
                    line_style_);
        break;
    default: return false;
    }
    // Each case that breaks ends the marking, a refused one included, so the next mark_ command
    // starts a new block at the cursor.
    mark_anchor_.reset();
    return true;
}

// Copy and cut replace clip_, which later pastes read; fill and the flips leave it as it was.
void Editor::act_on_block(Command command, const Block& block) {
    EditSession& s = editing();
    switch (command) {
    case Command::copy_block: clip_ = s.copy_block(block); return;
    case Command::cut_block: clip_ = s.cut_block(block); return;
    case Command::fill_block: s.fill_block(block, FillWith{std::nullopt, s.colours().attribute()}); return;
    case Command::flip_across: s.flip_block(block, Flip::left_right); return;
    case Command::flip_down: s.flip_block(block, Flip::up_down); return;
    default: return;
    }
}

void Editor::toggle_paste_mode() { paste_mode_ = paste_mode_ == Paste::opaque ? Paste::transparent : Paste::opaque; }

// handle() calls this before anything else. True means the key is used up; false lets it go on to
// its usual meaning.
bool Editor::handle_floating(Key key) {
    if (!floating_ || !clip_) return false;
    const std::optional<Command> command = command_for(key);
    // The limits apply to the position alone, without regard to the size of the copy. On an
    // 80-column set, moving right from column 79 stays at 79.
    const auto move = [this](int rows, int columns) {
        const int last_row = screen_rows - 1;
        const int last_column = editing().columns() - 1;
        float_at_ = {std::clamp(float_at_.row + rows, 0, last_row),
                     std::clamp(float_at_.column + columns, 0, last_column)};
    };
    // Only the floating ends: clip_ is kept, so the same copy can be pasted again.
    if (key.char_code == 27) {
        floating_ = false;
        return true;
    }
    if (!command) return false;
    switch (*command) {
    case Command::up: move(-1, 0); return true;
    case Command::down: move(1, 0); return true;
    case Command::left: move(0, -1); return true;
    case Command::right: move(0, 1); return true;
    // floating_ stays set, so a further Enter stamps again. changed() has to be called here
    // because handle() returns as soon as this function gives true.
    case Command::new_line:
        editing().paste(*clip_, float_at_, paste_mode_);
        changed();
        return true;
    case Command::paste_every_screen:
        editing().paste_into_every_screen(*clip_, float_at_, paste_mode_);
        changed();
        return true;
    case Command::toggle_transparent: toggle_paste_mode(); return true;
    // Any other command ends the floating and still runs. A second paste_block therefore floats
    // the copy again from the cursor.
    default: floating_ = false; return false;
    }
}

}  // namespace flipreel::editor
