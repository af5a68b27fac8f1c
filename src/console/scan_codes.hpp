#pragma once
// The machine's keyboard in numbers: the scan codes of its keys, the characters of its main block,
// and which keys raise which of the fourteen key traps. The console, the front-ends' key decoders
// and the test scripts all refer to this one table.

#include <array>
#include <cstdint>
#include <string_view>

namespace flipreel {

namespace scan_code {
inline constexpr std::uint8_t escape = 1;
inline constexpr std::uint8_t backspace = 14;
inline constexpr std::uint8_t tab = 15;
inline constexpr std::uint8_t enter = 28;
inline constexpr std::uint8_t space = 57;
inline constexpr std::uint8_t f1 = 59;  // F1-F10 follow in order
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t keypad_centre = 76;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;

// F1-F10 for n = 1..10.
constexpr std::uint8_t function(int n) { return static_cast<std::uint8_t>(f1 + n - 1); }

// The enhanced keyboard's own codes for keys held with Shift, Ctrl or Alt (the editor's keyboard;
// see KeyForms). F1-F10 with Shift, Ctrl and Alt follow in order from these.
inline constexpr std::uint8_t shift_f1 = 84;
inline constexpr std::uint8_t ctrl_f1 = 94;
inline constexpr std::uint8_t alt_f1 = 104;
inline constexpr std::uint8_t ctrl_left = 115;
inline constexpr std::uint8_t ctrl_right = 116;
inline constexpr std::uint8_t ctrl_end = 117;
inline constexpr std::uint8_t ctrl_page_down = 118;
inline constexpr std::uint8_t ctrl_home = 119;
inline constexpr std::uint8_t ctrl_page_up = 132;
inline constexpr std::uint8_t ctrl_up = 141;
inline constexpr std::uint8_t ctrl_down = 145;
// Shift with a cursor key: the shifted keypad's own press, the digit with the cursor key's scan code.
inline constexpr std::uint8_t shift_up_character = '8';
inline constexpr std::uint8_t shift_down_character = '2';
inline constexpr std::uint8_t shift_left_character = '4';
inline constexpr std::uint8_t shift_right_character = '6';
constexpr std::uint8_t shift_function(int n) { return static_cast<std::uint8_t>(shift_f1 + n - 1); }
constexpr std::uint8_t ctrl_function(int n) { return static_cast<std::uint8_t>(ctrl_f1 + n - 1); }
constexpr std::uint8_t alt_function(int n) { return static_cast<std::uint8_t>(alt_f1 + n - 1); }

// The US keyboard's main block: each row's characters, unshifted and shifted, from its first scan code.
struct KeyRow {
    std::string_view plain;
    std::string_view shifted;
    int first_scan;
};
// clang-format off
inline constexpr std::array<KeyRow, 5> main_block{{
    {"1234567890-=", "!@#$%^&*()_+", 2},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
    {" ", " ", space},
}};
// clang-format on

// The scan code of the main-block key that types ch (with or without Shift); 0 for none.
constexpr std::uint8_t of_character(char ch) {
    for (const KeyRow& row : main_block) {
        if (auto i = row.plain.find(ch); i != std::string_view::npos)
            return static_cast<std::uint8_t>(row.first_scan + static_cast<int>(i));
        if (auto i = row.shifted.find(ch); i != std::string_view::npos)
            return static_cast<std::uint8_t>(row.first_scan + static_cast<int>(i));
    }
    return 0;
}
}  // namespace scan_code

// Which keys a front-end tells apart. The player's keyboard counts a function key held with Shift,
// Ctrl or Alt, and a cursor key held with Ctrl, as that key itself. The editor's keyboard gives them
// the enhanced keyboard's own codes (above), and Alt with a digit of the numeric keypad is Alt with
// that digit of the main block (code 0 and the digit key's scan code), from which the editor builds
// a character's code.
enum class KeyForms : std::uint8_t { player, editor };

// The key traps: F1-F10 are traps 1-10, Up 11, Left 12, Right 13, Down 14.
namespace key_trap {
inline constexpr int count = 14;
constexpr int function(int n) { return n; }
inline constexpr int up = 11;
inline constexpr int left = 12;
inline constexpr int right = 13;
inline constexpr int down = 14;
}  // namespace key_trap

// The trap a key with this scan code raises; 0 for none.
constexpr int trap_for_scan_code(int code) {
    if (code >= scan_code::f1 && code <= scan_code::f10) return key_trap::function(code - scan_code::f1 + 1);
    switch (code) {
    case scan_code::up: return key_trap::up;
    case scan_code::left: return key_trap::left;
    case scan_code::right: return key_trap::right;
    case scan_code::down: return key_trap::down;
    default: return 0;
    }
}

}  // namespace flipreel
