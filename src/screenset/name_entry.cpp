// The entry screen: a ten-character field in which the user types a screen-set name, optionally
// behind a drive letter and a colon. The name is read back from the display on Enter.

#include "frame/program.hpp"
#include "frame/title_box.hpp"

namespace flipreel {

namespace {

constexpr int field_row = 17;
// field_editor reads the name back from column 15 + i with i starting at 1, so this column and
// that 15 must change together.
constexpr int field_column = 16;

}  // namespace

void Program::show_entry_screen() {
    auto frame = console_.enter_routine(point("show_entry_screen"));
    // The screen is drawn on work_page while the former page stays on view; reopen_name_field then
    // shows the finished page.
    console_.select_pages(work_page, visual_page, point("show_entry_screen_pages"));
    visual_page = work_page;
    console_.set_colors(title_colour_number(), background_color, {}, point("show_entry_screen_colours"));
    console_.clear_page();
    int row = 3;
    for (const std::string& line : title_box("         Movistrip         ", "         Flipreel          ")) {
        console_.locate(row++, 7, {}, {}, {}, point("show_entry_screen_locate_1"));
        console_.print_text(line);
    }
    console_.locate(12, 10, {}, {}, {}, point("show_entry_screen_locate_2"));
    console_.print_text("Enter the name of your");
    console_.locate(14, 9, {}, {}, {}, point("show_entry_screen_locate_3"));
    console_.print_text("screen set and press " + enter_glyph, true);
    Console::go_to(to(&Program::reopen_name_field, "reopen_name_field"));
}

// Reached from show_entry_screen and again from screen_set_not_found. It therefore rewrites row
// 23, where the error message stood, refills the field and starts the count from zero.
void Program::reopen_name_field() {
    auto frame = console_.enter_routine(point("reopen_name_field"));
    console_.locate(23, 3, {}, {}, {}, point("reopen_name_field_locate_1"));
    console_.print_text("  Press Fn-F9 to return to Main Menu ");
    console_.select_pages(work_page, work_page, point("reopen_name_field_pages"));
    console_.set_colors({}, {}, background_color, point("reopen_name_field_colours_1"));
    console_.enable_key_trap(key_trap::function(9), point("reopen_name_field_trap_on"));
    console_.set_key_trap(key_trap::function(9), to(&Program::quit_from_entry, "quit_from_entry"),
                          point("reopen_name_field_bind"));
    // Ten fillers make room for a drive letter, a colon and eight name characters.
    const std::string name_field(10, '\x16');
    console_.set_colors(text_color, {}, {}, point("reopen_name_field_colours_2"));
    console_.locate(field_row, field_column, {}, {}, {}, point("reopen_name_field_locate_2"));
    console_.print_text(name_field);
    console_.locate(field_row, field_column, 1, {}, {}, point("reopen_name_field_locate_3"));
    flush_keyboard();
    console_.beep();
    // The limit counts everything typed in the field. It is 8 for a bare name and becomes 10 once
    // a drive and colon are accepted.
    name_entry.name_limit = 8;
    name_entry.name_length = 0;
    field_editor();
}

void Program::field_editor() {
    // The typed text is kept on the display and not in a string; beside it there are just the
    // count and the first character, which the colon test needs.
    const auto echo = [this] {
        console_.print_text(last_key);
        name_entry.name_length += 1;
        if (name_entry.name_length == 1) name_entry.first_character = last_key;
    };
    for (;;) {
        console_.poll();
        wait_key();
        console_.poll();
        if (last_key == "\r") {
            // Enter on an empty field sounds the error tone and keeps the editor running, so
            // discovery does not start with an empty name.
            if (name_entry.name_length == 0) {
                error_tone();
                continue;
            }
            console_.disable_key_trap(key_trap::function(9), point("field_editor_trap_off"));
            set_name.clear();
            for (int i = 1; i <= static_cast<int>(name_entry.name_length); ++i) {
                set_name +=
                    static_cast<char>(console_.read_screen_char(field_row, 15 + i, point("field_editor_read_char")));
            }
            Console::go_to(to(&Program::discover_screen_set, "discover_screen_set"));
        }
        if (last_key == "\b") {
            if (name_entry.name_length == 0) {
                error_tone();
                continue;
            }
            // Printing the filler moves the cursor on by one, so it is stepped back before and
            // after, and the next character lands in the emptied place.
            console_.locate(console_.cursor_row(), console_.cursor_column() - 1, {}, {}, {},
                            point("field_editor_locate_1"));
            console_.print_text("\x16");
            console_.locate(console_.cursor_row(), console_.cursor_column() - 1, {}, {}, {},
                            point("field_editor_locate_2"));
            name_entry.name_length -= 1;
            // A colon is accepted in second place only, so a length of 1 means that no drive
            // prefix is left and the limit returns to 8.
            if (name_entry.name_length == 1) name_entry.name_limit = 8;
            continue;
        }
        if (last_key == ":") {
            // After "B" a colon is taken if B is among drive_letters, and the limit of 10 then
            // leaves eight characters for the name. A second colon fails the length test.
            if (name_entry.name_length == 1 && drive_letters.find(name_entry.first_character) != std::string::npos) {
                name_entry.name_limit = 10;
                echo();
            } else {
                error_tone();
            }
            continue;
        }
        // The size test comes first, so last_key[0] is looked at only for a key of exactly one
        // character.
        if (last_key.size() != 1 || name_characters.find(last_key[0]) == std::string::npos ||
            static_cast<int>(name_entry.name_length) == name_entry.name_limit) {
            error_tone();
            continue;
        }
        echo();
    }
}

}  // namespace flipreel
