// The ways out of the player and the name entry back to the main menu: the quit question during
// playback and loading, and the handlers that leave at once from the help page and the name field.

#include "frame/program.hpp"

namespace flipreel {

namespace {

// The menu is drawn on a page that is not on view.
int page_other_than(int page) { return page == 1 ? 2 : 1; }

}  // namespace

void Program::confirm_quit() {
    auto frame = console_.enter_routine(point("confirm_quit"));
    disable_keys();
    console_.select_pages(visual_page, visual_page, point("confirm_quit_pages"));
    if (screen_width == 80) {
        console_.locate(25, 31, 0, {}, {}, point("confirm_quit_locate_1"));
    } else {
        console_.locate(25, 11, 0, {}, {}, point("confirm_quit_locate_2"));
    }
    console_.set_colors(text_color, {}, {}, point("confirm_quit_colours"));
    console_.print_text("Are you sure (Y/N)?");
    console_.beep();
    // Keys typed during the animation must not answer the question.
    flush_keyboard();

    for (;;) {
        console_.poll();
        wait_key();
        if (last_key == "Y" || last_key == "y")
            console_.leave_routine_to(to(&Program::return_to_menu, "return_to_menu"));
        if (last_key == "N" || last_key == "n") break;
        error_tone();
    }

    console_.poll();
    if (screen_width == 80) {
        console_.locate(25, 27, 0, {}, {}, point("confirm_quit_locate_3"));
    } else {
        console_.locate(25, 7, 0, {}, {}, point("confirm_quit_locate_4"));
    }
    console_.print_text(std::string(26, ' '));
    enable_keys();
    console_.beep();
}

void Program::return_to_menu() {
    auto frame = console_.enter_routine(point("return_to_menu"));
    work_page = page_other_than(visual_page);
    screen_width = 40;
    console_.set_width(40, point("return_to_menu_width"));
    apply_display_adjustment();
    Console::go_to(to(&Program::show_main_menu, "show_main_menu"));
}

void Program::quit_from_help() {
    auto frame = console_.enter_routine(point("quit_from_help"));
    // The help page is the one on view; the menu must be drawn elsewhere.
    visual_page = help_page;
    console_.poll();
    console_.disable_key_trap(key_trap::function(9), point("quit_from_help_trap_off"));
    console_.leave_routine_to(to(&Program::return_to_menu, "return_to_menu"));
}

void Program::quit_from_entry() {
    auto frame = console_.enter_routine(point("quit_from_entry"));
    console_.disable_key_trap(key_trap::function(9), point("quit_from_entry_trap_off"));
    console_.leave_routine_to(to(&Program::quit_from_entry_to_menu, "quit_from_entry_to_menu"));
}

// The entry screen is always at 40 columns, so the width stays as it is.
void Program::quit_from_entry_to_menu() {
    auto frame = console_.enter_routine(point("quit_from_entry_to_menu"));
    work_page = page_other_than(visual_page);
    Console::go_to(to(&Program::show_main_menu, "show_main_menu"));
}

}  // namespace flipreel
