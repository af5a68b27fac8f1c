#pragma once
// The program's failure points: every call of an operation that can fail has a name here, with the
// number the error report shows for it ("File not found in line 7045"). The numbers are fixed once
// and for all (the code of the file times 1000 plus a number of its own), so an edit of the code
// never changes what users see. A new call gets a new name with a number not used before; the
// number of a call that goes away is not given again. docs/architecture.md lists them; a test holds
// the two and the README's example together.

#include <array>
#include <string_view>

#include "console/errors.hpp"

namespace flipreel {

// clang-format off
inline constexpr auto program_failure_points = std::to_array<NamedFailurePoint>({
    // frame/startup.cpp
    {"start", 1009},
    {"start_mode_1", 1025},
    {"start_mode_2", 1026},
    {"start_locate", 1027},
    {"start_width", 1028},
    {"apply_display_adjustment", 1050},
    {"apply_display_adjustment_mode", 1059},
    {"flush_keyboard", 1067},
    {"wait_key", 1072},
    // menu/main_menu.cpp
    {"show_main_menu", 3023},
    {"show_main_menu_pages", 3024},
    {"show_main_menu_colours", 3025},
    {"show_main_menu_locate_1", 3029},
    {"show_main_menu_locate_2", 3033},
    {"show_menu_prompt", 3040},
    {"show_menu_prompt_locate_1", 3041},
    {"show_menu_prompt_locate_2", 3043},
    {"show_menu_prompt_locate_3", 3045},
    {"show_menu_prompt_pages", 3046},
    {"show_menu_prompt_colours", 3047},
    {"show_menu_prompt_bind", 3049},
    {"show_menu_prompt_trap_on", 3050},
    {"choice_four", 3065},
    {"choice_four_colours", 3066},
    {"choice_four_locate", 3068},
    // menu/editor_launch.cpp
    {"check_program_diskette", 4009},
    {"check_program_diskette_pages", 4012},
    {"check_program_diskette_listing", 4016},
    {"diskette_not_found", 4030},
    {"diskette_not_found_pages", 4033},
    {"diskette_not_found_colours_1", 4034},
    {"diskette_not_found_locate", 4035},
    {"diskette_not_found_colours_2", 4044},
    {"launch_editor", 4049},
    {"launch_editor_trap_off", 4050},
    {"launch_editor_colours", 4051},
    {"launch_editor_locate", 4053},
    {"launch_editor_launch", 4056},
    {"exit_program", 4060},
    {"exit_after_leaving", 4065},
    {"exit_after_leaving_width", 4067},
    {"exit_after_leaving_colours", 4068},
    // screenset/name_entry.cpp
    {"show_entry_screen", 5017},
    {"show_entry_screen_pages", 5018},
    {"show_entry_screen_colours", 5020},
    {"show_entry_screen_locate_1", 5024},
    {"show_entry_screen_locate_2", 5027},
    {"show_entry_screen_locate_3", 5029},
    {"reopen_name_field", 5035},
    {"reopen_name_field_locate_1", 5036},
    {"reopen_name_field_pages", 5038},
    {"reopen_name_field_colours_1", 5039},
    {"reopen_name_field_trap_on", 5040},
    {"reopen_name_field_bind", 5041},
    {"reopen_name_field_colours_2", 5043},
    {"reopen_name_field_locate_2", 5044},
    {"reopen_name_field_locate_3", 5046},
    {"field_editor_trap_off", 5069},
    {"field_editor_read_char", 5072},
    {"field_editor_locate_1", 5081},
    {"field_editor_locate_2", 5083},
    // screenset/discovery.cpp
    {"discover_screen_set", 6009},
    {"discover_screen_set_pages", 6012},
    {"discover_screen_set_listing", 6017},
    {"discovery_second_attempt_listing", 6033},
    {"scan_listing", 6052},
    {"scan_listing_read_char_1", 6057},
    {"scan_listing_read_char_2", 6058},
    {"record_slot", 6065},
    {"screen_set_not_found_pages", 6074},
    {"screen_set_not_found_colours_1", 6075},
    {"screen_set_not_found_locate", 6076},
    {"screen_set_not_found_colours_2", 6084},
    // screenset/loading.cpp
    {"load_screen_set", 7017},
    {"load_screen_set_width", 7018},
    {"load_screen_set_colours", 7020},
    {"load_screen_set_pages_1", 7021},
    {"load_screen_set_pages_2", 7023},
    {"load_screen_set_bind", 7025},
    {"load_screen_set_locate", 7027},
    {"load_screen", 7044},
    {"load_screen_load", 7045},
    {"load_screen_pages", 7047},
    {"load_screen_locate_1", 7048},
    {"load_screen_locate_2", 7051},
    // player/playback.cpp
    {"play_animation", 9022},
    {"play_animation_pages_1", 9023},
    {"play_animation_locate_1", 9025},
    {"play_animation_bind_1", 9028},
    {"play_animation_bind_2", 9029},
    {"play_animation_bind_3", 9030},
    {"play_animation_bind_4", 9031},
    {"play_animation_bind_5", 9032},
    {"play_animation_locate_2", 9034},
    {"play_animation_pages_2", 9043},
    {"speed_up", 9072},
    {"slow_down", 9081},
    {"step_forward", 9090},
    {"step_forward_pages", 9093},
    {"step_backward", 9097},
    {"step_backward_pages", 9100},
    {"toggle_mode", 9104},
    {"toggle_mode_bind_1", 9109},
    {"toggle_mode_bind_2", 9110},
    {"toggle_mode_bind_3", 9113},
    {"toggle_mode_bind_4", 9114},
    // player/quit.cpp
    {"confirm_quit", 10016},
    {"confirm_quit_pages", 10018},
    {"confirm_quit_locate_1", 10020},
    {"confirm_quit_locate_2", 10022},
    {"confirm_quit_colours", 10024},
    {"confirm_quit_locate_3", 10041},
    {"confirm_quit_locate_4", 10043},
    {"return_to_menu", 10051},
    {"return_to_menu_width", 10054},
    {"quit_from_help", 10060},
    {"quit_from_help_trap_off", 10064},
    {"quit_from_entry", 10069},
    {"quit_from_entry_trap_off", 10070},
    {"quit_from_entry_to_menu", 10076},
    // player/help.cpp
    {"show_help", 11053},
    {"show_help_pages_1", 11070},
    {"show_help_colours_1", 11073},
    {"show_help_locate_1", 11076},
    {"show_help_locate_2", 11080},
    {"show_help_colours_2", 11082},
    {"show_help_locate_3", 11084},
    {"show_help_locate_4", 11087},
    {"show_help_pages_2", 11088},
    {"show_help_trap_on", 11090},
    {"show_help_bind_1", 11091},
    {"show_help_colours_3", 11092},
    {"show_help_pages_3", 11102},
    {"show_help_colours_4", 11103},
    {"show_help_locate_5", 11107},
    {"show_help_bind_2", 11109},
    // player/player_keys.cpp
    {"enable_keys", 12018},
    {"enable_keys_trap_on", 12019},
    {"disable_keys", 12023},
    {"disable_keys_trap_off", 12024},
    // frame/program.hpp
    {"error_tone_music", 13029},
});
// clang-format on

// The failure point of that name; a name not in the table does not compile.
consteval Where point(std::string_view name) { return failure_point_in(program_failure_points, name); }

}  // namespace flipreel
