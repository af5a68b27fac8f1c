#pragma once
// The program: one object whose members are the program-wide variables and whose member functions
// are the routines, split over frame/, menu/, screenset/ and player/. It reaches the machine only
// through the console's operations.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "console/console.hpp"
#include "console/scan_codes.hpp"
#include "frame/failure_points.hpp"
#include "player/frame_delay.hpp"

namespace flipreel {

// The program's variables, grouped by the subsystem that uses them. The routines use them as their
// own; tests and tools see them read-only (Program::state).
struct ProgramState {
    // ---- Program-wide variables
    int background_color = 0;
    std::string enter_glyph;
    std::string error_tone_music;
    int visual_page = 0;
    int video_segment = 0;
    int screen_width = 40;
    int work_page = 1;
    std::string name_characters;
    int text_color = 0;
    // title_color, drive_count and name_length are single-precision reals, as the program has always
    // kept them: small whole numbers, rounded where they are used as such (title_colour_number).
    float title_color = 0;
    std::string drive_letters;
    std::string editor_choices;
    std::string last_key;
    std::string set_name;
    std::array<char, 8> screen_slots{'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X'};
    std::string file_stem;
    int last_page = -1;
    int page_offset = 0;
    int help_page = 0;

    // ---- Variables of one subsystem each, used by the routines of one file only
    // frame/startup.cpp: the parameter area as start-up read it.
    struct StartUp {
        float drive_count = 0;
        int display_kind = 0;
        int forty_column_only = 0;
        int start_mode = 0;
    } start_up;
    // screenset/name_entry.cpp: the name field being typed.
    struct NameEntry {
        float name_length = 0;
        int name_limit = 8;
        std::string first_character;
    } name_entry;
    // screenset/loading.cpp
    struct Loading {
        std::string screen_file_name;
    } loading;
    // player/playback.cpp
    struct Playback {
        int frame_delay = start_frame_delay;
        char animation_mode = 'A';
    } playback;
};

class Program : private ProgramState {
public:
    explicit Program(Console& console) : console_(console) {}

    // The program entry: start-up, then a transfer to the main menu or the entry screen.
    void start();
    // The entry as a routine for Console::run.
    Routine entry() { return to(&Program::start, "start"); }

    // ---- frame/: start-up and display set-up
    void apply_display_adjustment();
    // Keyboard routines of the program.
    void flush_keyboard();
    void wait_key();
    void error_tone() { console_.play_music(error_tone_music, point("error_tone_music")); }

    // ---- menu/: main menu, editor launch and exit
    void show_main_menu();
    void show_menu_prompt();
    void check_program_diskette();
    void diskette_not_found();
    void launch_editor();
    void exit_program();

    // ---- screenset/: name entry, discovery, loading
    void show_entry_screen();
    void reopen_name_field();
    void discover_screen_set();
    void scan_listing();
    void record_slot(char digit);
    void load_screen_set();
    void load_screen();

    // ---- player/: playback, quit paths, help overlay, player keys
    void play_animation();
    void speed_up();
    void slow_down();
    void step_forward();
    void step_backward();
    void toggle_mode();
    void confirm_quit();
    void return_to_menu();
    void quit_from_help();
    void quit_from_entry();
    void show_help();
    void enable_keys();
    void disable_keys();

    // A routine of this program, for trap bindings and transfers.
    Routine to(void (Program::*member)(), const char* name) {
        return Routine{name, [this, member] { (this->*member)(); }};
    }

    [[nodiscard]] int title_colour_number() const { return static_cast<int>(std::lround(title_color)); }
    Console& console() { return console_; }

    // The variables, read-only.
    [[nodiscard]] const ProgramState& state() const { return *this; }
    // The program goes on with these variables: for a test or a tool that starts it past its
    // start-up and menus (with what they would have set), or that marks a variable to see when the
    // program sets it.
    void resume_with(const ProgramState& state) { static_cast<ProgramState&>(*this) = state; }

private:
    // Helpers of the routines, not routines themselves.
    void choice_four();
    void field_editor();
    void discovery_second_attempt();
    void screen_set_not_found();
    void finish_discovery();
    void delay();
    void step_wait();
    void quit_from_entry_to_menu();
    void exit_after_leaving();
    void diskette_not_found_after_leaving();

    Console& console_;
};

}  // namespace flipreel
