// The window's keyboard: SDL key and text events as the machine's key presses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window/window_keys.hpp"

namespace flipreel {
namespace {

// Builds the key part of an SDL key-down event by hand, so the mapping can be tested without a
// window or a real keyboard. Modifiers default to none, which lets the plain-key checks pass a key
// code alone.
SDL_Keysym keysym(SDL_Keycode code, std::uint16_t modifiers = KMOD_NONE) {
    // The braces zero the members not set below, the physical scancode among them, so the expected
    // results have to follow from the key code and the modifiers alone.
    SDL_Keysym key{};
    key.sym = code;
    key.mod = modifiers;
    return key;
}

// A press that types nothing has character code 0, and its scan code alone tells it from the
// others: F1 is 0/59, Up is 0/72.
constexpr KeyEvent no_char(std::uint8_t scan) { return KeyEvent{0, scan}; }

// Runs the mapping in its default form, the player's keyboard. Here function keys ignore Shift,
// Ctrl and Alt, so Ctrl-F2 gives 60 just as F2 would.
TEST(WindowKeys, KeyDownGivesTheMachinesPress) {
    struct Case {
        const char* what;
        SDL_Keycode code;
        std::uint16_t modifiers;
        KeyAction action;
        KeyEvent key;
    };
    // F1 to F10 run from 59 to 68, while F12 stands apart at 134. Ctrl with a letter gives its
    // place in the alphabet and keeps the scan code: Ctrl-z is 26/44. Alt drops the character and
    // leaves the scan code: Alt-y is 0/21. Right Alt does this only without KMOD_MODE; with it the
    // key is AltGr and its character is left to the text event.
    const Case cases[] = {
        {"F1", SDLK_F1, KMOD_NONE, KeyAction::key, no_char(59)},
        {"Shift-F1 counts as F1", SDLK_F1, KMOD_LSHIFT, KeyAction::key, no_char(59)},
        {"Ctrl-F2", SDLK_F2, KMOD_LCTRL, KeyAction::key, no_char(60)},
        {"Alt-F9", SDLK_F9, KMOD_LALT, KeyAction::key, no_char(67)},
        {"F10", SDLK_F10, KMOD_NONE, KeyAction::key, no_char(68)},
        {"F11 is the window's own", SDLK_F11, KMOD_NONE, KeyAction::full_screen, {}},
        {"F12", SDLK_F12, KMOD_NONE, KeyAction::key, no_char(134)},
        {"Up", SDLK_UP, KMOD_NONE, KeyAction::key, no_char(72)},
        {"Down", SDLK_DOWN, KMOD_NONE, KeyAction::key, no_char(80)},
        {"Left", SDLK_LEFT, KMOD_NONE, KeyAction::key, no_char(75)},
        {"Right", SDLK_RIGHT, KMOD_NONE, KeyAction::key, no_char(77)},
        {"keypad 8 is Up (unless it typed 8)", SDLK_KP_8, KMOD_NONE, KeyAction::key, no_char(72)},
        {"keypad 2 is Down", SDLK_KP_2, KMOD_NONE, KeyAction::key, no_char(80)},
        {"keypad 4 is Left", SDLK_KP_4, KMOD_NONE, KeyAction::key, no_char(75)},
        {"keypad 6 is Right", SDLK_KP_6, KMOD_NONE, KeyAction::key, no_char(77)},
        {"keypad point is Del", SDLK_KP_PERIOD, KMOD_NONE, KeyAction::key, no_char(83)},
        {"keypad Enter whatever NumLock says", SDLK_KP_ENTER, KMOD_NUM, KeyAction::key, KeyEvent{13, 28}},
        {"keypad + whatever NumLock says", SDLK_KP_PLUS, KMOD_NUM, KeyAction::key, KeyEvent{'+', 78}},
        {"Ctrl-[ is Esc's character", SDLK_LEFTBRACKET, KMOD_LCTRL, KeyAction::key, KeyEvent{27, 26}},
        {"Super-a types nothing", SDLK_a, KMOD_LGUI, KeyAction::ignored, {}},
        {"Super-Shift-4 types nothing", SDLK_4, KMOD_RGUI | KMOD_LSHIFT, KeyAction::ignored, {}},
        {"Super-F1 is still F1", SDLK_F1, KMOD_LGUI, KeyAction::key, no_char(59)},
        {"Enter", SDLK_RETURN, KMOD_NONE, KeyAction::key, KeyEvent{13, 28}},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, KeyAction::key, KeyEvent{13, 28}},
        {"Esc", SDLK_ESCAPE, KMOD_NONE, KeyAction::key, KeyEvent{27, 1}},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, KeyAction::key, KeyEvent{8, 14}},
        {"Tab", SDLK_TAB, KMOD_NONE, KeyAction::key, KeyEvent{9, 15}},
        {"Shift-Tab", SDLK_TAB, KMOD_RSHIFT, KeyAction::key, no_char(15)},
        {"Alt-1: the two-character key", SDLK_1, KMOD_LALT, KeyAction::key, no_char(2)},
        {"Alt-y", SDLK_y, KMOD_RALT, KeyAction::key, no_char(21)},
        {"Alt-Shift-y", SDLK_y, KMOD_LALT | KMOD_LSHIFT, KeyAction::key, no_char(21)},
        {"Ctrl-a", SDLK_a, KMOD_LCTRL, KeyAction::key, KeyEvent{1, 30}},
        {"Ctrl-z", SDLK_z, KMOD_RCTRL, KeyAction::key, KeyEvent{26, 44}},
        {"a plain letter comes as text", SDLK_a, KMOD_NONE, KeyAction::text, {}},
        {"so does a shifted digit", SDLK_4, KMOD_LSHIFT, KeyAction::text, {}},
        {"AltGr types characters", SDLK_q, KMOD_RALT | KMOD_MODE, KeyAction::text, {}},
        {"a lone Shift", SDLK_LSHIFT, KMOD_LSHIFT, KeyAction::ignored, {}},
        {"a key the machine lacks", SDLK_VOLUMEUP, KMOD_NONE, KeyAction::ignored, {}},
    };
    for (const Case& c : cases) {
        const KeyMapping mapping = map_key_down(keysym(c.code, c.modifiers));
        EXPECT_EQ(mapping.action, c.action) << c.what;
        // The keypad's digits and point type their character instead when they type one (NumLock).
        const bool keypad_character = (c.code >= SDLK_KP_1 && c.code <= SDLK_KP_0) || c.code == SDLK_KP_PERIOD;
        // In SDL's numbering keypad 0 follows keypad 9, so the range from KP_1 to KP_0 covers the
        // ten digits, and Enter and + fall outside it. Every other row must leave the flag false.
        EXPECT_EQ(mapping.unless_text, keypad_character) << c.what;
        // Rows with another action have an empty key as a filler, so their key is not compared.
        if (c.action == KeyAction::key) {
            EXPECT_EQ(mapping.key, c.key)
                << c.what << ": got " << int{mapping.key.char_code} << "/" << int{mapping.key.scan_code};
        }
    }
}

// Each row is mapped twice, once in the editor's form and once in the default one, and the two
// keys must differ.
TEST(WindowKeys, TheEditorsKeyboardTellsModifiedKeysApart) {
    struct Case {
        const char* what;
        SDL_Keycode code;
        std::uint16_t modifiers;
        KeyEvent editor;  // the player's keyboard gives the plain key, or text
    };
    // Function keys have a block of ten codes for each modifier: Shift from 84, Ctrl from 94, Alt
    // from 104, so Ctrl-F10 is 94 + 9 = 103. Alt with a keypad digit gives the scan code of the
    // top-row digit, 7 for 6 and 11 for 0, with NumLock on or off.
    const Case cases[] = {
        {"Shift-F1", SDLK_F1, KMOD_LSHIFT, no_char(84)},
        {"Ctrl-F10", SDLK_F10, KMOD_RCTRL, no_char(103)},
        {"Alt-F2", SDLK_F2, KMOD_LALT, no_char(105)},
        {"Ctrl-Up", SDLK_UP, KMOD_LCTRL, no_char(141)},
        {"Ctrl-Down", SDLK_DOWN, KMOD_LCTRL, no_char(145)},
        {"Ctrl-Left", SDLK_LEFT, KMOD_LCTRL, no_char(115)},
        {"Ctrl-Right", SDLK_RIGHT, KMOD_LCTRL, no_char(116)},
        {"Ctrl-Home", SDLK_HOME, KMOD_LCTRL, no_char(119)},
        {"Ctrl-End", SDLK_END, KMOD_LCTRL, no_char(117)},
        {"Alt with keypad 6 is Alt-6", SDLK_KP_6, KMOD_LALT | KMOD_NUM, no_char(7)},
        {"Alt with keypad 0 is Alt-0", SDLK_KP_0, KMOD_LALT, no_char(11)},
        {"Shift-Up: the shifted keypad's 8", SDLK_UP, KMOD_LSHIFT, KeyEvent{'8', 72}},
    };
    for (const Case& c : cases) {
        const KeyMapping editor = map_key_down(keysym(c.code, c.modifiers), KeyForms::editor);
        EXPECT_EQ(editor.action, KeyAction::key) << c.what;
        EXPECT_EQ(editor.key, c.editor) << c.what << ": got " << int{editor.key.scan_code};
        const KeyMapping player = map_key_down(keysym(c.code, c.modifiers));
        // Only the difference is checked here, not what the player gets. For Shift-Up the scan
        // code is 72 as for plain Up, so the character '8' has to make the difference.
        EXPECT_NE(player.key, c.editor) << c.what << ": the player's keyboard has no such key";
    }
    // Unmodified keys are the same on both.
    EXPECT_EQ(map_key_down(keysym(SDLK_UP), KeyForms::editor).key, no_char(72));
    EXPECT_EQ(map_key_down(keysym(SDLK_F9), KeyForms::editor).key, no_char(67));
}

// Characters the keyboard has a key for carry its scan code; those reached only through the code
// page carry scan code 0.
TEST(WindowKeys, TextBecomesCodePage437Presses) {
    struct Case {
        const char* utf8;
        std::vector<KeyEvent> keys;
    };
    // The literal with the broken byte is split in two because a hex escape takes in every hex
    // digit after it, and the letter a is one.
    const Case cases[] = {
        {"4", {{'4', 5}}},
        {"A", {{'A', 30}}},  // shifted: the same key
        {" ", {{' ', 57}}},
        {"\xC3\xA9", {{0x82, 0}}},       // é
        {"\xE2\x96\x88", {{0xDB, 0}}},   // █
        {"ab", {{'a', 30}, {'b', 48}}},  // one event, two characters
        {"\xE2\x82\xAC", {}},            // € is not in the code page
        {"\xFF"
         "a",
         {{'a', 30}}},  // a broken byte is skipped
        {"\xC3", {}},   // so is a cut-off sequence
    };
    for (const Case& c : cases) {
        // A new vector for each row keeps the presses of earlier rows out of the comparison.
        std::vector<KeyEvent> keys;
        map_text(c.utf8, keys);
        // Whole vectors are compared, so number and order count too, and an empty expectation
        // means no press at all rather than one with code 0.
        EXPECT_EQ(keys, c.keys) << c.utf8;
    }
}

}  // namespace
}  // namespace flipreel
