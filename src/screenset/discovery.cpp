// Screen-set discovery: list the set's files onto a page that is not on view and read the screen
// numbers back from the columns where the listing puts them.

#include "frame/program.hpp"

namespace flipreel {

// Any TrappedError from the .S4? listing leads to the .S8? listing, and one from that leads to
// screen_set_not_found. When the first listing succeeds, the .S8? files are not looked for, so a
// set with files of both widths is taken as a 40-column set.
void Program::discover_screen_set() {
    auto frame = console_.enter_routine(point("discover_screen_set"));
    // The listings here and the loading after them read each drive once.
    console_.begin_drive_pass();
    console_.select_pages(visual_page + 1, visual_page, point("discover_screen_set_pages"));
    // The page must be blank before the listing, because scan_listing takes any '.' in its range
    // of rows and columns for a file name.
    console_.clear_page();
    console_.poll();
    console_.set_error_handler();
    try {
        console_.list_files(set_name + ".S4?", point("discover_screen_set_listing"));
    } catch (const TrappedError&) {
        discovery_second_attempt();
        return;
    }
    console_.clear_error_handler();
    screen_width = 40;
    finish_discovery();
}

void Program::discovery_second_attempt() {
    console_.resume_at();
    console_.poll();
    console_.set_error_handler();
    console_.clear_page();
    try {
        console_.list_files(set_name + ".S8?", point("discovery_second_attempt_listing"));
    } catch (const TrappedError&) {
        console_.resume_at();
        screen_set_not_found();
        return;
    }
    console_.clear_error_handler();
    // The width has to be set before finish_discovery, which derives the file extension from it.
    screen_width = 80;
    finish_discovery();
}

void Program::finish_discovery() {
    console_.poll();
    scan_listing();
    // The stem lacks the last digit of the extension, which load_screen_set adds: "DEMO" at width
    // 40 gives "DEMO.S4", and slot '3' gives "DEMO.S43".
    file_stem = set_name + (screen_width == 40 ? ".S4" : ".S8");
    Console::go_to(to(&Program::load_screen_set, "load_screen_set"));
}

void Program::scan_listing() {
    auto frame = console_.enter_routine(point("scan_listing"));
    // 'X' marks a screen number without a file, and load_screen_set skips such slots.
    screen_slots.fill('X');
    for (int row = 1; row <= 5; ++row) {
        for (int column = 9; column <= 35; ++column) {
            console_.poll();
            // In ".S43" the digit stands three columns after the period, so a period in column 9
            // has its digit in column 12.
            if (console_.read_screen_char(row, column, point("scan_listing_read_char_1")) == '.') {
                record_slot(
                    static_cast<char>(console_.read_screen_char(row, column + 3, point("scan_listing_read_char_2"))));
            }
        }
    }
}

void Program::record_slot(char digit) {
    auto frame = console_.enter_routine(point("record_slot"));
    // The digit picks its own slot ('3' goes to index 2), so screens load in number order whatever
    // the order of the listing. Other characters are ignored.
    if (digit >= '1' && digit <= '8') screen_slots[static_cast<std::size_t>(digit - '1')] = digit;
    console_.poll();
}

void Program::screen_set_not_found() {
    console_.poll();
    // The pass begun in discover_screen_set ends here because this path does not reach
    // load_screen_set, which ends it after loading.
    console_.end_drive_pass();
    console_.clear_error_handler();
    console_.select_pages(visual_page, visual_page, point("screen_set_not_found_pages"));
    console_.set_colors(text_color, {}, {}, point("screen_set_not_found_colours_1"));
    console_.locate(23, 2, 0, {}, {}, point("screen_set_not_found_locate"));
    console_.print_text("    SCREEN SET NOT FOUND (press Esc) ");
    flush_keyboard();
    do {
        console_.poll();
        error_tone();
        wait_key();
    } while (last_key != "\x1B");
    console_.set_colors(title_colour_number(), {}, {}, point("screen_set_not_found_colours_2"));
    Console::go_to(to(&Program::reopen_name_field, "reopen_name_field"));
}

}  // namespace flipreel
