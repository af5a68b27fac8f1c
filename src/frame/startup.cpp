// Start-up and display set-up: the first values of the program-wide variables, the forced 40-column
// colour text display, the harmless Ctrl-Break, and the picture position from the parameter area.

#include "console/memory.hpp"
#include "frame/program.hpp"

namespace flipreel {

namespace {

// A firmware address (below 64 KiB) as an offset in segment 0.
constexpr int low_memory_offset(std::uint32_t address) { return static_cast<int>(address); }

// Byte index of the parameter area.
int parameter_byte(const Console& console, int index) {
    return console.read_memory_byte(0, low_memory_offset(parameter_area_address) + index);
}

}  // namespace

void Program::start() {
    auto frame = console_.enter_routine(point("start"));
    background_color = 1;
    enter_glyph = "\x11\xC4\xD9";
    error_tone_music = "o0t180c";
    visual_page = 0;
    video_segment = 0xB800;
    screen_width = 40;
    work_page = 1;
    name_characters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    text_color = 15;
    title_color = 14;

    // Initial display bits 4-5 of the equipment byte := 01 (40x25 colour); the other bits stay.
    const int equipment = console_.read_memory_byte(0, low_memory_offset(equipment_word_address));
    console_.write_memory_byte(0, low_memory_offset(equipment_word_address), (equipment & 0xCF) | 0x10);

    console_.set_screen_mode(1, 0, 0, 0, point("start_mode_1"));
    console_.set_screen_mode(0, 1, {}, {}, point("start_mode_2"));
    console_.locate({}, {}, 0, 6, 7, point("start_locate"));
    console_.set_width(screen_width, point("start_width"));

    // Interrupt 0x1B := F000:FF53, a bare interrupt return in the firmware.
    console_.write_memory_byte(0, 0x6C, 0x53);
    console_.write_memory_byte(0, 0x6D, 0xFF);
    console_.write_memory_byte(0, 0x6E, 0x00);
    console_.write_memory_byte(0, 0x6F, 0xF0);

    apply_display_adjustment();

    drive_letters = start_up.drive_count == 1 ? "Aa" : "AaBb";
    if (start_up.display_kind == 2) {
        title_color = static_cast<float>(text_color);
        text_color = 7;
    }
    editor_choices = start_up.forty_column_only == 1 ? "12" : "123";

    if (start_up.start_mode == 1) Console::go_to(to(&Program::show_entry_screen, "show_entry_screen"));
    Console::go_to(to(&Program::show_main_menu, "show_main_menu"));
}

void Program::apply_display_adjustment() {
    auto frame = console_.enter_routine(point("apply_display_adjustment"));
    const int horizontal_position_40 = parameter_byte(console_, 0);
    start_up.drive_count = static_cast<float>(parameter_byte(console_, 1));
    const int vertical_position = parameter_byte(console_, 2);
    start_up.display_kind = parameter_byte(console_, 3);
    start_up.forty_column_only = parameter_byte(console_, 4);
    const int horizontal_position_80 = parameter_byte(console_, 5);
    start_up.start_mode = parameter_byte(console_, 6);

    console_.set_screen_mode(0, 1, {}, {}, point("apply_display_adjustment_mode"));
    console_.write_port(0x3D4, 2);
    console_.write_port(0x3D5, screen_width == 40 ? horizontal_position_40 : horizontal_position_80);
    console_.write_port(0x3D4, 7);
    console_.write_port(0x3D5, vertical_position);
}

void Program::flush_keyboard() {
    auto frame = console_.enter_routine(point("flush_keyboard"));
    console_.write_memory_byte(0, low_memory_offset(keyboard_head_address),
                               console_.read_memory_byte(0, low_memory_offset(keyboard_tail_address)));
}

void Program::wait_key() {
    auto frame = console_.enter_routine(point("wait_key"));
    for (;;) {
        last_key = console_.read_key();
        if (!last_key.empty()) return;
        // Nothing typed: block until a key press arrives instead of spinning, then poll again.
        console_.wait_for_input();
        console_.poll();
    }
}

}  // namespace flipreel
