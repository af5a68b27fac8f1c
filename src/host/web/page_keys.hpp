#pragma once
// The page's keyboard: a key as the browser names it (KeyboardEvent.key, such as "a", "é", "Enter",
// "ArrowUp" or "F9") as the machine's key press, the same one the terminal and the window deliver.

#include <optional>
#include <string_view>

#include "console/host_port.hpp"

namespace flipreel {

// The press for a key the browser names; nothing for a key the machine's keyboard lacks or a
// character code page 437 does not have.
[[nodiscard]] std::optional<KeyEvent> key_for_page_key(std::string_view name);

}  // namespace flipreel
