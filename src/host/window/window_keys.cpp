#include "host/window/window_keys.hpp"

#include <cstdint>
#include <optional>

#include "console/cp437.hpp"
#include "console/scan_codes.hpp"

namespace flipreel {
namespace {

constexpr KeyEvent no_char(std::uint8_t scan) { return KeyEvent{0, scan}; }

constexpr std::uint8_t f12_scan_code = 134;  // the extended keyboard's F12, beside F11 (133)

// Keys that are presses by themselves, whatever the modifiers.
std::optional<KeyEvent> fixed_key(SDL_Keycode code, bool shift) {
    if (code >= SDLK_F1 && code <= SDLK_F10) return no_char(scan_code::function(static_cast<int>(code - SDLK_F1) + 1));
    switch (code) {
    case SDLK_F12: return no_char(f12_scan_code);
    case SDLK_UP:
    case SDLK_KP_8: return no_char(scan_code::up);
    case SDLK_DOWN:
    case SDLK_KP_2: return no_char(scan_code::down);
    case SDLK_LEFT:
    case SDLK_KP_4: return no_char(scan_code::left);
    case SDLK_RIGHT:
    case SDLK_KP_6: return no_char(scan_code::right);
    case SDLK_HOME:
    case SDLK_KP_7: return no_char(scan_code::home);
    case SDLK_END:
    case SDLK_KP_1: return no_char(scan_code::end);
    case SDLK_PAGEUP:
    case SDLK_KP_9: return no_char(scan_code::page_up);
    case SDLK_PAGEDOWN:
    case SDLK_KP_3: return no_char(scan_code::page_down);
    case SDLK_INSERT:
    case SDLK_KP_0: return no_char(scan_code::insert);
    case SDLK_DELETE:
    case SDLK_KP_PERIOD: return no_char(scan_code::del);
    case SDLK_KP_5: return no_char(scan_code::keypad_centre);
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyEvent{13, scan_code::enter};
    case SDLK_ESCAPE: return KeyEvent{27, scan_code::escape};
    case SDLK_BACKSPACE: return KeyEvent{8, scan_code::backspace};
    case SDLK_TAB: return shift ? no_char(scan_code::tab) : KeyEvent{9, scan_code::tab};
    // The keypad's operators have scan codes of their own.
    case SDLK_KP_PLUS: return KeyEvent{'+', 78};
    case SDLK_KP_MINUS: return KeyEvent{'-', 74};
    case SDLK_KP_MULTIPLY: return KeyEvent{'*', 55};
    case SDLK_KP_DIVIDE: return KeyEvent{'/', 53};
    default: return std::nullopt;
    }
}

bool is_keypad_character(SDL_Keycode code) {
    return (code >= SDLK_KP_1 && code <= SDLK_KP_0) || code == SDLK_KP_PERIOD;
}

// The main-block key a key code names, as its unshifted character; 0 for none.
char main_block_character(SDL_Keycode code) {
    if (code < 0x20 || code >= 0x7F) return 0;
    const auto ch = static_cast<char>(static_cast<unsigned char>(code));
    return scan_code::of_character(ch) != 0 ? ch : '\0';
}

// One code point from the front of utf8, or nothing for a malformed sequence (which is skipped).
std::optional<char32_t> next_code_point(std::string_view& utf8) {
    const Utf8Step step = next_utf8(utf8);
    if (step.kind == Utf8Step::Kind::incomplete) {
        utf8 = {};
        return std::nullopt;
    }
    utf8.remove_prefix(step.length);
    if (step.kind == Utf8Step::Kind::malformed) return std::nullopt;
    return step.character;
}

// The editor's keyboard: the enhanced keyboard's own codes for function keys with Shift, Ctrl or
// Alt and for cursor keys with Ctrl; Alt with a keypad digit is Alt with that digit.
std::optional<KeyEvent> editor_key(SDL_Keycode code, bool shift, bool ctrl, bool alt) {
    if (code >= SDLK_F1 && code <= SDLK_F10 && (shift || ctrl || alt)) {
        const int n = static_cast<int>(code - SDLK_F1) + 1;
        if (ctrl) return no_char(scan_code::ctrl_function(n));
        return no_char(alt ? scan_code::alt_function(n) : scan_code::shift_function(n));
    }
    if (alt && code >= SDLK_KP_1 && code <= SDLK_KP_9)
        return no_char(scan_code::of_character(static_cast<char>('1' + (code - SDLK_KP_1))));
    if (alt && code == SDLK_KP_0) return no_char(scan_code::of_character('0'));
    if (shift && !ctrl && !alt) {
        switch (code) {
        case SDLK_UP: return KeyEvent{scan_code::shift_up_character, scan_code::up};
        case SDLK_DOWN: return KeyEvent{scan_code::shift_down_character, scan_code::down};
        case SDLK_LEFT: return KeyEvent{scan_code::shift_left_character, scan_code::left};
        case SDLK_RIGHT: return KeyEvent{scan_code::shift_right_character, scan_code::right};
        default: break;
        }
    }
    if (!ctrl) return std::nullopt;
    switch (code) {
    case SDLK_UP: return no_char(scan_code::ctrl_up);
    case SDLK_DOWN: return no_char(scan_code::ctrl_down);
    case SDLK_LEFT: return no_char(scan_code::ctrl_left);
    case SDLK_RIGHT: return no_char(scan_code::ctrl_right);
    case SDLK_HOME: return no_char(scan_code::ctrl_home);
    case SDLK_END: return no_char(scan_code::ctrl_end);
    case SDLK_PAGEUP: return no_char(scan_code::ctrl_page_up);
    case SDLK_PAGEDOWN: return no_char(scan_code::ctrl_page_down);
    default: return std::nullopt;
    }
}

}  // namespace

KeyMapping map_key_down(const SDL_Keysym& key, KeyForms forms) {
    const auto modifiers = static_cast<std::uint16_t>(key.mod);
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    // AltGr (reported as MODE) types characters; only Alt itself makes the Alt forms.
    const bool alt = (modifiers & KMOD_ALT) != 0 && (modifiers & KMOD_MODE) == 0;

    if (key.sym == SDLK_F11) return {KeyAction::full_screen, {}};
    if (forms == KeyForms::editor) {
        if (const auto own = editor_key(key.sym, shift, ctrl, alt)) return {KeyAction::key, *own};
    }
    if (const auto fixed = fixed_key(key.sym, shift)) return {KeyAction::key, *fixed, is_keypad_character(key.sym)};
    // The Super (Windows) key's combinations belong to the desktop; the machine's keyboard had none.
    if ((modifiers & KMOD_GUI) != 0) return {KeyAction::ignored, {}};

    const char ch = main_block_character(key.sym);
    if (ch == 0) {
        // Modifiers alone and keys the machine lacks; anything else that types arrives as text.
        return {key.sym >= 0x20 && key.sym < 0x7F ? KeyAction::text : KeyAction::ignored, {}};
    }
    const std::uint8_t scan = scan_code::of_character(ch);
    // Alt with a main-block key: the two-character key, code 0 and the key's scan code.
    if (alt) return {KeyAction::key, no_char(scan)};
    if (ctrl) {
        if (ch >= 'a' && ch <= 'z') return {KeyAction::key, KeyEvent{static_cast<std::uint8_t>(ch - 'a' + 1), scan}};
        switch (ch) {
        case '2': return {KeyAction::key, no_char(3)};
        case '[': return {KeyAction::key, KeyEvent{27, scan}};  // Esc's character, as a terminal sends it
        case '\\': return {KeyAction::key, KeyEvent{28, scan}};
        case ']': return {KeyAction::key, KeyEvent{29, scan}};
        case '6': return {KeyAction::key, KeyEvent{30, scan}};
        case '-': return {KeyAction::key, KeyEvent{31, scan}};
        default: return {KeyAction::ignored, {}};
        }
    }
    return {KeyAction::text, {}};
}

void map_text(std::string_view utf8, std::vector<KeyEvent>& keys) {
    while (!utf8.empty()) {
        const auto point = next_code_point(utf8);
        if (!point) continue;
        const auto code = unicode_to_cp437(*point);
        if (!code || *code == 0) continue;
        const std::uint8_t scan = *code < 0x80 ? scan_code::of_character(static_cast<char>(*code)) : 0;
        keys.push_back(KeyEvent{*code, scan});
    }
}

}  // namespace flipreel
