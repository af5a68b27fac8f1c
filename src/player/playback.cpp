// The playback loop: the pages of a set are shown in turn, either after a counted delay (auto
// method, "A") or one at a time under the arrow keys (step method, "S"). All input comes through
// the five player key traps; the handlers below change the speed, the page or the method.

#include "frame/program.hpp"

namespace flipreel {

namespace {

// The highest page that may be shown. Without any loaded screen only the empty page 0 is played,
// so that no key ever selects a page that does not exist.
int highest_page(int last_page) { return last_page < 0 ? 0 : last_page; }

}  // namespace

void Program::play_animation() {
    auto frame = console_.enter_routine(point("play_animation"));
    console_.select_pages(0, 0, point("play_animation_pages_1"));
    // Wipe the loading notice off row 25 of page 0.
    console_.locate(25, 1, 0, {}, {}, point("play_animation_locate_1"));
    console_.print_text(std::string(20, ' '));
    enable_keys();
    console_.set_key_trap(key_trap::function(1), to(&Program::show_help, "show_help"), point("play_animation_bind_1"));
    console_.set_key_trap(key_trap::function(2), to(&Program::toggle_mode, "toggle_mode"),
                          point("play_animation_bind_2"));
    console_.set_key_trap(key_trap::function(9), to(&Program::confirm_quit, "confirm_quit"),
                          point("play_animation_bind_3"));
    console_.set_key_trap(key_trap::up, to(&Program::speed_up, "speed_up"), point("play_animation_bind_4"));
    console_.set_key_trap(key_trap::down, to(&Program::slow_down, "slow_down"), point("play_animation_bind_5"));
    console_.beep();
    console_.locate({}, {}, 0, {}, {}, point("play_animation_locate_2"));
    playback.frame_delay = start_frame_delay;
    playback.animation_mode = 'A';
    visual_page = 0;

    for (;;) {
        console_.poll();
        visual_page += 1;
        if (visual_page > highest_page(last_page)) visual_page = 0;
        console_.select_pages(visual_page, visual_page, point("play_animation_pages_2"));
        console_.poll();
        delay();
        if (playback.animation_mode == 'S') step_wait();
    }
}

// playback.frame_delay iterations of two polling points each. The limit is taken once: a speed change made
// by a handler during the delay applies from the next page on.
void Program::delay() {
    const int limit = playback.frame_delay;
    for (int counter = 1; counter <= limit; ++counter) {
        console_.poll();
        console_.poll();
        console_.pace_iteration(limit - counter + 1);
    }
}

// The page stands until Fn-F2 brings the auto method back; the arrow keys step it meanwhile.
void Program::step_wait() {
    while (playback.animation_mode == 'S') {
        console_.poll();
        // Untrapped keys wait in the keyboard buffer for the next question; only a trapped key can
        // change anything here, so sleep until one waits for dispatch.
        if (playback.animation_mode == 'S') console_.wait_for_trap();
    }
}

void Program::speed_up() {
    auto frame = console_.enter_routine(point("speed_up"));
    playback.frame_delay = playback.frame_delay / 2;
    if (playback.frame_delay < fastest_frame_delay) {
        console_.beep();
        playback.frame_delay = fastest_frame_delay;
    }
}

void Program::slow_down() {
    auto frame = console_.enter_routine(point("slow_down"));
    playback.frame_delay = playback.frame_delay * 2;
    if (playback.frame_delay > slowest_frame_delay) {
        console_.beep();
        playback.frame_delay = slowest_frame_delay;
    }
}

void Program::step_forward() {
    auto frame = console_.enter_routine(point("step_forward"));
    visual_page += 1;
    if (visual_page > highest_page(last_page)) visual_page = 0;
    console_.select_pages(visual_page, visual_page, point("step_forward_pages"));
}

void Program::step_backward() {
    auto frame = console_.enter_routine(point("step_backward"));
    visual_page -= 1;
    if (visual_page < 0) visual_page = highest_page(last_page);
    console_.select_pages(visual_page, visual_page, point("step_backward_pages"));
}

void Program::toggle_mode() {
    auto frame = console_.enter_routine(point("toggle_mode"));
    console_.beep();
    if (playback.animation_mode == 'A') {
        console_.poll();
        playback.animation_mode = 'S';
        console_.set_key_trap(key_trap::up, to(&Program::step_forward, "step_forward"), point("toggle_mode_bind_1"));
        console_.set_key_trap(key_trap::down, to(&Program::step_backward, "step_backward"),
                              point("toggle_mode_bind_2"));
    } else {
        playback.animation_mode = 'A';
        console_.set_key_trap(key_trap::up, to(&Program::speed_up, "speed_up"), point("toggle_mode_bind_3"));
        console_.set_key_trap(key_trap::down, to(&Program::slow_down, "slow_down"), point("toggle_mode_bind_4"));
    }
}

}  // namespace flipreel
