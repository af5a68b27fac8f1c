// Leaving the program from the main menu: to the editor, or back to the system. Both first prove
// that the program diskette is there by listing the editor's file; the package's own editor, when
// installed, stands in for a diskette without one.

#include "frame/program.hpp"

namespace flipreel {

void Program::check_program_diskette() {
    auto frame = console_.enter_routine(point("check_program_diskette"));
    // The listing here and the launch after it read the drive once.
    console_.begin_drive_pass();
    console_.select_pages(visual_page + 1, visual_page, point("check_program_diskette_pages"));
    console_.clear_page();
    console_.set_error_handler();
    try {
        console_.list_files("KINEDIT.EXE", point("check_program_diskette_listing"));
    } catch (const TrappedError&) {
        // Without the file on the drive, the package's own editor, when installed, is the program
        // diskette. Otherwise the same for every error: abandon the check and show the message.
        if (!console_.program_installed("KINEDIT.EXE"))
            console_.leave_routine_to(to(&Program::diskette_not_found_after_leaving, "diskette_not_found"));
        console_.resume_at();
    }
    console_.clear_error_handler();
}

void Program::diskette_not_found_after_leaving() {
    console_.resume_at();
    diskette_not_found();
}

void Program::diskette_not_found() {
    auto frame = console_.enter_routine(point("diskette_not_found"));
    console_.end_drive_pass();
    console_.clear_error_handler();
    console_.select_pages(visual_page, visual_page, point("diskette_not_found_pages"));
    console_.set_colors(text_color, {}, {}, point("diskette_not_found_colours_1"));
    console_.locate(23, 3, 0, {}, {}, point("diskette_not_found_locate"));
    console_.print_text("PROGRAM DISKETTE NOT FOUND (press Esc)");
    flush_keyboard();
    do {
        console_.poll();
        error_tone();
        console_.poll();
        wait_key();
    } while (last_key != "\x1B");
    console_.set_colors(title_colour_number(), {}, {}, point("diskette_not_found_colours_2"));
    Console::go_to(to(&Program::show_menu_prompt, "show_menu_prompt"));
}

void Program::launch_editor() {
    auto frame = console_.enter_routine(point("launch_editor"));
    console_.disable_key_trap(key_trap::function(9), point("launch_editor_trap_off"));
    console_.set_colors(text_color + 16, {}, {}, point("launch_editor_colours"));
    console_.print_text(last_key);
    console_.locate({}, {}, 0, {}, {}, point("launch_editor_locate"));
    check_program_diskette();
    console_.write_memory_byte(0, 0x4F6, last_key[0] - '0');
    console_.run_program("KINEDIT", point("launch_editor_launch"));
}

void Program::exit_program() {
    auto frame = console_.enter_routine(point("exit_program"));
    console_.leave_routine_to(to(&Program::exit_after_leaving, "exit_program"));
}

void Program::exit_after_leaving() {
    auto frame = console_.enter_routine(point("exit_after_leaving"));
    check_program_diskette();
    console_.set_width(80, point("exit_after_leaving_width"));
    console_.set_colors(7, 0, 0, point("exit_after_leaving_colours"));
    console_.clear_page();
    console_.end_program();
}

}  // namespace flipreel
