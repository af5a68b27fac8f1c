// The editing screen: keys in, the set changed through the editing session.

#include <chrono>

#include "editor/editor.hpp"

namespace flipreel::editor {
namespace {

RecoveryPacer::Clock::time_point pacer_time(const Clock& clock) {
    return RecoveryPacer::Clock::time_point(std::chrono::duration_cast<RecoveryPacer::Clock::duration>(clock.now()));
}

}  // namespace

void Editor::edit() {
    console_.set_pointer_on(true);
    for (;;) {
        draw();
        const Input input = next_input();
        if (const PointerEvent* event = std::get_if<PointerEvent>(&input)) {
            point(*event);
            continue;
        }
        // A key ends a drag under way: what it drew is one step before the key's own.
        finish_stroke();
        handle(std::get<Key>(input));
    }
}

Key Editor::next_key() {
    for (;;) {
        const Input input = next_input();
        if (const Key* key = std::get_if<Key>(&input)) return *key;
    }
}

Editor::Input Editor::next_input() {
    for (;;) {
        if (const std::optional<KeyEvent> key = console_.read_key_press()) return *key;
        if (const std::optional<PointerEvent> event = console_.read_pointer_event()) return *event;
        // Nothing typed: the screen is brought up to date first, then the work kept for recovery
        // (at most twice a second), and the wait ends when the next write falls due.
        console_.present();
        const RecoveryPacer::Clock::time_point now = pacer_time(console_.clock());
        if (pacer_.due(now)) keep_for_recovery();
        if (const auto due = pacer_.deadline()) {
            console_.wait_for_input_until(std::chrono::duration_cast<Nanoseconds>(due->time_since_epoch()));
        } else {
            console_.wait_for_input();
        }
        console_.poll();
    }
}

void Editor::keep_for_recovery() {
    if (!session_ || !recovery_ || !recovery_->enabled() || !pacer_.pending()) return;
    // A write that fails is tried again an interval later, not at once: the wait would not block.
    if (editing().dirty()) (void)recovery_->write(editing().set());
    pacer_.written(pacer_time(console_.clock()));
}

void Editor::changed() {
    if (recovery_ && recovery_->enabled() && editing().dirty()) pacer_.changed(pacer_time(console_.clock()));
}

void Editor::handle(Key key) {
    message_.clear();
    if (handle_floating(key)) return;
    if (const std::optional<int> digit = alt_digit(key)) {
        alt_code_ = alt_code_ * 10 + *digit;
        if (++alt_digits_ == 3) finish_alt_code();
        return;
    }
    // Fewer than three digits end with the next key, which then does what it does.
    if (alt_digits_ > 0) finish_alt_code();
    if (const std::optional<int> slot = favourite_slot(key)) {
        editing().type(favourites_.character(*slot));
        changed();
        return;
    }
    if (const std::optional<int> row = favourite_row(key)) {
        favourites_.choose_row(*row);
        return;
    }
    if (const std::optional<Command> command = command_for(key)) {
        if (!block_command(*command)) {
            // Any other key ends the marking.
            mark_anchor_.reset();
            run_command(*command);
        }
        changed();
        return;
    }
    mark_anchor_.reset();
    if (is_typed_character(key)) {
        editing().type(key.char_code);
        changed();
        return;
    }
    console_.play_music("o0t180c");  // a key the editor does not take
}

void Editor::finish_alt_code() {
    const auto code = static_cast<std::uint8_t>(alt_code_ & 0xFF);
    alt_code_ = 0;
    alt_digits_ = 0;
    editing().type(code);
    changed();
}

void Editor::move_by(int rows, int columns) {
    const Position at = editing().cursor();
    editing().move_cursor_to({at.row + rows, at.column + columns});
}

void Editor::run_command(Command command) {
    EditSession& s = editing();
    const Position at = s.cursor();
    switch (command) {
    case Command::up: move_by(-1, 0); break;
    case Command::down: move_by(1, 0); break;
    case Command::left: move_by(0, -1); break;
    case Command::right: move_by(0, 1); break;
    case Command::row_start: s.move_cursor_to({at.row, 0}); break;
    case Command::row_end: s.move_cursor_to({at.row, s.columns() - 1}); break;
    case Command::top_left: s.move_cursor_to({0, 0}); break;
    case Command::bottom_right: s.move_cursor_to({screen_rows - 1, s.columns() - 1}); break;
    case Command::next_screen:
        // PgDn on the last screen adds a blank one, up to the set's limit.
        if (!s.next_screen()) {
            const Outcome added = s.set_screen_count(s.screen_count() + 1);
            if (!added.ok()) {
                message_ = added.why();
                break;
            }
            (void)s.next_screen();
        }
        break;
    case Command::previous_screen: (void)s.previous_screen(); break;
    case Command::new_line: s.enter(); break;
    case Command::backspace: s.backspace(); break;
    case Command::delete_character: s.delete_character(); break;
    case Command::toggle_insert: s.toggle_typing_mode(); break;
    case Command::next_foreground: s.next_foreground(); break;
    case Command::previous_foreground: s.previous_foreground(); break;
    case Command::next_background: s.next_background(); break;
    case Command::previous_background: s.previous_background(); break;
    case Command::toggle_blink: s.toggle_blink(); break;
    case Command::pick_up_colours: s.pick_up_colours(); break;
    case Command::help: show_help(); break;
    case Command::character_picker:
        if (const std::optional<std::uint8_t> code = pick_character()) s.type(*code);
        break;
    case Command::settings: show_settings(); break;
    case Command::toggle_status_line: status_shown_ = !status_shown_; break;
    case Command::toggle_onion_skin: onion_skin_ = !onion_skin_; break;
    case Command::play: play_in_player(); break;
    case Command::copy_to_next:
    case Command::swap_with_next:
    case Command::clear_screen:
    case Command::delete_screen: page_operation(command); break;
    case Command::leave: leave(); break;
    case Command::import_art: import_art_file(); break;
    case Command::export_art: export_art_file(); break;
    case Command::preview: preview_in_player(); break;
    case Command::save:
        if (save()) message_ = "Saved " + s.identity().name;
        break;
    case Command::undo:
        if (!s.undo()) message_ = "Nothing to undo";
        break;
    case Command::redo:
        if (!s.redo()) message_ = "Nothing to redo";
        break;
    default: break;  // the block commands (blocks.cpp)
    }
}

void Editor::page_operation(Command command) {
    EditSession& s = editing();
    Outcome outcome = Outcome::done();
    switch (command) {
    case Command::copy_to_next: outcome = s.copy_to_next(); break;
    case Command::swap_with_next: outcome = s.swap_with_next(); break;
    case Command::clear_screen: outcome = s.clear_screen(); break;
    case Command::delete_screen: outcome = s.delete_screen(); break;
    default: return;
    }
    if (!outcome.ok()) message_ = outcome.why();
}

}  // namespace flipreel::editor
