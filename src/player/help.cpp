// The help overlay: the help is drawn on the page after the one on view, whose bytes are saved
// first and written back once the user has pressed Enter, so the screens of the set are untouched.

#include <array>
#include <string>

#include "frame/program.hpp"
#include "frame/title_box.hpp"

namespace flipreel {

namespace {

struct HelpItem {
    int row;
    int column;  // at 40 columns; 20 further right at 80 columns
    std::string text;
};

const std::array<std::string, 6> help_box = title_box("         Flipreel          ", "        Help Screen        ");

// clang-format off
// Drawn in title_color, each followed by a line end.
const HelpItem help_frame_and_keys[] = {
    {1,  1, "      " + help_box[0]},
    {2,  1, "      " + help_box[1]},
    {3,  1, "      " + help_box[2]},
    {4,  1, "      " + help_box[3]},
    {5,  1, "      " + help_box[4]},
    {6,  1, "      " + help_box[5]},
    {10, 1, "Fn-F1"},
    {12, 1, "Fn-F2"},
    {14, 1, "Fn-F9"},
    {16, 1, "  \x18"},
    {19, 1, "  \x19"},
};
// Drawn in text_color, without a line end.
const HelpItem help_descriptions[] = {
    {10, 9, "Displays this help screen"},
    {12, 9, "Switch to auto or step method"},
    {14, 9, "Quit and return to Main Menu"},
    {16, 9, "Speeds auto method animation"},
    {17, 9, "Goes forward in step method"},
    {19, 9, "Slows auto method animation"},
    {20, 9, "Goes backward in step method"},
};
// clang-format on

constexpr char enter_key = 13;

}  // namespace

void Program::show_help() {
    auto frame = console_.enter_routine(point("show_help"));
    console_.beep();
    disable_keys();
    const int saved_row = console_.cursor_row();
    const int saved_column = console_.cursor_column();
    help_page = visual_page + 1;
    if (screen_width == 40 && help_page == 8) help_page = 0;
    if (screen_width == 80 && help_page == 4) help_page = 0;
    page_offset = help_page * 2048 * screen_width / 40;

    // Save the page before anything is drawn on it, while it is still out of view.
    const int page_bytes = screen_width * 50;
    std::array<std::uint8_t, 4000> page_save_buffer{};
    for (int i = 0; i < page_bytes; ++i) {
        page_save_buffer[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(console_.read_memory_byte(video_segment, page_offset + i));
    }

    console_.select_pages(help_page, visual_page, point("show_help_pages_1"));
    const int help_column = screen_width == 40 ? 1 : 21;
    const int shift = help_column - 1;
    console_.set_colors(title_colour_number(), background_color, {}, point("show_help_colours_1"));
    console_.clear_page();
    for (const HelpItem& item : help_frame_and_keys) {
        console_.locate(item.row, item.column + shift, {}, {}, {}, point("show_help_locate_1"));
        console_.print_text(item.text, true);
    }
    // A line end on row 25 would scroll the page.
    console_.locate(25, help_column, {}, {}, {}, point("show_help_locate_2"));
    console_.print_text("           Press " + enter_glyph + " to continue");
    console_.set_colors(text_color, {}, {}, point("show_help_colours_2"));
    for (const HelpItem& item : help_descriptions) {
        console_.locate(item.row, item.column + shift, {}, {}, {}, point("show_help_locate_3"));
        console_.print_text(item.text);
    }
    console_.locate({}, {}, 0, {}, {}, point("show_help_locate_4"));
    console_.select_pages(help_page, help_page, point("show_help_pages_2"));

    console_.enable_key_trap(key_trap::function(9), point("show_help_trap_on"));
    console_.set_key_trap(key_trap::function(9), to(&Program::quit_from_help, "quit_from_help"),
                          point("show_help_bind_1"));
    console_.set_colors({}, {}, background_color, point("show_help_colours_3"));
    flush_keyboard();
    for (;;) {
        console_.poll();
        wait_key();
        if (last_key.size() == 1 && last_key[0] == enter_key) break;
        error_tone();
    }

    // Restore after the animation page is back on view, so the rewrite is never seen.
    console_.select_pages(visual_page, visual_page, point("show_help_pages_3"));
    console_.set_colors(text_color, 0, 0, point("show_help_colours_4"));
    for (int i = 0; i < page_bytes; ++i) {
        console_.write_memory_byte(video_segment, page_offset + i, page_save_buffer[static_cast<std::size_t>(i)]);
    }
    console_.locate(saved_row, saved_column, {}, {}, {}, point("show_help_locate_5"));
    enable_keys();
    console_.set_key_trap(key_trap::function(9), to(&Program::confirm_quit, "confirm_quit"), point("show_help_bind_2"));
    console_.beep();
}

}  // namespace flipreel
