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
#include "console/scan_codes.hpp"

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

    // The SGR mouse reports (CSI < button ; column ; row M or m) completed so far, oldest first, as
    // pointer events at terminal cells (1-based: row and column count the terminal's own cells).
    // A report of a kind with no pointer event (a sideways wheel, an extra button), with numbers
    // out of shape or too long, is swallowed as a report and gives none.
    void take_pointer_reports(std::vector<PointerEvent>& reports);

    // How long to wait for more bytes before deciding about the ones held (a lone Esc waits only
    // briefly: a sequence's bytes arrive together), or nothing when no bytes are held.
    [[nodiscard]] std::optional<std::chrono::milliseconds> pending_wait() const;

    // No byte came within pending_wait(): a held key is delivered (a lone Esc, Esc and one of the
    // characters that start a sequence as that Alt key). A sequence that has begun is not a key
    // however long its bytes take: the rest of it is still swallowed when it comes (a string to its
    // terminator, a control sequence to its final byte, a mouse report to its last byte). An Esc
    // ends every one of them, so a key sequence after it is always read.
    void timeout_passed(std::vector<KeyEvent>& keys);

    static constexpr std::chrono::milliseconds lone_key_wait{25};
    static constexpr std::chrono::milliseconds sequence_wait{250};

    // The key that stands for anything a user typed that the machine's keyboard has no key for (an
    // unknown escape sequence, a character code page 437 lacks): character code 0 and scan code 0,
    // what the keyboard leaves in the buffer on a break keystroke. Every prompt refuses it.
    static constexpr KeyEvent unknown_key{0, 0};
    // Held bytes beyond this are no key: the rest of such a sequence is skipped to its end.
    static constexpr std::size_t longest_held = 32;

private:
    enum class Match : std::uint8_t { none, prefix, exact, exact_and_prefix };
    // What the held bytes are when the table does not know them.
    struct Verdict {
        enum class Kind : std::uint8_t { incomplete, key, reply, broken, string } kind = Kind::incomplete;
        KeyEvent key{};                 // for key
        std::size_t broken_at = 0;      // for broken: the bytes from here on start afresh; for string: its text
        bool key_before_break = false;  // for broken: key stands for the bytes before broken_at
    };
    // A sequence not held, skipped up to its end: one that grew too long, a string, one that a
    // pause broke up.
    enum class Skip : std::uint8_t { none, control, string, string_escape, string_terminator, mouse_report };

    void feed_byte(char byte, std::vector<KeyEvent>& keys);
    bool skip_byte(unsigned char byte);
    void resolve_unmatched(std::vector<KeyEvent>& keys);
    void refeed_from(std::size_t index, std::vector<KeyEvent>& keys);
    [[nodiscard]] Match match(std::string_view bytes) const;
    [[nodiscard]] Verdict judge_held() const;
    [[nodiscard]] Verdict judge_escape() const;
    [[nodiscard]] Verdict judge_control_sequence(std::size_t start, bool eight_bit) const;
    [[nodiscard]] Verdict judge_ss3(std::size_t start, Verdict::Kind complete) const;
    [[nodiscard]] Verdict judge_utf8() const;
    void skip_rest_of_held();
    void note_pointer_report();

    std::map<std::string, KeyEvent, std::less<>> table_;
    std::string held_;
    Skip skip_ = Skip::none;
    std::size_t mouse_bytes_left_ = 0;  // for Skip::mouse_report
    std::vector<PointerEvent> pointer_reports_;
};

// An SGR mouse report's parameters and final byte ("0;12;5", 'M') as a pointer event at a terminal
// cell; nothing for a report out of shape or of a kind with no pointer event.
[[nodiscard]] std::optional<PointerEvent> sgr_pointer_report(std::string_view parameters, char final_byte);

// The forms that terminals send whatever their terminfo says: ASCII and control characters, CSI and
// SS3 cursor and function keys with their Shift/Ctrl/Alt variants, rxvt and Linux console forms,
// keypad application keys.
[[nodiscard]] std::vector<KeySequence> fixed_key_sequences();

// The key strings of the terminal that ncurses has set up (setupterm or newterm): kf1-kf10, the
// shifted function keys (kf13 on, or kf11 on where that terminal sends Shift-F1 as F11), cursor
// keys, keypad corners, kbs and a few editing keys.
[[nodiscard]] std::vector<KeySequence> terminfo_key_sequences();

// The editor's keyboard (KeyForms::editor): function keys with Shift, Ctrl or Alt and cursor keys
// with Ctrl as the enhanced keyboard's own codes, and Alt with a keypad digit as Alt with that digit.
[[nodiscard]] std::vector<KeySequence> editor_key_sequences();

// Both, terminfo last (so it wins); for the editor's keyboard, its forms after them.
[[nodiscard]] std::vector<KeySequence> key_table_for_current_terminal(KeyForms forms = KeyForms::player);

}  // namespace flipreel
