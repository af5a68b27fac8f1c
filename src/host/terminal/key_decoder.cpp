#include "host/terminal/key_decoder.hpp"

#define NCURSES_NOMACROS
#include <curses.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "console/cp437.hpp"
#include "console/scan_codes.hpp"

namespace flipreel {
namespace {

constexpr char esc = '\x1b';
constexpr unsigned char esc_byte = 0x1b;
constexpr unsigned char bell = 0x07;
constexpr unsigned char csi_8bit = 0x9b;
constexpr unsigned char ss3_8bit = 0x8f;
constexpr unsigned char string_terminator_8bit = 0x9c;
constexpr std::size_t x10_report_bytes = 3;  // after CSI M: button, column, row

// The 8-bit introducers of strings: DCS, SOS, OSC, PM and APC.
bool starts_string_8bit(unsigned char byte) {
    return byte == 0x90 || byte == 0x98 || byte == 0x9d || byte == 0x9e || byte == 0x9f;
}

constexpr KeyEvent no_char(int scan) { return KeyEvent{0, static_cast<std::uint8_t>(scan)}; }
constexpr KeyEvent function_key(int n) { return no_char(scan_code::function(n)); }
constexpr KeyEvent key_up = no_char(scan_code::up);
constexpr KeyEvent key_down = no_char(scan_code::down);
constexpr KeyEvent key_left = no_char(scan_code::left);
constexpr KeyEvent key_right = no_char(scan_code::right);
constexpr KeyEvent key_home = no_char(scan_code::home);
constexpr KeyEvent key_end = no_char(scan_code::end);
constexpr KeyEvent key_page_up = no_char(scan_code::page_up);
constexpr KeyEvent key_page_down = no_char(scan_code::page_down);
constexpr KeyEvent key_insert = no_char(scan_code::insert);
constexpr KeyEvent key_delete = no_char(scan_code::del);
constexpr KeyEvent key_keypad_centre = no_char(scan_code::keypad_centre);
constexpr KeyEvent key_back_tab = no_char(scan_code::tab);
constexpr KeyEvent key_enter{13, scan_code::enter};
constexpr KeyEvent key_escape{27, scan_code::escape};
constexpr KeyEvent key_backspace{8, scan_code::backspace};
constexpr KeyEvent key_tab{9, scan_code::tab};
// F11 and F12 of the enhanced keyboard: no trap takes them, every prompt refuses them.
constexpr KeyEvent key_f11 = no_char(133);
constexpr KeyEvent key_f12 = no_char(134);

int scan_code_of(char ch) { return scan_code::of_character(ch); }

KeyEvent control_key(int code) {
    switch (code) {
    case 8: return key_backspace;
    case 9: return key_tab;
    case 13: return key_enter;  // Ctrl-J (10) is a key of its own
    case 27: return key_escape;
    case 0: return no_char(3);         // Ctrl-2
    case 28: return KeyEvent{28, 43};  // Ctrl-backslash
    case 29: return KeyEvent{29, 27};  // Ctrl-]
    case 30: return KeyEvent{30, 7};   // Ctrl-6
    case 31: return KeyEvent{31, 12};  // Ctrl-minus
    default:                           // Ctrl-A .. Ctrl-Z
        return KeyEvent{static_cast<std::uint8_t>(code),
                        static_cast<std::uint8_t>(scan_code_of(static_cast<char>('a' + code - 1)))};
    }
}

void add(std::vector<KeySequence>& table, std::string bytes, KeyEvent key) { table.push_back({std::move(bytes), key}); }

// A key sent as CSI 1;<modifier><final> with Shift, Alt, Ctrl and their combinations (2-8).
void add_modified_final(std::vector<KeySequence>& table, const std::string& prefix, char final_byte, KeyEvent key) {
    for (int modifier = 2; modifier <= 8; ++modifier) add(table, prefix + std::to_string(modifier) + final_byte, key);
}

// A key sent as CSI <number>~, with xterm's ;<modifier> forms and rxvt's $ ^ @ (Shift, Ctrl, both).
void add_tilde_key(std::vector<KeySequence>& table, int number, KeyEvent key) {
    const std::string base = std::string{esc, '['} + std::to_string(number);
    add(table, base + '~', key);
    add_modified_final(table, base + ';', '~', key);
    for (char rxvt_final : {'$', '^', '@'}) add(table, base + rxvt_final, key);
}

// A key sent as CSI <final> and SS3 <final>, with CSI 1;<modifier><final> and SS3 <modifier><final>.
void add_letter_key(std::vector<KeySequence>& table, char final_byte, KeyEvent key) {
    add(table, std::string{esc, '[', final_byte}, key);
    add(table, std::string{esc, 'O', final_byte}, key);
    add_modified_final(table, std::string{esc, '[', '1', ';'}, final_byte, key);
    add_modified_final(table, std::string{esc, 'O'}, final_byte, key);
}

void add_function_keys(std::vector<KeySequence>& table) {
    // F1-F4 as SS3 P-S (xterm), F1-F10 as CSI 11~ .. 21~ (vt220 numbering skips 16), F1-F5 on the
    // Linux console as CSI [A .. [E.
    for (int n = 1; n <= 4; ++n) add_letter_key(table, static_cast<char>('P' + n - 1), function_key(n));
    static constexpr std::array<int, 10> vt_numbers{11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
    for (int n = 1; n <= 10; ++n) add_tilde_key(table, vt_numbers[static_cast<std::size_t>(n - 1)], function_key(n));
    for (int n = 1; n <= 5; ++n)
        add(table, std::string{esc, '[', '[', static_cast<char>('A' + n - 1)}, function_key(n));
    add_tilde_key(table, 23, key_f11);
    add_tilde_key(table, 24, key_f12);
}

void add_cursor_keys(std::vector<KeySequence>& table) {
    add_letter_key(table, 'A', key_up);
    add_letter_key(table, 'B', key_down);
    add_letter_key(table, 'C', key_right);
    add_letter_key(table, 'D', key_left);
    add_letter_key(table, 'H', key_home);
    add_letter_key(table, 'F', key_end);
    add_letter_key(table, 'E', key_keypad_centre);  // keypad 5 ("begin")
    // rxvt: Shift-arrows as CSI a-d, Ctrl-arrows as SS3 a-d.
    const std::array<KeyEvent, 4> arrows{key_up, key_down, key_right, key_left};
    for (std::size_t i = 0; i < arrows.size(); ++i) {
        add(table, std::string{esc, '[', static_cast<char>('a' + i)}, arrows[i]);
        add(table, std::string{esc, 'O', static_cast<char>('a' + i)}, arrows[i]);
    }
    add_tilde_key(table, 1, key_home);
    add_tilde_key(table, 7, key_home);
    add_tilde_key(table, 4, key_end);
    add_tilde_key(table, 8, key_end);
    add_tilde_key(table, 2, key_insert);
    add_tilde_key(table, 3, key_delete);
    add_tilde_key(table, 5, key_page_up);
    add_tilde_key(table, 6, key_page_down);
    add(table, std::string{esc, '[', 'Z'}, key_back_tab);
}

// The numeric keypad in application mode: SS3 p-y for 0-9, the arrows on 8, 2, 4 and 6.
void add_keypad(std::vector<KeySequence>& table) {
    // clang-format off
    const std::array<std::pair<char, KeyEvent>, 16> keypad{{
        {'x', key_up}, {'r', key_down}, {'t', key_left}, {'v', key_right},
        {'w', key_home}, {'q', key_end}, {'y', key_page_up}, {'s', key_page_down},
        {'u', key_keypad_centre}, {'p', key_insert}, {'n', key_delete}, {'M', key_enter},
        {'k', KeyEvent{'+', 78}}, {'m', KeyEvent{'-', 74}}, {'j', KeyEvent{'*', 55}}, {'o', KeyEvent{'/', 53}},
    }};
    // clang-format on
    for (const auto& [final_byte, key] : keypad) add(table, std::string{esc, 'O', final_byte}, key);
}

bool is_printable(unsigned char byte) { return byte >= 0x20 && byte <= 0x7e; }
bool is_utf8_lead(unsigned char byte) { return byte >= 0xC2 && byte <= 0xF4; }
bool in_range(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// Esc and a character, what terminals send for Alt and that key: the two-character key, code 0 and
// the scan code of the main-block key that types the character.
KeyEvent alt_key(unsigned char ch) {
    const std::uint8_t scan = scan_code::of_character(static_cast<char>(ch));
    return scan == 0 ? KeyDecoder::unknown_key : no_char(scan);
}

// A terminfo string capability, or empty when the terminal has none.
std::string terminfo_string(const char* name) {
    const char* value = tigetstr(name);
    // tigetstr gives (char*)-1 for a name that is not a string capability.
    if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) return {};
    return value;
}

}  // namespace

KeyDecoder::KeyDecoder(const std::vector<KeySequence>& table) {
    for (const KeySequence& row : table) {
        if (!row.bytes.empty()) table_[row.bytes] = row.key;
    }
}

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& keys) {
    for (char byte : bytes) feed_byte(byte, keys);
}

std::optional<std::chrono::milliseconds> KeyDecoder::pending_wait() const {
    // An Esc inside a string may be its terminator's first half or the Esc key that ends it.
    if (skip_ == Skip::string_escape) return sequence_wait;
    if (held_.empty()) return std::nullopt;
    return match(held_) == Match::exact_and_prefix ? lone_key_wait : sequence_wait;
}

void KeyDecoder::timeout_passed(std::vector<KeyEvent>& keys) {
    // The Esc ended the string, unless a backslash still comes to make it the string terminator.
    if (skip_ == Skip::string_escape) skip_ = Skip::string_terminator;
    if (held_.empty()) return;
    const Match m = match(held_);
    if (m == Match::exact || m == Match::exact_and_prefix) {
        keys.push_back(table_.find(held_)->second);
    } else if (held_.size() == 2 && held_[0] == esc && is_printable(static_cast<unsigned char>(held_[1]))) {
        // Esc [, Esc O, Esc P ... that nothing followed: Alt with that key.
        keys.push_back(alt_key(static_cast<unsigned char>(held_[1])));
    } else {
        skip_rest_of_held();
        return;
    }
    held_.clear();
}

// The held bytes are the start of a sequence whose rest is late (a terminal's reply split by the
// line, a paste): what is still to come of it is skipped when it comes, never taken as keys.
void KeyDecoder::skip_rest_of_held() {
    const auto first = static_cast<unsigned char>(held_[0]);
    const bool csi = (first == esc_byte && held_.size() > 2 && held_[1] == '[') || first == csi_8bit;
    const bool ss3 = (first == esc_byte && held_.size() > 2 && held_[1] == 'O') || first == ss3_8bit;
    if (first == esc_byte && held_.size() > 2 && held_[1] == '[' && held_[2] == 'M') {
        mouse_bytes_left_ = x10_report_bytes - std::min(held_.size() - 3, x10_report_bytes);
        skip_ = mouse_bytes_left_ > 0 ? Skip::mouse_report : Skip::none;
    } else if (csi || ss3) {
        skip_ = Skip::control;
    }
    held_.clear();
}

void KeyDecoder::feed_byte(char byte, std::vector<KeyEvent>& keys) {
    if (skip_ != Skip::none && skip_byte(static_cast<unsigned char>(byte))) return;
    held_ += byte;
    switch (match(held_)) {
    case Match::exact:
        keys.push_back(table_.find(held_)->second);
        held_.clear();
        return;
    case Match::prefix:
    case Match::exact_and_prefix: return;
    case Match::none: resolve_unmatched(keys); return;
    }
}

// Inside a sequence too long to hold: true while the byte belongs to it.
bool KeyDecoder::skip_byte(unsigned char byte) {
    switch (skip_) {
    case Skip::none: return false;
    case Skip::control:
        if (in_range(byte, 0x20, 0x3f)) return true;
        skip_ = Skip::none;
        return in_range(byte, 0x40, 0x7e);  // the final byte ends it; anything else starts afresh
    case Skip::string:
        if (byte == bell || byte == string_terminator_8bit) skip_ = Skip::none;
        if (byte == esc_byte) skip_ = Skip::string_escape;
        return true;
    case Skip::string_escape:
        // Esc \ is the string terminator; Esc and anything else ends the string there, and the Esc
        // begins what follows.
        skip_ = Skip::none;
        if (byte == '\\') return true;
        held_.assign(1, esc);
        return false;
    case Skip::string_terminator: skip_ = Skip::none; return byte == '\\';
    case Skip::mouse_report:
        // Report bytes are 32 and up: a control character ends a report cut short.
        if (byte < 0x20) {
            skip_ = Skip::none;
            return false;
        }
        if (--mouse_bytes_left_ == 0) skip_ = Skip::none;
        return true;
    }
    return false;
}

// held_ is not (the start of) a table row: decide once its shape is complete; where it breaks off,
// decide about what came before and decode the rest afresh.
void KeyDecoder::resolve_unmatched(std::vector<KeyEvent>& keys) {
    const Verdict verdict = judge_held();
    switch (verdict.kind) {
    case Verdict::Kind::incomplete:
        if (held_.size() > longest_held) {
            skip_ = Skip::control;
            held_.clear();
        }
        return;
    case Verdict::Kind::key:
        keys.push_back(verdict.key);
        held_.clear();
        return;
    case Verdict::Kind::reply:
        note_pointer_report();
        held_.clear();
        return;
    case Verdict::Kind::broken:
        if (verdict.key_before_break) keys.push_back(verdict.key);
        refeed_from(verdict.broken_at, keys);
        return;
    case Verdict::Kind::string:
        // Skipped to its terminator, however long it is and however its bytes are split.
        skip_ = Skip::string;
        refeed_from(verdict.broken_at, keys);
        return;
    }
}

void KeyDecoder::take_pointer_reports(std::vector<PointerEvent>& reports) {
    reports.insert(reports.end(), pointer_reports_.begin(), pointer_reports_.end());
    pointer_reports_.clear();
}

// held_ is a complete reply: an SGR mouse report among them becomes a pointer event.
void KeyDecoder::note_pointer_report() {
    std::string_view bytes = held_;
    if (bytes.starts_with("\x1b[<")) {
        bytes.remove_prefix(3);
    } else if (bytes.starts_with("\x9b<")) {
        bytes.remove_prefix(2);
    } else {
        return;
    }
    if (bytes.empty()) return;
    if (auto event = sgr_pointer_report(bytes.substr(0, bytes.size() - 1), bytes.back())) {
        pointer_reports_.push_back(*event);
    }
}

std::optional<PointerEvent> sgr_pointer_report(std::string_view parameters, char final_byte) {
    if (final_byte != 'M' && final_byte != 'm') return std::nullopt;
    // Three numbers, each of at most five digits (no terminal is that wide; a longer one is noise).
    std::array<int, 3> numbers{};
    std::size_t count = 0;
    while (count < numbers.size()) {
        const std::size_t end = std::min(parameters.find(';'), parameters.size());
        const std::string_view digits = parameters.substr(0, end);
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        int value = 0;
        for (const char digit : digits) {
            if (digit < '0' || digit > '9') return std::nullopt;
            value = value * 10 + (digit - '0');
        }
        numbers[count++] = value;
        if (end == parameters.size()) break;
        parameters.remove_prefix(end + 1);
        if (count == numbers.size()) return std::nullopt;  // a fourth number
    }
    const auto [code, column, row] = numbers;
    if (count != numbers.size() || column < 1 || row < 1 || code >= 128) return std::nullopt;
    // The button code: the button in the low two bits (3: none), Shift 4, Alt 8, Ctrl 16, a move 32,
    // the wheel 64 (64 up, 65 down; 66 and 67 sideways).
    PointerEvent event;
    event.row = row;
    event.column = column;
    event.shift = (code & 4) != 0;
    event.alt = (code & 8) != 0;
    event.ctrl = (code & 16) != 0;
    const int low = code & 3;
    constexpr std::array<PointerButton, 4> buttons{PointerButton::left, PointerButton::middle, PointerButton::right,
                                                   PointerButton::none};
    event.button = buttons[static_cast<std::size_t>(low)];
    if ((code & 64) != 0) {
        if (low > 1 || final_byte == 'm' || (code & 32) != 0) return std::nullopt;
        event.kind = low == 0 ? PointerEvent::Kind::wheel_up : PointerEvent::Kind::wheel_down;
        event.button = PointerButton::none;
    } else if ((code & 32) != 0) {
        event.kind = PointerEvent::Kind::move;
    } else if (final_byte == 'm') {
        event.kind = PointerEvent::Kind::release;
    } else {
        if (event.button == PointerButton::none) return std::nullopt;
        event.kind = PointerEvent::Kind::press;
    }
    return event;
}

void KeyDecoder::refeed_from(std::size_t index, std::vector<KeyEvent>& keys) {
    const std::string rest = held_.substr(index);
    held_.clear();
    for (char byte : rest) feed_byte(byte, keys);
}

KeyDecoder::Match KeyDecoder::match(std::string_view bytes) const {
    auto it = table_.lower_bound(bytes);
    if (it == table_.end()) return Match::none;
    const bool exact = it->first == bytes;
    if (exact) ++it;
    const bool prefix = it != table_.end() && it->first.starts_with(bytes);
    if (exact) return prefix ? Match::exact_and_prefix : Match::exact;
    return prefix ? Match::prefix : Match::none;
}

KeyDecoder::Verdict KeyDecoder::judge_held() const {
    const auto first = static_cast<unsigned char>(held_[0]);
    if (first == esc_byte) return judge_escape();
    if (first == csi_8bit) return judge_control_sequence(1, true);
    if (starts_string_8bit(first)) return {Verdict::Kind::string, {}, 1};
    if (first == ss3_8bit) return judge_ss3(1, Verdict::Kind::reply);
    if (is_utf8_lead(first)) return judge_utf8();
    // A byte that begins nothing (a stray UTF-8 continuation, a character of another code set).
    return Verdict{Verdict::Kind::key, unknown_key};
}

KeyDecoder::Verdict KeyDecoder::judge_escape() const {
    if (held_.size() == 1) return {};
    const auto kind = static_cast<unsigned char>(held_[1]);
    switch (kind) {
    case '[':
        // The Linux console's CSI [ <letter>.
        if (held_.size() > 2 && held_[2] == '[') {
            if (held_.size() == 3) return {};
            if (in_range(static_cast<unsigned char>(held_[3]), 0x40, 0x7e)) return {Verdict::Kind::key, unknown_key};
            return {Verdict::Kind::broken, {}, 3};
        }
        return judge_control_sequence(2, false);
    case 'O': return judge_ss3(2, Verdict::Kind::key);
    case ']':
    case 'P':
    case '_': return held_.size() == 2 ? Verdict{} : Verdict{Verdict::Kind::string, {}, 2};  // OSC, DCS, APC
    default: break;
    }
    if (kind != esc_byte && is_printable(kind)) return {Verdict::Kind::key, alt_key(kind)};
    // Esc followed by something that starts no sequence: the Esc key, then that something.
    const auto it = table_.find(std::string_view(held_).substr(0, 1));
    if (it == table_.end()) return {Verdict::Kind::broken, {}, 1};
    return {Verdict::Kind::broken, it->second, 1, true};
}

// A control sequence from start on: parameter and intermediate bytes, then one final byte. What
// terminals send of their own accord (mouse and focus reports, cursor position and other replies,
// bracketed-paste brackets) is swallowed; any other complete sequence is a key the machine lacks.
KeyDecoder::Verdict KeyDecoder::judge_control_sequence(std::size_t start, bool eight_bit) const {
    const std::size_t size = held_.size();
    // An X10 mouse report: CSI M and three bytes of any value.
    if (!eight_bit && size > start && held_[start] == 'M')
        return size < start + 4 ? Verdict{} : Verdict{Verdict::Kind::reply};
    const bool private_marker = size > start && std::string_view("<=>?").find(held_[start]) != std::string_view::npos;
    for (std::size_t i = start; i < size; ++i) {
        const auto b = static_cast<unsigned char>(held_[i]);
        // rxvt ends its Shift forms on '$'.
        const bool final_byte = in_range(b, 0x40, 0x7e) || (b == '$' && !eight_bit && !private_marker);
        if (final_byte) {
            if (i + 1 != size) return {Verdict::Kind::broken, {}, i + 1};
            const std::string_view parameters = std::string_view(held_).substr(start, i - start);
            const bool reply = eight_bit || private_marker ||
                               std::string_view("RItcnyMmx").find(static_cast<char>(b)) != std::string_view::npos ||
                               (b == 'O' && parameters.empty()) ||
                               (b == '~' && (parameters == "200" || parameters == "201"));
            return {reply ? Verdict::Kind::reply : Verdict::Kind::key, unknown_key};
        }
        if (!in_range(b, 0x20, 0x3f)) return {Verdict::Kind::broken, {}, i};
    }
    return {};
}

// SS3 from start on: parameter digits, then one final byte; complete, it is what a tells.
KeyDecoder::Verdict KeyDecoder::judge_ss3(std::size_t start, Verdict::Kind complete) const {
    for (std::size_t i = start; i < held_.size(); ++i) {
        const auto b = static_cast<unsigned char>(held_[i]);
        if (in_range(b, 0x40, 0x7e)) return {complete, unknown_key};
        if (!in_range(b, 0x30, 0x3f)) return {Verdict::Kind::broken, {}, i};
    }
    return {};
}

// A UTF-8 character: the code page's code for it, with no scan code (as the keyboard gives a
// character typed by its code), or the unknown key when the code page lacks it.
KeyDecoder::Verdict KeyDecoder::judge_utf8() const {
    const Utf8Step step = next_utf8(held_);
    if (step.kind == Utf8Step::Kind::malformed) return {Verdict::Kind::broken, unknown_key, step.length, true};
    if (step.kind == Utf8Step::Kind::incomplete) return {};
    const char32_t ch = step.character;
    const std::optional<std::uint8_t> code = ch < 0x80 ? std::nullopt : unicode_to_cp437(ch);
    if (!code || *code == 0) return {Verdict::Kind::key, unknown_key};
    return {Verdict::Kind::key, KeyEvent{*code, 0}};
}

std::vector<KeySequence> fixed_key_sequences() {
    std::vector<KeySequence> table;
    for (int code = 0; code < 32; ++code) add(table, std::string(1, static_cast<char>(code)), control_key(code));
    for (int code = 32; code < 127; ++code) {
        const char ch = static_cast<char>(code);
        add(table, std::string(1, ch),
            KeyEvent{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(scan_code_of(ch))});
    }
    add(table, "\x7f", key_backspace);
    add_function_keys(table);
    add_cursor_keys(table);
    add_keypad(table);
    return table;
}

std::vector<KeySequence> terminfo_key_sequences() {
    std::vector<KeySequence> table;
    const auto take = [&table](const char* capability, KeyEvent key) {
        std::string bytes = terminfo_string(capability);
        // Only escape sequences and single control characters: a printable string would steal a key.
        const bool usable =
            !bytes.empty() && (bytes[0] == esc || (bytes.size() == 1 && (bytes[0] < 32 || bytes[0] == 127)));
        if (usable) add(table, std::move(bytes), key);
    };
    const auto kf = [](int n) { return "kf" + std::to_string(n); };
    for (int n = 1; n <= 10; ++n) take(kf(n).c_str(), function_key(n));
    // Shifted function keys: xterm-like terminals send them as F13 on with a modifier (CSI 1;2P);
    // the Linux console and rxvt send Shift-F1 as F11's string, so their F11-F20 are Shift-F1-F10.
    const std::string f13 = terminfo_string("kf13");
    const int first_shifted = f13.find(';') != std::string::npos ? 13 : 11;
    if (f13.empty() || first_shifted == 13) {
        take("kf11", key_f11);
        take("kf12", key_f12);
    }
    if (!f13.empty()) {
        for (int n = 1; n <= 10; ++n) take(kf(first_shifted + n - 1).c_str(), function_key(n));
    }
    take("kcuu1", key_up);
    take("kcud1", key_down);
    take("kcub1", key_left);
    take("kcuf1", key_right);
    take("ka1", key_home);
    take("ka3", key_page_up);
    take("kb2", key_keypad_centre);
    take("kc1", key_end);
    take("kc3", key_page_down);
    take("khome", key_home);
    take("kend", key_end);
    take("kpp", key_page_up);
    take("knp", key_page_down);
    take("kich1", key_insert);
    take("kdch1", key_delete);
    take("kcbt", key_back_tab);
    take("kent", key_enter);
    take("kbs", key_backspace);
    return table;
}

std::vector<KeySequence> editor_key_sequences() {
    std::vector<KeySequence> table;
    // xterm's modifier parameter is 1 + Shift (1) + Alt (2) + Ctrl (4); Ctrl wins, then Alt, then Shift.
    const auto held = [](int modifier) { return modifier - 1; };
    const auto modified_function = [&held](int n, int modifier) {
        const int bits = held(modifier);
        if ((bits & 4) != 0) return no_char(scan_code::ctrl_function(n));
        if ((bits & 2) != 0) return no_char(scan_code::alt_function(n));
        return no_char(scan_code::shift_function(n));
    };
    static constexpr std::array<int, 10> vt_numbers{11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
    for (int n = 1; n <= 10; ++n) {
        const std::string number = std::to_string(vt_numbers[static_cast<std::size_t>(n - 1)]);
        for (int modifier = 2; modifier <= 8; ++modifier) {
            const KeyEvent key = modified_function(n, modifier);
            add(table, std::string{esc, '['} + number + ';' + std::to_string(modifier) + '~', key);
            if (n <= 4) {
                const char final_byte = static_cast<char>('P' + n - 1);
                add(table, std::string{esc, '[', '1', ';'} + std::to_string(modifier) + final_byte, key);
                add(table, std::string{esc, 'O'} + std::to_string(modifier) + final_byte, key);
            }
        }
        // rxvt: $ Shift, ^ Ctrl, @ Ctrl and Shift.
        add(table, std::string{esc, '['} + number + '$', no_char(scan_code::shift_function(n)));
        add(table, std::string{esc, '['} + number + '^', no_char(scan_code::ctrl_function(n)));
        add(table, std::string{esc, '['} + number + '@', no_char(scan_code::ctrl_function(n)));
    }
    // Terminals that send Shift-F1 as F11's string (the Linux console, rxvt): their F11-F20.
    const std::string f13 = terminfo_string("kf13");
    if (!f13.empty() && f13.find(';') == std::string::npos) {
        for (int n = 1; n <= 10; ++n) {
            std::string bytes = terminfo_string(("kf" + std::to_string(10 + n)).c_str());
            if (!bytes.empty() && bytes[0] == esc) add(table, std::move(bytes), no_char(scan_code::shift_function(n)));
        }
    }
    // Cursor keys with Ctrl: CSI 1;<modifier><final>, SS3 <modifier><final>, CSI <number>;<modifier>~
    // and rxvt's CSI <number>^ and SS3 a-d.
    struct CursorKey {
        char final_byte;  // 0: none
        std::array<int, 2> numbers;
        std::uint8_t ctrl_scan;
    };
    // clang-format off
    const std::array<CursorKey, 8> cursor_keys{{
        {'A', {0, 0}, scan_code::ctrl_up}, {'B', {0, 0}, scan_code::ctrl_down},
        {'C', {0, 0}, scan_code::ctrl_right}, {'D', {0, 0}, scan_code::ctrl_left},
        {'H', {1, 7}, scan_code::ctrl_home}, {'F', {4, 8}, scan_code::ctrl_end},
        {0, {5, 0}, scan_code::ctrl_page_up}, {0, {6, 0}, scan_code::ctrl_page_down},
    }};
    // clang-format on
    for (const CursorKey& k : cursor_keys) {
        for (int modifier = 5; modifier <= 8; ++modifier) {
            const std::string m = std::to_string(modifier);
            if (k.final_byte != 0) {
                add(table, std::string{esc, '[', '1', ';'} + m + k.final_byte, no_char(k.ctrl_scan));
                add(table, std::string{esc, 'O'} + m + k.final_byte, no_char(k.ctrl_scan));
            }
            for (int number : k.numbers) {
                if (number != 0)
                    add(table, std::string{esc, '['} + std::to_string(number) + ';' + m + '~', no_char(k.ctrl_scan));
            }
        }
        for (int number : k.numbers) {
            if (number != 0) add(table, std::string{esc, '['} + std::to_string(number) + '^', no_char(k.ctrl_scan));
        }
    }
    // Shift with the arrows: the shifted keypad's digit with the arrow's scan code.
    const std::array<std::pair<char, KeyEvent>, 4> shift_arrows{{
        {'A', KeyEvent{scan_code::shift_up_character, scan_code::up}},
        {'B', KeyEvent{scan_code::shift_down_character, scan_code::down}},
        {'C', KeyEvent{scan_code::shift_right_character, scan_code::right}},
        {'D', KeyEvent{scan_code::shift_left_character, scan_code::left}},
    }};
    for (const auto& [final_byte, key] : shift_arrows) {
        add(table, std::string{esc, '[', '1', ';', '2', final_byte}, key);
        add(table, std::string{esc, 'O', '2', final_byte}, key);
        add(table, std::string{esc, '[', static_cast<char>(final_byte - 'A' + 'a')}, key);  // rxvt
    }
    const std::array<std::uint8_t, 4> rxvt_ctrl_arrows{scan_code::ctrl_up, scan_code::ctrl_down, scan_code::ctrl_right,
                                                       scan_code::ctrl_left};
    for (std::size_t i = 0; i < rxvt_ctrl_arrows.size(); ++i)
        add(table, std::string{esc, 'O', static_cast<char>('a' + i)}, no_char(rxvt_ctrl_arrows[i]));
    // Alt with a keypad digit in application mode: Esc before its SS3 form, or SS3 with xterm's Alt
    // parameter. It is Alt with the main block's digit.
    for (int digit = 0; digit <= 9; ++digit) {
        const auto final_byte = static_cast<char>('p' + digit);
        const KeyEvent key = alt_key(static_cast<unsigned char>('0' + digit));
        add(table, std::string{esc, esc, 'O', final_byte}, key);
        for (int modifier : {3, 4}) add(table, std::string{esc, 'O'} + std::to_string(modifier) + final_byte, key);
    }
    return table;
}

std::vector<KeySequence> key_table_for_current_terminal(KeyForms forms) {
    std::vector<KeySequence> table = fixed_key_sequences();
    std::vector<KeySequence> own = terminfo_key_sequences();
    table.insert(table.end(), own.begin(), own.end());
    if (forms == KeyForms::editor) {
        std::vector<KeySequence> editor = editor_key_sequences();
        table.insert(table.end(), editor.begin(), editor.end());
    }
    return table;
}

}  // namespace flipreel
