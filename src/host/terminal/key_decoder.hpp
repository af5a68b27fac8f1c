#pragma once
// Turns the bytes a terminal sends into key presses of the machine's keyboard (character code and
// scan code). The decoder is built from a table of byte sequences: the terminal's own key strings
// from terminfo and the forms that terminals send whatever their terminfo says. What is not in the
// table is recognised by its shape and swallowed whole (an unknown escape sequence, a UTF-8
// character), so it never turns into stray keys.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/host_port.hpp"

namespace flipreel {

struct KeySequence {
    std::string bytes;
    KeyEvent key;
};

class KeyDecoder {
public:
    // Later rows of the table win over earlier rows with the same bytes.
    explicit KeyDecoder(const std::vector<KeySequence>& table);

    // Decode bytes as they arrive; the keys completed by them are appended.
    void feed(std::string_view bytes, std::vector<KeyEvent>& keys);

    // How long to wait for more bytes before deciding about the ones held (a lone Esc waits only
    // briefly: a sequence's bytes arrive together), or nothing when no bytes are held.
    [[nodiscard]] std::optional<std::chrono::milliseconds> pending_wait() const;

    // No byte came within pending_wait(): a held key is delivered (a lone Esc), a partial sequence
    // is dropped.
    void timeout_passed(std::vector<KeyEvent>& keys);

    static constexpr std::chrono::milliseconds lone_key_wait{25};
    static constexpr std::chrono::milliseconds sequence_wait{250};

private:
    enum class Match : std::uint8_t { none, prefix, exact, exact_and_prefix };
    enum class Shape : std::uint8_t { incomplete, complete, broken };

    void feed_byte(char byte, std::vector<KeyEvent>& keys);
    void resolve_unmatched(std::vector<KeyEvent>& keys);
    void refeed_from(std::size_t index, std::vector<KeyEvent>& keys);
    [[nodiscard]] Match match(std::string_view bytes) const;
    // The shape of held_ when it is not in the table; broken_at_ tells where a broken one broke.
    [[nodiscard]] Shape shape_of_held(std::size_t& broken_at) const;

    std::map<std::string, KeyEvent, std::less<>> table_;
    std::string held_;
};

// The forms that terminals send whatever their terminfo says: ASCII and control characters, CSI and
// SS3 cursor and function keys with their Shift/Ctrl/Alt variants, rxvt and Linux console forms,
// keypad application keys.
[[nodiscard]] std::vector<KeySequence> fixed_key_sequences();

// The key strings of the terminal that ncurses has set up (setupterm or newterm): kf1-kf10, the
// shifted function keys (kf13 on, or kf11 on where that terminal sends Shift-F1 as F11), cursor
// keys, keypad corners, kbs and a few editing keys.
[[nodiscard]] std::vector<KeySequence> terminfo_key_sequences();

// Both, terminfo last (so it wins).
[[nodiscard]] std::vector<KeySequence> key_table_for_current_terminal();

}  // namespace flipreel
