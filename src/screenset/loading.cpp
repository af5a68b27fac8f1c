// Loading: the display takes the set's width, the help page is shown once, and every screen file
// of the set goes straight into a page of its own, from page 0 on.

#include "frame/program.hpp"
#include "screenset/memory_image.hpp"

namespace flipreel {

namespace {

// An 80-column display has four pages; further screens of such a set are not loaded.
int pages_for_width(int width) { return width == 80 ? 4 : 8; }

}  // namespace

void Program::load_screen_set() {
    auto frame = console_.enter_routine(point("load_screen_set"));
    console_.set_width(screen_width, point("load_screen_set_width"));
    apply_display_adjustment();
    console_.set_colors(text_color, 0, 0, point("load_screen_set_colours"));
    console_.select_pages(0, visual_page, point("load_screen_set_pages_1"));
    console_.clear_page();
    console_.select_pages(0, 0, point("load_screen_set_pages_2"));
    visual_page = 0;
    console_.set_key_trap(key_trap::function(9), to(&Program::quit_from_help, "quit_from_help"),
                          point("load_screen_set_bind"));
    show_help();
    console_.locate(25, 1, 0, {}, {}, point("load_screen_set_locate"));
    console_.print_text("Loading screens ...");
    last_page = -1;

    for (std::size_t slot = 0; slot < screen_slots.size(); ++slot) {
        if (screen_slots[slot] != 'X' && last_page + 1 < pages_for_width(screen_width)) {
            loading.screen_file_name = file_stem + screen_slots[slot];
            last_page += 1;
            load_screen();
        }
        console_.poll();
    }
    console_.end_drive_pass();
    Console::go_to(to(&Program::play_animation, "play_animation"));
}

void Program::load_screen() {
    auto frame = console_.enter_routine(point("load_screen"));
    page_offset = last_page * 2048 * screen_width / 40;
    load_memory_image(console_, loading.screen_file_name, video_segment, page_offset, point("load_screen_load"));
    console_.select_pages(last_page, 0, point("load_screen_pages"));
    console_.locate(25, 1, 0, {}, {}, point("load_screen_locate_1"));
    console_.print_text(std::string(39, ' '));
    if (last_page == 0) {
        console_.locate(25, 1, 0, {}, {}, point("load_screen_locate_2"));
        console_.print_text("Loading screens ...");
    }
}

}  // namespace flipreel
