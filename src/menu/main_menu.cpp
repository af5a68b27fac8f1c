// The main menu: four choices and Fn-F9 to leave.

#include "frame/program.hpp"
#include "frame/title_box.hpp"

namespace flipreel {

namespace {

// clang-format off
struct MenuLine { int row; int column; const char* text; };
constexpr MenuLine menu_items[] = {
    {11, 7, " 1  Change existing screens"},
    {13, 7, " 2  Create 40-column screens"},
    {15, 7, " 3  Create 80-column screens"},
    {17, 7, " 4  Animate existing screens"},
};
// clang-format on

}  // namespace

// Draws on work_page while visual_page stays on view, so the menu is not seen being built;
// show_menu_prompt then brings the finished page up.
void Program::show_main_menu() {
    auto frame = console_.enter_routine(point("show_main_menu"));
    console_.select_pages(work_page, visual_page, point("show_main_menu_pages"));
    console_.set_colors(title_colour_number(), background_color, {}, point("show_main_menu_colours"));
    console_.clear_page();
    // The box has six lines, so it fills rows 3 to 8, above the first choice on row 11.
    int row = 3;
    for (const std::string& line : title_box("         Movistrip         ", "         Main Menu         ")) {
        console_.locate(row++, 7, {}, {}, {}, point("show_main_menu_locate_1"));
        console_.print_text(line);
    }
    for (const MenuLine& line : menu_items) {
        console_.locate(line.row, line.column, {}, {}, {}, point("show_main_menu_locate_2"));
        console_.print_text(line.text);
    }
    Console::go_to(to(&Program::show_menu_prompt, "show_menu_prompt"));
}

// Also entered from diskette_not_found with the menu still on the page. The prompt's blank between
// the brackets wipes the old choice, and the row 23 text is padded to 38 characters to cover the
// error message printed there.
void Program::show_menu_prompt() {
    auto frame = console_.enter_routine(point("show_menu_prompt"));
    console_.locate(20, 5, {}, {}, {}, point("show_menu_prompt_locate_1"));
    console_.print_text("Type the number of your choice [ ]");
    console_.locate(23, 3, {}, {}, {}, point("show_menu_prompt_locate_2"));
    console_.print_text("     Press Fn-F9 to exit program      ");
    // The prompt starts in column 5 and its blank is the 33rd character, so column 37 lies between
    // the brackets. choice_four echoes the key there without moving the cursor first.
    console_.locate(20, 37, 1, {}, {}, point("show_menu_prompt_locate_3"));
    console_.select_pages(work_page, work_page, point("show_menu_prompt_pages"));
    console_.set_colors({}, {}, background_color, point("show_menu_prompt_colours"));
    visual_page = work_page;
    console_.set_key_trap(key_trap::function(9), to(&Program::exit_program, "exit_program"),
                          point("show_menu_prompt_bind"));
    console_.enable_key_trap(key_trap::function(9), point("show_menu_prompt_trap_on"));
    // Drops keys typed before the prompt appeared, so that none is taken as a choice.
    flush_keyboard();
    console_.beep();
    for (;;) {
        console_.poll();
        wait_key();
        // The length test comes first because last_key may not hold exactly one character, as with
        // a two-character key.
        if (last_key.size() == 1 && editor_choices.find(last_key[0]) != std::string::npos) {
            Console::go_to(to(&Program::launch_editor, "launch_editor"));
        }
        if (last_key == "4") Console::go_to(to(&Program::choice_four, "choice_four"));
        error_tone();
    }
}

void Program::choice_four() {
    auto frame = console_.enter_routine(point("choice_four"));
    console_.set_colors(text_color + 16, {}, {}, point("choice_four_colours"));
    console_.print_text(last_key);
    console_.locate({}, {}, 0, {}, {}, point("choice_four_locate"));
    // Picks a page other than the one on view: 1 gives 2, while 0 or 2 gives 1.
    work_page = visual_page == 1 ? 2 : 1;
    Console::go_to(to(&Program::show_entry_screen, "show_entry_screen"));
}

}  // namespace flipreel
