#pragma once
// The window's keyboard: SDL's key and text events as the machine's key presses, the same ones the
// terminal delivers. Keys without a character (function keys, arrows, the editing block, the
// keypad's navigation) and keys held with Ctrl or Alt come from key events; characters come from
// text events, so the keyboard's own layout decides what a key types.

#include <SDL_keyboard.h>

#include <string_view>
#include <vector>

#include "console/host_port.hpp"
#include "console/scan_codes.hpp"

namespace flipreel {

enum class KeyAction {
    text,         // the key types a character: it arrives as a text event
    key,          // the key is the press in `key`; its text event, if any, is not a press
    full_screen,  // the window's own key (F11): full screen on or off
    ignored,      // a key the machine's keyboard does not have, or a lone modifier; types nothing
};

struct KeyMapping {
    KeyAction action = KeyAction::ignored;
    KeyEvent key;
    // The keypad's digits and point: `key` (an arrow, Home, Del, ...) unless the key also typed a
    // character (NumLock on), which is then the press, as a terminal sends it. The text event that
    // follows the key's own tells, as SDL's idea of NumLock does not always follow the display's.
    bool unless_text = false;
};

// What a key going down means, on the player's or the editor's keyboard (see KeyForms).
[[nodiscard]] KeyMapping map_key_down(const SDL_Keysym& key, KeyForms forms = KeyForms::player);

// The characters of a text event as presses: each character that code page 437 has, with the
// scan code of the main-block key that types it (0 for characters typed otherwise).
void map_text(std::string_view utf8, std::vector<KeyEvent>& keys);

}  // namespace flipreel
