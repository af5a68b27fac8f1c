// The terminal front-end: key decoding against real terminfo entries, the code page 437 glyphs, the
// colour choices, the picture's place on the terminal, and the host itself on a pseudo-terminal.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/terminal/cell_look.hpp"
#include "host/terminal/key_decoder.hpp"
#include "host/terminal/key_reader.hpp"
#include "host/terminal/palette.hpp"
#include "host/terminal/terminal_host.hpp"
#include "render/cell_look.hpp"
#include "terminal_model.hpp"

namespace flipreel {

void PrintTo(const KeyEvent& key, std::ostream* out) {
    *out << "(" << int{key.char_code} << "," << int{key.scan_code} << ")";
}

// Loads a terminal's terminfo entry for the test and puts the previous one back (defined last:
// term.h's capability macros must not meet the code above).
class TerminfoEntry {
public:
    explicit TerminfoEntry(const char* name);
    ~TerminfoEntry();
    TerminfoEntry(const TerminfoEntry&) = delete;
    TerminfoEntry& operator=(const TerminfoEntry&) = delete;
    [[nodiscard]] bool loaded() const { return loaded_; }

private:
    void* previous_;
    bool loaded_ = false;
};

namespace {

constexpr KeyEvent f(int n) { return KeyEvent{0, static_cast<std::uint8_t>(58 + n)}; }
constexpr KeyEvent up{0, 72};
constexpr KeyEvent down{0, 80};
constexpr KeyEvent left{0, 75};
constexpr KeyEvent enter{13, 28};
constexpr KeyEvent escape{27, 1};
constexpr KeyEvent backspace{8, 14};
constexpr KeyEvent ctrl_j{10, 36};
constexpr KeyEvent f11{0, 133};
constexpr KeyEvent f12{0, 134};
constexpr KeyEvent unknown = KeyDecoder::unknown_key;

// Feeds the bytes, then lets the wait for more pass (as the reader does when nothing follows).
std::vector<KeyEvent> decode_all(KeyDecoder& decoder, const std::string& bytes) {
    std::vector<KeyEvent> keys;
    decoder.feed(bytes, keys);
    if (decoder.pending_wait()) decoder.timeout_passed(keys);
    return keys;
}

struct TerminalKeyCase {
    const char* terminal;
    const char* what;
    std::string bytes;
    std::vector<KeyEvent> keys;
};

TEST(KeyDecoder, DecodesWhatRealTerminalsSend) {
    // clang-format off
    const std::vector<TerminalKeyCase> cases{
        {"xterm", "F1", "\x1bOP", {f(1)}},
        {"xterm", "Shift-F1 (kf13)", "\x1b[1;2P", {f(1)}},
        {"xterm", "Ctrl-F2", "\x1b[1;5Q", {f(2)}},
        {"xterm", "F9", "\x1b[20~", {f(9)}},
        {"xterm", "Shift-F9", "\x1b[20;2~", {f(9)}},
        {"xterm", "F11, a key no prompt takes", "\x1b[23~", {f11}},
        {"xterm", "application and normal cursor keys", "\x1bOA\x1b[B\x1b[1;2D", {up, down, left}},
        {"xterm", "keypad 8 in application mode", "\x1bOx", {up}},
        {"xterm", "Backspace as DEL", "\x7f", {backspace}},
        {"rxvt-unicode", "F1", "\x1b[11~", {f(1)}},
        {"rxvt-unicode", "Shift-F1 sent as F11", "\x1b[23~", {f(1)}},
        {"rxvt-unicode", "Shift-F9 sent as F19", "\x1b[33~", {f(9)}},
        {"rxvt-unicode", "Ctrl-F2", "\x1b[12^", {f(2)}},
        {"rxvt-unicode", "Shift-Up", "\x1b[a", {up}},
        {"linux", "F1 and F5", "\x1b[[A\x1b[[E", {f(1), f(5)}},
        {"linux", "Shift-F1 sent as F11", "\x1b[23~", {f(1)}},
        {"linux", "Down", "\x1b[B", {down}},
        {"tmux-256color", "F1 and Shift-F1", "\x1bOP\x1b[1;2P", {f(1), f(1)}},
        {"tmux-256color", "F9 and Shift-F2", "\x1b[20~\x1b[1;2Q", {f(9), f(2)}},
        {"screen", "F11, a key no prompt takes", "\x1b[23~", {f11}},
        {"screen", "Up", "\x1bOA", {up}},
        {"vt220", "Backspace as BS", "\x08", {backspace}},
        {"vt220", "F10", "\x1b[21~", {f(10)}},
    };
    // clang-format on
    for (const TerminalKeyCase& c : cases) {
        TerminfoEntry entry(c.terminal);
        ASSERT_TRUE(entry.loaded()) << "no terminfo entry for " << c.terminal;
        KeyDecoder decoder(key_table_for_current_terminal());
        EXPECT_EQ(decode_all(decoder, c.bytes), c.keys) << c.terminal << ": " << c.what;
    }
}

TEST(KeyDecoder, TheEditorsKeyboardTellsModifiedKeysApart) {
    const auto key = [](int scan) { return KeyEvent{0, static_cast<std::uint8_t>(scan)}; };
    // clang-format off
    const std::vector<TerminalKeyCase> cases{
        {"xterm", "Ctrl-Up, Ctrl-Down, Ctrl-Right, Ctrl-Left", "\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D",
         {key(141), key(145), key(116), key(115)}},
        {"xterm", "Ctrl-Home and Ctrl-End", "\x1b[1;5H\x1b[1;5F", {key(119), key(117)}},
        {"xterm", "Shift-F1, Ctrl-F2, Alt-F3", "\x1b[1;2P\x1b[1;5Q\x1b[1;3R", {key(84), key(95), key(106)}},
        {"xterm", "Shift-F9 and Ctrl-F10", "\x1b[20;2~\x1b[21;5~", {key(92), key(103)}},
        {"xterm", "plain keys as before", "\x1bOA\x1b[20~\x1b[D", {up, f(9), left}},
        {"xterm", "Alt with keypad 6 and 5", "\x1b\x1bOv\x1b\x1bOu", {key(7), key(6)}},
        {"xterm", "Alt-6 on the main block", "\x1b" "6", {key(7)}},
        {"xterm", "Shift-Up and Shift-Left: the shifted keypad's", "\x1b[1;2A\x1b[1;2D", {{'8', 72}, {'4', 75}}},
        {"rxvt-unicode", "Ctrl-Up, Ctrl-Home", "\x1bOa\x1b[7^", {key(141), key(119)}},
        {"rxvt-unicode", "Shift-F1 sent as F11, Ctrl-F2", "\x1b[23~\x1b[12^", {key(84), key(95)}},
        {"linux", "Shift-F1 sent as F11", "\x1b[23~", {key(84)}},
        {"tmux-256color", "Ctrl-Left and Shift-F3", "\x1b[1;5D\x1b[1;2R", {key(115), key(86)}},
    };
    // clang-format on
    for (const TerminalKeyCase& c : cases) {
        TerminfoEntry entry(c.terminal);
        ASSERT_TRUE(entry.loaded()) << "no terminfo entry for " << c.terminal;
        KeyDecoder decoder(key_table_for_current_terminal(KeyForms::editor));
        EXPECT_EQ(decode_all(decoder, c.bytes), c.keys) << c.terminal << ": " << c.what;
    }
    // The player's keyboard counts them as the plain keys.
    TerminfoEntry entry("xterm");
    KeyDecoder player(key_table_for_current_terminal());
    EXPECT_EQ(decode_all(player, "\x1b[1;5A\x1b[1;5Q"), (std::vector<KeyEvent>{up, f(2)}));
}

TEST(KeyDecoder, DecodesPlainKeysAndSwallowsTheUnknown) {
    TerminfoEntry entry("xterm");
    ASSERT_TRUE(entry.loaded());
    // clang-format off
    const std::vector<std::pair<std::string, std::vector<KeyEvent>>> cases{
        {"a", {{'a', 30}}},
        {"A1?", {{'A', 30}, {'1', 2}, {'?', 53}}},
        {" ", {{' ', 57}}},
        {"\r\n", {enter, ctrl_j}},
        {"\t", {{9, 15}}},
        {"\x03", {{3, 46}}},                       // Ctrl-C is a key: no signal in raw mode
        {"\x1a", {{26, 44}}},                      // Ctrl-Z
        {"\x1b", {escape}},                        // a lone Esc, once the wait is over
        {"\x1bx", {{0, 45}}},                      // Esc and a key that starts no sequence: Alt-X
        {"\x1b\x1b", {escape, escape}},
        {"\x1b[99;7X" "q", {unknown, {'q', 16}}},  // an unknown CSI sequence, taken whole
        {"\x1bOz" "q", {unknown, {'q', 16}}},      // an unknown SS3 sequence
        {"\x1b[[Z" "q", {unknown, {'q', 16}}},     // an unknown console-style sequence
        {"\x1b[23$" "q", {f11, {'q', 16}}},        // rxvt's Shift-F11
        {"\xc3\xa9" "\xe2\x82\xac" "\xf0\x9f\x98\x80" "q", {{130, 0}, unknown, unknown, {'q', 16}}},  // UTF-8
        {"\x80\xff" "q", {unknown, unknown, {'q', 16}}},  // bytes that begin nothing
        {"\x1b[1;\x1bOP", {f(1)}},                 // a sequence cut off by the next one
    };
    // clang-format on
    for (const auto& [bytes, keys] : cases) {
        KeyDecoder decoder(key_table_for_current_terminal());
        EXPECT_EQ(decode_all(decoder, bytes), keys) << testing::PrintToString(bytes);
    }
}

TEST(KeyDecoder, TellsAltKeysTypedKeysAndTerminalRepliesApart) {
    TerminfoEntry entry("xterm");
    ASSERT_TRUE(entry.loaded());
    const std::string long_parameters(40, '1');
    const std::string long_text(300, 'x');
    // clang-format off
    const std::vector<std::pair<std::string, std::vector<KeyEvent>>> cases{
        // Alt forms: Esc and a character is one key, character code 0 and the key's scan code; a
        // lone Esc is still Esc.
        {"\x1b" "1", {{0, 2}}},
        {"\x1b" "0" "\x1b)", {{0, 11}, {0, 11}}},
        {"\x1b-" "\x1b=" "\x1b ", {{0, 12}, {0, 13}, {0, 57}}},
        {"\x1by" "\x1bY", {{0, 21}, {0, 21}}},
        {"\x1b[", {{0, 26}}},                       // Alt-[ once nothing follows
        {"\x1bO", {{0, 24}}},
        {"\x1bP", {{0, 25}}},
        {"\x1b", {escape}},
        {"\x1b\x1b", {escape, escape}},
        // Several keys in one read stay several keys.
        {"\x1b[A\x1b[A\x1b[A\x1b[A", {up, up, up, up}},
        {"\x1bOA\x1b[A" "11", {up, up, {'1', 2}, {'1', 2}}},
        // Characters the code page has come as their code; keys the machine lacks as the unknown key.
        {"\xc3\xa9" "\xc3\xbc" "\xc2\xa3", {{130, 0}, {129, 0}, {156, 0}}},
        {"\xe2\x82\xac", {unknown}},
        {"\x1b[23~" "\x1b[24~" "\x1b[24;5~", {f11, f12, f12}},
        {"\x1b[57;3u", {unknown}},
        // Ctrl-J is not Enter.
        {"\n" "\r", {ctrl_j, enter}},
        // The keypad in both forms: keypad transmit mode (SS3) and without it (CSI).
        {"\x1bOx" "\x1bOr" "\x1b[A" "\x1b[B", {up, down, up, down}},
        {"\x1bOE" "\x1b[E" "\x1bOu", {{0, 76}, {0, 76}, {0, 76}}},
        // Terminal replies are swallowed whole: cursor position, focus, paste brackets (their
        // contents are keys), device attributes, mouse reports in X10, SGR and urxvt form.
        {"\x1b[24;80R" "q", {{'q', 16}}},
        {"\x1b[I" "\x1b[O" "q", {{'q', 16}}},
        {"\x1b[200~" "hi" "\x1b[201~", {{'h', 35}, {'i', 23}}},
        {"\x1b[?62;22c" "\x1b[>41;330;0c" "q", {{'q', 16}}},
        {"\x1b[M !!" "\x1b[M\xff\xfe\xfd" "\x1b[M#4q" "1", {{'1', 2}}},
        {"\x1b[<0;10;5M" "\x1b[<0;10;5m" "\x1b[32;10;5M" "q", {{'q', 16}}},
        // OSC, DCS and APC strings, ended by BEL or the string terminator.
        {"\x1b]11;rgb:0000/0000/0000\x07" "q", {{'q', 16}}},
        {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\" "q", {{'q', 16}}},
        {"\x1bP1$r0m\x1b\\" "\x1b_Gi=1;OK\x1b\\" "q", {{'q', 16}}},
        // Sequences too long to hold are skipped to their end.
        {"\x1b[" + long_parameters + "m" "q", {{'q', 16}}},
        {"\x1b[" + long_parameters + "\x1b[A", {up}},
        {"\x1b]52;c;" + long_text + "\x07" "q", {{'q', 16}}},
        {"\x1bP" + long_text + "\x1b\\" "q", {{'q', 16}}},
        // 8-bit CSI, whatever it carries.
        {"\x9b" "24;80R" "\x9b" "A" "\x9b" "?1;2c" "q", {{'q', 16}}},
    };
    // clang-format on
    for (const auto& [bytes, keys] : cases) {
        KeyDecoder decoder(key_table_for_current_terminal());
        EXPECT_EQ(decode_all(decoder, bytes), keys) << testing::PrintToString(bytes);
    }
}

TEST(KeyDecoder, KeepsSkippingALongSequenceAcrossReads) {
    KeyDecoder decoder(fixed_key_sequences());
    std::vector<KeyEvent> keys;
    decoder.feed("\x1b]52;c;" + std::string(100, 'a'), keys);
    decoder.feed(std::string(100, 'b'), keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(decoder.pending_wait());  // nothing to decide: the string goes on to its end
    decoder.feed("\x1b\\q", keys);
    EXPECT_EQ(keys, (std::vector<KeyEvent>{{'q', 16}}));
    // A string whose end does not come is still a string after a pause; an Esc ends it.
    keys.clear();
    decoder.feed("\x1bP" + std::string(100, 'c'), keys);
    decoder.timeout_passed(keys);
    decoder.feed("q", keys);
    EXPECT_TRUE(keys.empty());
    decoder.feed("\x1b", keys);
    EXPECT_EQ(decoder.pending_wait(), KeyDecoder::sequence_wait);
    decoder.timeout_passed(keys);
    decoder.feed("q", keys);
    EXPECT_EQ(keys, (std::vector<KeyEvent>{{'q', 16}}));
}

// A sequence whose bytes come with a pause longer than the decoder waits between them (a slow
// line, a terminal busy elsewhere): its rest is swallowed too, never typed as keys. Each case is
// the reads, with the wait passing between them, and the keys that come of all of them.
TEST(KeyDecoder, SwallowsASequenceSplitByAPause) {
    // clang-format off
    const std::vector<std::pair<std::vector<std::string>, std::vector<KeyEvent>>> cases{
        // An OSC title, a DCS and an APC reply, split anywhere, in as many pieces as it comes.
        {{"\x1b]0;ti", "4\x07" "q"}, {{'q', 16}}},
        {{"\x1b]0", ";title", "4", "\x1b\\" "q"}, {{'q', 16}}},
        {{"\x1bP1$r", "0m\x1b", "\\q"}, {{'q', 16}}},
        {{"\x1b_Gi=1", ";OK\x1b\\" "4"}, {{'4', 5}}},
        // A control sequence (cursor position report, a key with a modifier), a mouse report in
        // SGR and in X10 form, at every point of the report.
        {{"\x1b[24;", "80R" "q"}, {{'q', 16}}},
        {{"\x1b[1;5", "A" "q"}, {{'q', 16}}},
        {{"\x1b[<0;10", ";5M" "q"}, {{'q', 16}}},
        {{"\x1b[M", " !!" "q"}, {{'q', 16}}},
        {{"\x1b[M#", "4q" "1"}, {{'1', 2}}},
        {{"\x1b[M#4", "q" "1"}, {{'1', 2}}},
        // 8-bit CSI, SS3, DCS, OSC and APC: swallowed whole, split or not.
        {{"\x9b" "24;", "80R" "q"}, {{'q', 16}}},
        {{"\x8f" "A" "\x8f", "B" "q"}, {{'q', 16}}},
        {{"\x90" "1$r0m\x9c" "\x90" "x", "y\x1b\\" "q"}, {{'q', 16}}},
        {{"\x9d" "0;t\x07" "\x9f" "G", "i=1\x9c" "q"}, {{'q', 16}}},
        // An Esc ends whatever was cut short: the key after it is that key.
        {{"\x1b]0;ti", "\x1b[A"}, {up}},
        {{"\x1b[1;", "\x1b[A"}, {up}},
        {{"\x1b[M#", "\x1b[A"}, {up}},
        // Esc and a sequence's first character alone are still that Alt key.
        {{"\x1b[", "4"}, {{0, 26}, {'4', 5}}},
        {{"\x1b]", "4"}, {{0, 27}, {'4', 5}}},
    };
    // clang-format on
    for (const auto& [reads, keys] : cases) {
        KeyDecoder decoder(fixed_key_sequences());
        std::vector<KeyEvent> decoded;
        for (const std::string& bytes : reads) {
            if (&bytes != &reads.front()) decoder.timeout_passed(decoded);
            decoder.feed(bytes, decoded);
        }
        EXPECT_EQ(decoded, keys) << testing::PrintToString(reads);
    }
}

// SGR mouse reports: each case is the reads (no pause between them), the pointer events at
// terminal cells, and the keys; a report never leaks a byte as a key, whole or malformed.
TEST(KeyDecoder, TakesSgrMouseReportsApartFromTheKeys) {
    using Kind = PointerEvent::Kind;
    constexpr auto L = PointerButton::left;
    constexpr auto R = PointerButton::right;
    constexpr auto none = PointerButton::none;
    const KeyEvent q{'q', 16};
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::vector<PointerEvent> events;
        std::vector<KeyEvent> keys;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"press and release", {"\x1b[<0;12;5M\x1b[<0;12;5mq"},
         {{Kind::press, L, 5, 12}, {Kind::release, L, 5, 12}}, {q}},
        {"the right button, with Shift and Ctrl", {"\x1b[<22;3;4M"}, {{Kind::press, R, 4, 3, true, true, false}}, {}},
        {"Alt", {"\x1b[<8;1;1M"}, {{Kind::press, L, 1, 1, false, false, true}}, {}},
        {"moves with the button held, and without", {"\x1b[<32;13;5M\x1b[<35;14;6M"},
         {{Kind::move, L, 5, 13}, {Kind::move, none, 6, 14}}, {}},
        {"the wheel", {"\x1b[<64;2;3M\x1b[<65;2;3M"}, {{Kind::wheel_up, none, 3, 2}, {Kind::wheel_down, none, 3, 2}}, {}},
        {"split anywhere across reads", {"\x1b", "[<", "0;1", "2;", "5", "Mq"}, {{Kind::press, L, 5, 12}}, {q}},
        {"8-bit CSI", {"\x9b<2;7;8M"}, {{Kind::press, R, 8, 7}}, {}},
        {"large coordinates", {"\x1b[<0;300;120M"}, {{Kind::press, L, 120, 300}}, {}},
        // Out of shape: swallowed, no event, the key after it still a key.
        {"two numbers", {"\x1b[<0;12Mq"}, {}, {q}},
        {"four numbers", {"\x1b[<0;1;2;3Mq"}, {}, {q}},
        {"an empty number", {"\x1b[<0;;5Mq"}, {}, {q}},
        {"a colon", {"\x1b[<0:1;2;3Mq"}, {}, {q}},
        {"column 0", {"\x1b[<0;0;5Mq"}, {}, {q}},
        {"six digits", {"\x1b[<0;123456;5Mq"}, {}, {q}},
        {"the wheel sideways, a release of the wheel", {"\x1b[<66;1;1M\x1b[<64;1;1mq"}, {}, {q}},
        {"an extra button", {"\x1b[<128;1;1Mq"}, {}, {q}},
        {"a press of no button", {"\x1b[<3;1;1Mq"}, {}, {q}},
        {"longer than any sequence", {"\x1b[<0;" + std::string(40, '1') + ";5Mq"}, {}, {q}},
        {"cut short by an Esc", {"\x1b[<0;12\x1b[A"}, {}, {up}},
    };
    // clang-format on
    for (const Case& c : cases) {
        KeyDecoder decoder(fixed_key_sequences());
        std::vector<KeyEvent> keys;
        for (const std::string& bytes : c.reads) decoder.feed(bytes, keys);
        if (decoder.pending_wait()) decoder.timeout_passed(keys);
        std::vector<PointerEvent> events;
        decoder.take_pointer_reports(events);
        EXPECT_EQ(events, c.events) << c.what;
        EXPECT_EQ(keys, c.keys) << c.what;
    }
}

TEST(KeyDecoder, WaitsBrieflyForALoneEscAndLongerInsideASequence) {
    KeyDecoder decoder(fixed_key_sequences());
    std::vector<KeyEvent> keys;
    EXPECT_FALSE(decoder.pending_wait());
    decoder.feed("\x1b", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(decoder.pending_wait(), KeyDecoder::lone_key_wait);
    decoder.feed("[", keys);
    EXPECT_EQ(decoder.pending_wait(), KeyDecoder::sequence_wait);
    // The rest arrives in a later read: still one key.
    decoder.feed("A", keys);
    EXPECT_EQ(keys, std::vector<KeyEvent>{up});
    EXPECT_FALSE(decoder.pending_wait());
    // A sequence whose rest comes late is still that sequence, and what follows it is read afresh.
    keys.clear();
    decoder.feed("\x1b[1;", keys);
    decoder.timeout_passed(keys);
    EXPECT_FALSE(decoder.pending_wait());
    decoder.feed(
        "A"
        "q",
        keys);
    EXPECT_EQ(keys, (std::vector<KeyEvent>{{'q', 16}}));
}

TEST(KeyDecoder, LaterTableRowsWin) {
    KeyDecoder decoder({{"\x1b[23~", KeyEvent{0, 133}}, {"\x1b[23~", f(1)}});
    EXPECT_EQ(decode_all(decoder, "\x1b[23~"), std::vector<KeyEvent>{f(1)});
}

TEST(KeyQueue, LetsEachKeyInOncePerPollingPointAfterTheOneThatHandledItAndKeepsTrapKeysWhenFull) {
    const KeyEvent a{'a', 30};
    const KeyEvent b{'b', 48};
    KeyQueue queue(4);
    std::vector<KeyEvent> taken;
    const auto take = [&](std::uint64_t polls, bool force = false) {
        taken.clear();
        return queue.take(taken, polls, force);
    };
    queue.push({up, up, a, up});
    EXPECT_TRUE(take(10));
    EXPECT_EQ(taken, std::vector<KeyEvent>{up});
    // The polling point after the one where Up entered handles that press: the next Up waits, and
    // everything behind it.
    EXPECT_TRUE(take(11));
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(take(12));
    EXPECT_EQ(taken, (std::vector<KeyEvent>{up, a}));
    EXPECT_TRUE(take(12));
    EXPECT_TRUE(taken.empty());
    // A machine that waits for a key with no polling point to come takes it anyway.
    EXPECT_FALSE(take(12, true));
    EXPECT_EQ(taken, std::vector<KeyEvent>{up});
    EXPECT_FALSE(take(20));
    EXPECT_TRUE(taken.empty());
    // Six presses into room for four: the two trap keys take the places of the newest others.
    queue.push({a, b, up, down});
    queue.push({f(1), f(2)});
    EXPECT_FALSE(take(30));
    EXPECT_EQ(taken, (std::vector<KeyEvent>{up, down, f(1), f(2)}));
}

// 300 refused characters pasted, then F9: only as many as the keyboard's ring holds wait, and F9
// comes behind them, not behind all 300.
TEST(KeyQueue, ABurstBeyondTheRingIsLostButATrapsKeyIsKept) {
    const KeyEvent bang{'!', 2};
    KeyQueue queue;
    queue.push(std::vector<KeyEvent>(300, bang));
    queue.push({f(9)});
    queue.push({KeyEvent{'a', 30}});
    std::vector<KeyEvent> taken;
    for (std::uint64_t polls = 0; polls < 1000 && queue.take(taken, polls); polls += 2) {
    }
    std::vector<KeyEvent> expected(KeyQueue::ring_capacity - 1, bang);
    expected.push_back(f(9));
    EXPECT_EQ(taken, expected);
    // Once taken, there is room again.
    taken.clear();
    queue.push({bang});
    EXPECT_FALSE(queue.take(taken, 2000));
    EXPECT_EQ(taken, std::vector<KeyEvent>{bang});
}

// Out of memory while the reader's thread builds its decoder: the failure reaches the program
// thread (which ends the run as an internal error) instead of ending the process from the thread.
TEST(KeyReader, AFailureOnItsThreadIsThrownOnTheProgramThread) {
    int keys_pipe[2];
    int signal_pipe[2];
    ASSERT_EQ(::pipe(keys_pipe), 0);
    ASSERT_EQ(::pipe(signal_pipe), 0);
    {
        InputSignal input;
        KeyReader reader(keys_pipe[0], signal_pipe[0], KeyReader::Ending{});
        reader.set_input_signal(&input);
        EXPECT_NO_THROW(reader.rethrow_failure());
        reader.start([]() -> KeyDecoder { throw std::bad_alloc(); });
        reader.wait_until(no_deadline);  // woken by the failure
        EXPECT_TRUE(input.pass_polling_point());
        EXPECT_THROW(reader.rethrow_failure(), std::bad_alloc);
        reader.stop();
    }
    for (const int fd : {keys_pipe[0], keys_pipe[1], signal_pipe[0], signal_pipe[1]}) ::close(fd);
}

// The reader on pipes instead of a terminal: keys, and signal numbers as the session's handler writes them.
TEST(KeyReader, DeliversSeveralKeysOfOneReadAsSeparatePressesAndRaisesTheSignalForTheRest) {
    int keys_pipe[2];
    int signal_pipe[2];
    ASSERT_EQ(::pipe(keys_pipe), 0);
    ASSERT_EQ(::pipe(signal_pipe), 0);
    InputSignal input;
    {
        KeyReader reader(keys_pipe[0], signal_pipe[0], KeyReader::Ending{});
        reader.set_input_signal(&input);
        reader.start(fixed_key_sequences());
        const std::string four_up = "\x1b[A\x1b[A\x1b[A\x1b[A";
        ASSERT_EQ(::write(keys_pipe[1], four_up.data(), four_up.size()), static_cast<ssize_t>(four_up.size()));
        // Polling points one after the other, as the console passes them: one Up at every second.
        std::vector<std::vector<KeyEvent>> batches;
        std::vector<std::uint64_t> entered_at;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (batches.size() < 4 && std::chrono::steady_clock::now() < give_up) {
            if (batches.empty()) reader.wait_until(KeyReader::monotonic_now() + std::chrono::milliseconds(100));
            const bool raised = input.pass_polling_point();
            if (!batches.empty()) {
                EXPECT_TRUE(raised) << "the signal fell with presses left";
            }
            input.lower();
            std::vector<KeyEvent> batch;
            reader.take_keys(batch, input.polls());
            if (batch.empty()) continue;
            batches.push_back(batch);
            entered_at.push_back(input.polls());
        }
        EXPECT_FALSE(input.pass_polling_point());  // nothing left
        ASSERT_EQ(entered_at.size(), 4U);
        for (std::size_t i = 1; i < entered_at.size(); ++i) EXPECT_EQ(entered_at[i], entered_at[i - 1] + 2);
        EXPECT_EQ(batches, (std::vector<std::vector<KeyEvent>>(4, {up})));

        const unsigned char winch = SIGWINCH;
        ASSERT_EQ(::write(signal_pipe[1], &winch, 1), 1);
        const auto second = [] { return KeyReader::monotonic_now() + std::chrono::seconds(1); };
        reader.wait_until(second());
        EXPECT_TRUE(reader.take_resize());
        EXPECT_FALSE(reader.take_resize());
        EXPECT_EQ(reader.ending_signal(), 0);
        const unsigned char term = SIGTERM;
        ASSERT_EQ(::write(signal_pipe[1], &term, 1), 1);
        reader.wait_until(second());
        EXPECT_EQ(reader.ending_signal(), SIGTERM);
    }
    for (int fd : {keys_pipe[0], keys_pipe[1], signal_pipe[0], signal_pipe[1]}) ::close(fd);
}

// The program thread's wait: to an absolute deadline on the system's monotonic clock, never ending
// before it, and cut short by a key.
TEST(KeyReader, WaitsUntilItsDeadlineOrAKey) {
    using std::chrono::milliseconds;
    int keys_pipe[2];
    int signal_pipe[2];
    ASSERT_EQ(::pipe(keys_pipe), 0);
    ASSERT_EQ(::pipe(signal_pipe), 0);
    {
        KeyReader reader(keys_pipe[0], signal_pipe[0], KeyReader::Ending{});
        reader.start(fixed_key_sequences());
        // Deadlines in a row: a later one after one that has passed waits again; the same one again
        // and one long past end at once.
        const Nanoseconds start = KeyReader::monotonic_now();
        for (const Nanoseconds deadline : {start + milliseconds(20), start + milliseconds(20), start + milliseconds(45),
                                           start - milliseconds(1000)}) {
            reader.wait_until(deadline);
            EXPECT_GE(KeyReader::monotonic_now(), deadline);
        }
        // A key, with a deadline far off or none at all.
        for (const Nanoseconds deadline : {KeyReader::monotonic_now() + std::chrono::seconds(30), no_deadline}) {
            std::thread typist([&] {
                std::this_thread::sleep_for(milliseconds(20));
                ASSERT_EQ(::write(keys_pipe[1], "\x1b[A", 3), 3);
            });
            const Nanoseconds waited_from = KeyReader::monotonic_now();
            reader.wait_until(deadline);
            typist.join();
            EXPECT_LT(KeyReader::monotonic_now() - waited_from, std::chrono::seconds(10));
            std::vector<KeyEvent> keys;
            // The key may still be on its way to the queue after a wake-up for the signal alone.
            for (int i = 0; keys.empty() && i < 100; ++i) {
                reader.take_keys(keys, static_cast<std::uint64_t>(10 * i), true);
                if (keys.empty()) std::this_thread::sleep_for(milliseconds(5));
            }
            EXPECT_EQ(keys, std::vector<KeyEvent>{up});
        }
    }
    for (int fd : {keys_pipe[0], keys_pipe[1], signal_pipe[0], signal_pipe[1]}) ::close(fd);
}

// The terminal's waits are timed on the system's clock: the program's clock must say where its
// moments fall there (a wrong epoch would make every wait end at once, or far too late).
TEST(KeyReader, TheProgramClockNamesItsMomentsOnTheSystemClock) {
    const MonotonicClock clock;
    const std::optional<Nanoseconds> mapped = clock.on_system_clock(clock.now());
    ASSERT_TRUE(mapped.has_value());
    const Nanoseconds difference = *mapped - KeyReader::monotonic_now();
    EXPECT_LT(std::chrono::abs(difference), std::chrono::milliseconds(100));
    EXPECT_EQ(clock.on_system_clock(Nanoseconds::max() - Nanoseconds{1}), Nanoseconds::max());
    EXPECT_EQ(VirtualClock{}.on_system_clock(Nanoseconds{5}), std::nullopt);
}

TEST(Cp437, EveryCodeButZeroRoundTrips) {
    for (int code = 1; code < 256; ++code) {
        const auto back = unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(code)));
        ASSERT_TRUE(back.has_value()) << code;
        EXPECT_EQ(*back, code);
    }
    EXPECT_EQ(cp437_to_unicode(0), U' ');
    EXPECT_EQ(unicode_to_cp437(U' '), 32);
    EXPECT_EQ(unicode_to_cp437(U'\0'), 0);
}

// The one UTF-8 decoder of the package (the key decoder, the window's text, flipreel-screen's text
// files): characters, malformed bytes to skip, and a sequence still to be finished.
TEST(Utf8, TakesOneSequenceOffTheFront) {
    using Kind = Utf8Step::Kind;
    struct Case {
        std::string_view text;
        Kind kind;
        char32_t character;
        std::size_t length;
    };
    const Case cases[] = {
        {"A!", Kind::character, U'A', 1},
        {"\xC3\xA9x", Kind::character, U'é', 2},
        {"\xE2\x96\x91", Kind::character, U'░', 3},
        {"\xF0\x9F\x98\x80", Kind::character, U'\U0001F600', 4},
        {"\x80", Kind::malformed, 0, 1},              // a continuation byte on its own
        {"\xC0\xAF", Kind::malformed, 0, 1},          // an overlong start
        {"\xF5\x80\x80\x80", Kind::malformed, 0, 1},  // past U+10FFFF
        {"\xE2\x96"
         "A",
         Kind::malformed, 0, 2},  // the start of a sequence, then a character
        {"\xE2\x96", Kind::incomplete, 0, 2},
        {"\xF0", Kind::incomplete, 0, 1},
    };
    for (const Case& c : cases) {
        const Utf8Step step = next_utf8(c.text);
        EXPECT_EQ(step.kind, c.kind) << testing::PrintToString(c.text);
        EXPECT_EQ(step.length, c.length) << testing::PrintToString(c.text);
        if (c.kind == Kind::character) {
            EXPECT_EQ(step.character, c.character);
        }
    }
    // What append_utf8 writes, next_utf8 reads back.
    for (int code = 1; code < 256; ++code) {
        std::string text;
        append_utf8(cp437_to_unicode(static_cast<std::uint8_t>(code)), text);
        const Utf8Step step = next_utf8(text);
        EXPECT_EQ(step.character, cp437_to_unicode(static_cast<std::uint8_t>(code)));
        EXPECT_EQ(step.length, text.size());
    }
}

TEST(Cp437, ShowsTheCodePageGlyphs) {
    // clang-format off
    const std::vector<std::pair<int, char32_t>> glyphs{
        {1, U'☺'}, {3, U'♥'}, {15, U'☼'}, {17, U'◄'}, {22, U'▬'}, {24, U'↑'}, {25, U'↓'}, {31, U'▼'},
        {65, U'A'}, {127, U'⌂'}, {128, U'Ç'}, {158, U'₧'}, {176, U'░'}, {179, U'│'}, {196, U'─'},
        {201, U'╔'}, {205, U'═'}, {217, U'┘'}, {219, U'█'}, {224, U'α'}, {225, U'ß'}, {227, U'π'},
        {237, U'φ'}, {249, U'∙'}, {250, U'·'}, {254, U'■'}, {255, U'\u00A0'},
    };
    // clang-format on
    for (const auto& [code, glyph] : glyphs)
        EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(code)), glyph) << code;
    EXPECT_EQ(unicode_to_cp437(U'β'), 225);
    EXPECT_EQ(unicode_to_cp437(U'€'), std::nullopt);
    EXPECT_EQ(unicode_to_cp437(U'é'), 130);
}

std::u32string wide_row(const std::vector<std::uint8_t>& codes) {
    std::u32string row;
    for (std::uint8_t code : codes) {
        const WideGlyph glyph = wide_glyph(code);
        row += glyph.left;
        row += glyph.right;
    }
    return row;
}

TEST(Cp437, WideCellsJoinLinesAndBlocksToTheRight) {
    EXPECT_EQ(wide_row({0xC9, 0xCD, 0xCB, 0xCD, 0xBB}), U"╔═══╦═══╗ ");
    EXPECT_EQ(wide_row({0xDA, 0xC4, 0xC2, 0xBF}), U"┌───┬─┐ ");
    EXPECT_EQ(wide_row({0xD5, 0xD6, 0xC7, 0xB6, 0xB3}), U"╒═╓─╟─╢ │ ");
    EXPECT_EQ(wide_row({0xDB, 0xDF, 0xDC, 0xB0, 0xB1, 0xB2}), U"██▀▀▄▄░░▒▒▓▓");
    EXPECT_EQ(wide_row({0xDD, 0xDE}), U"█  █");
    EXPECT_EQ(wide_row({'O', 'K', 0x11, 0xFE}), U"O K ◄ ■ ");
}

TEST(Palette, PicksTheDepthFromTheColourCount) {
    EXPECT_EQ(colour_depth_for(16'777'216), ColourDepth::xterm256);
    EXPECT_EQ(colour_depth_for(256), ColourDepth::xterm256);
    EXPECT_EQ(colour_depth_for(88), ColourDepth::sixteen);
    EXPECT_EQ(colour_depth_for(16), ColourDepth::sixteen);
    EXPECT_EQ(colour_depth_for(8), ColourDepth::eight);
    EXPECT_EQ(colour_depth_for(2), ColourDepth::monochrome);
    EXPECT_EQ(colour_depth_for(-1), ColourDepth::monochrome);
}

TEST(Palette, Xterm256UsesTheNearestFixedColours) {
    // Worked out by hand from the cube levels 0, 95, 135, 175, 215, 255 and the grey ramp 8 + 10n.
    const std::vector<int> expected{16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(xterm256_colour(colour), expected[static_cast<std::size_t>(colour)]) << colour;
}

TEST(Palette, ChoosesColoursAndAttributesForEachDepth) {
    struct Case {
        ColourDepth depth;
        int foreground;
        int background;
        TerminalColours expected;
    };
    // clang-format off
    const std::vector<Case> cases{
        {ColourDepth::xterm256, 14, 1, {227, 19}},
        {ColourDepth::xterm256, 6, 0, {130, 16}},
        {ColourDepth::sixteen, 14, 1, {11, 4}},          // ANSI order: red is 1, blue 4
        {ColourDepth::sixteen, 6, 4, {3, 1}},
        {ColourDepth::sixteen, 3, 9, {6, 12}},
        {ColourDepth::eight, 14, 1, {3, 4, true}},       // bright foregrounds are bold
        {ColourDepth::eight, 7, 0, {7, 0, false}},
        {ColourDepth::eight, 8, 12, {0, 1, true}},       // a bright border loses its brightness
        {ColourDepth::monochrome, 15, 1, {-1, -1, true, false}},
        {ColourDepth::monochrome, 7, 0, {-1, -1, false, false}},
        {ColourDepth::monochrome, 0, 7, {-1, -1, false, true}},   // dark on light: reversed
        {ColourDepth::monochrome, 1, 1, {-1, -1, false, false, true}},  // cannot be seen
    };
    // clang-format on
    for (const Case& c : cases) {
        const TerminalColours got = terminal_colours(c.depth, c.foreground, c.background);
        EXPECT_EQ(got, c.expected) << "depth " << static_cast<int>(c.depth) << " fg " << c.foreground << " bg "
                                   << c.background << ": got " << got.foreground << "/" << got.background << " bold "
                                   << got.bold << " reverse " << got.reverse << " hidden " << got.hidden;
    }
}

TEST(Palette, WithoutColourBurstColoursBecomeGreysThatStayVisible) {
    EXPECT_EQ(grey_of(0), 0);
    EXPECT_EQ(grey_of(1), 8);
    EXPECT_EQ(grey_of(7), 7);
    EXPECT_EQ(grey_of(14), 15);
    EXPECT_EQ(grey_of(15), 15);
}

TEST(TerminalLayout, PlacesThePicture) {
    using W = TerminalOptions::Wide40;
    struct Case {
        int columns, rows, width;
        W wide40;
        int shift_columns, shift_rows;
        PictureLayout expected;
    };
    // clang-format off
    const std::vector<Case> cases{
        //                             fits  cell left top cols rows need
        {100, 30, 40, W::automatic, 0, 0, {true, 2, 10, 2, 80, 25, 40, 25}},
        {81, 25, 40, W::automatic, 0, 0,  {true, 1, 20, 0, 40, 25, 40, 25}},   // no room for a margin: single
        {80, 25, 40, W::on, 0, 0,         {true, 2, 0, 0, 80, 25, 40, 25}},
        {79, 25, 40, W::on, 0, 0,         {true, 1, 19, 0, 40, 25, 40, 25}},
        {120, 40, 40, W::off, 0, 0,       {true, 1, 40, 7, 40, 25, 40, 25}},
        {90, 30, 80, W::on, 0, 0,         {true, 1, 5, 2, 80, 25, 80, 25}},
        {100, 30, 40, W::automatic, 3, -1, {true, 2, 16, 1, 80, 25, 40, 25}},  // shifts count in cells
        {100, 30, 40, W::automatic, 99, 99, {true, 2, 20, 5, 80, 25, 40, 25}}, // clamped to the margin
        {100, 30, 80, W::automatic, -99, -99, {true, 1, 0, 0, 80, 25, 80, 25}},
        {79, 25, 80, W::automatic, 0, 0,  {false, 1, 0, 0, 80, 25, 80, 25}},
        {40, 24, 40, W::automatic, 0, 0,  {false, 1, 0, 0, 40, 25, 40, 25}},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(layout_picture(c.columns, c.rows, c.width, c.wide40, c.shift_columns, c.shift_rows), c.expected)
            << c.columns << "x" << c.rows << " width " << c.width << " shift " << c.shift_columns << ","
            << c.shift_rows;
    }
    const PictureLayout small = layout_picture(70, 20, 80, W::automatic, 0, 0);
    EXPECT_EQ(too_small_notice(small, 70, 20), "Flipreel needs a terminal of at least 80x25 (this one is 70x20)");
    const std::string notice = too_small_notice(layout_picture(30, 10, 40, W::automatic, 0, 0), 30, 10);
    EXPECT_EQ(wrap_notice(notice, 80), std::vector<std::string>{notice});
    EXPECT_EQ(wrap_notice(notice, 30),
              (std::vector<std::string>{"Flipreel needs a terminal of", "at least 40x25", "(this one is 30x10)"}));
    EXPECT_EQ(wrap_notice(notice, 50),
              (std::vector<std::string>{"Flipreel needs a terminal of at least 40x25", "(this one is 30x10)"}));
}

// ---- The host on a pseudo-terminal, in a child process whose controlling terminal it is.

struct PtyChild {
    pid_t pid = -1;
    int master = -1;
    std::string output;

    // Reads the child's terminal output until it contains text, or for at most the given time.
    bool read_until(const std::string& text, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (output.find(text) == std::string::npos) {
            const auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (remaining.count() <= 0) return false;
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(remaining.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) return false;
            output.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int wait_for_exit() {
        int status = 0;
        while (read_until("\x01never\x01", std::chrono::milliseconds(200))) {
        }
        ::waitpid(pid, &status, 0);
        ::close(master);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
};

struct ChildSetup {
    unsigned short rows = 30;
    unsigned short columns = 100;
    int key_count = 1;
    // Run in the child before the host takes the terminal.
    std::function<void()> before_host;
    // Instead of waiting for keys, present full 80-column pages that differ from each other, one
    // after the other, until the run ends.
    bool keep_drawing = false;
    // The host runs in a process group of its own in the terminal's foreground, under a parent that
    // waits for it as a shell does (stops are for such a group only).
    bool under_a_shell = false;
    // Instead of the page of HELLOs: these 40-column pages, the next one at every key n, until q.
    std::vector<std::vector<std::uint8_t>> pages;
    // Run once the first page is shown, before the keys are waited for.
    std::function<void(TerminalHost&, const Clock&)> script;
    // Pointer reports on after the first page (before the script); each event is written out as
    // "PTR kind,button,row,column" as it comes, until the key q.
    bool pointer = false;
};

void write_pointer_events(const std::vector<PointerEvent>& events) {
    for (const PointerEvent& e : events) {
        const std::string line = "PTR " + std::to_string(static_cast<int>(e.kind)) + "," +
                                 std::to_string(static_cast<int>(e.button)) + "," + std::to_string(e.row) + "," +
                                 std::to_string(e.column) + "\r\n";
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
    }
}

// In the child: the rest runs in a grandchild in the foreground, as a shell starts a job; the child
// ends as the grandchild does.
void become_a_job() {
    const pid_t job = ::fork();
    if (job == 0) {
        // The job puts itself in the foreground too, as a shell's child does: until then a
        // background group's first write or mode change would stop it. Taking the terminal from
        // the background needs the stop signal ignored for the moment.
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        return;
    }
    ::setpgid(job, job);
    ::tcsetpgrp(STDIN_FILENO, job);
    int status = 0;
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// The child shows a page of "HELLO"s with the cursor at row 3, column 5, then reports the keys it
// receives on its terminal as "KEYS c,s c,s ..." once it has key_count of them, and ends with 0.
PtyChild start_child(const ChildSetup& setup) {
    PtyChild child;
    winsize size{};
    size.ws_row = setup.rows;
    size.ws_col = setup.columns;
    child.pid = ::forkpty(&child.master, nullptr, nullptr, &size);
    if (child.pid != 0) return child;
    ::setenv("TERM", "xterm-256color", 1);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);  // a fatal signal's default action, without a core file
    if (setup.under_a_shell) become_a_job();
    if (setup.before_host) setup.before_host();
    MonotonicClock clock;
    std::vector<std::uint8_t> cells;
    for (int i = 0; i < 40 * 25; ++i) {
        cells.push_back(static_cast<std::uint8_t>("HELLO"[i % 5]));
        cells.push_back(0x1E);
    }
    std::vector<KeyEvent> keys;
    if (!setup.pages.empty()) {
        ::unsetenv("COLORTERM");  // the 256 colours of xterm-256color
        try {
            TerminalHost host(clock, nullptr);
            for (std::size_t shown = 0; shown < setup.pages.size();) {
                DisplayView view;
                view.cells = setup.pages[shown];
                host.present(view);
                keys.clear();
                host.wait_events(no_deadline, keys);
                for (const KeyEvent& key : keys) {
                    if (key.char_code == 'q') shown = setup.pages.size();
                    if (key.char_code == 'n' && shown + 1 < setup.pages.size()) ++shown;
                }
            }
        } catch (...) {
            ::_exit(99);
        }
        ::_exit(0);
    }
    try {
        TerminalHost host(clock, nullptr);
        DisplayView view;
        view.cells = cells;
        view.cursor_visible = true;
        view.cursor_row = 3;
        view.cursor_column = 5;
        host.present(view);
        if (setup.pointer) host.report_pointer(true);
        if (setup.script) setup.script(host, clock);
        for (bool quit = false; setup.pointer && !quit;) {
            host.wait_events(no_deadline, keys);
            std::vector<PointerEvent> events;
            host.take_pointer_events(events);
            write_pointer_events(events);
            for (const KeyEvent& key : keys) quit = quit || key.char_code == 'q';
        }
        std::vector<std::uint8_t> page(80 * 25 * 2);
        for (int n = 0; setup.keep_drawing; ++n) {
            for (std::size_t i = 0; i < page.size(); i += 2) {
                page[i] = static_cast<std::uint8_t>('A' + (n + static_cast<int>(i / 2)) % 26);
                page[i + 1] = static_cast<std::uint8_t>(1 + n % 7);
            }
            DisplayView moving;
            moving.width = 80;
            moving.cells = page;
            host.present(moving);
            host.wait_events(clock.now() + std::chrono::milliseconds(1), keys);
        }
        while (static_cast<int>(keys.size()) < setup.key_count) host.wait_events(no_deadline, keys);
    } catch (const EndRequest& request) {
        ::_exit(128 + request.signal_number);  // as main does, once the host has given the terminal back
    } catch (...) {
        ::_exit(99);  // never back into the test runner in the child
    }
    std::string report = "KEYS";
    for (const KeyEvent& key : keys)
        report += " " + std::to_string(key.char_code) + "," + std::to_string(key.scan_code);
    report += "\r\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, report.data(), report.size());
    ::_exit(0);
}

PtyChild start_host_child(int key_count) {
    ChildSetup setup;
    setup.key_count = key_count;
    return start_child(setup);
}

TEST(TerminalHost, DrawsThePageAndDeliversKeysFromTheTerminal) {
    PtyChild child = start_host_child(4);
    ASSERT_GT(child.pid, 0);
    // 40 columns on a 100-column terminal: doubled cells, so the letters stand one column apart.
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
    child.send("\x1bOP");
    child.send("q\x03\x1b[1;2P");
    ASSERT_TRUE(child.read_until("KEYS", std::chrono::seconds(5))) << child.output;
    ASSERT_TRUE(child.read_until("\r\n", std::chrono::seconds(5)));
    EXPECT_NE(child.output.find("KEYS 0,59 113,16 3,46 0,59"), std::string::npos) << child.output;
    EXPECT_EQ(child.wait_for_exit(), 0);
}

TEST(TerminalHost, EndsWith128PlusTheSignalAndRestoresTheTerminal) {
    PtyChild child = start_host_child(1);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
    ::kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait_for_exit(), 128 + SIGTERM);
    // The screen the program had is left (xterm's rmcup) and the cursor shown again.
    EXPECT_NE(child.output.find("\x1b[?1049l"), std::string::npos);
}

TEST(TerminalHost, EndsPromptlyWhenTheTerminalGoesAway) {
    PtyChild child = start_host_child(1);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
    ::close(child.master);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
}

// The line modes on the terminal's side: the program's raw ones, or a shell's again.
bool in_line_mode(int master) {
    termios modes{};
    return ::tcgetattr(master, &modes) == 0 && (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

// xterm's strings: the program's own screen and the keypad's transmit mode, on and off.
const std::string enter_screen = "\x1b[?1049h";
const std::string leave_screen = "\x1b[?1049l";
const std::string keypad_on = "\x1b[?1h\x1b=";
const std::string keypad_off = "\x1b[?1l\x1b>";

// A blink change just before a deadline is drawn by the drawing that follows the deadline, in the
// same wake-up; one well before it gets a wake-up and a drawing of its own.
TEST(TerminalHost, DrawsABlinkChangeWithTheDrawingAfterADeadlineThatFollowsClosely) {
    struct Case {
        std::chrono::milliseconds deadline_after_change;
        bool drawn_while_waiting;
    };
    for (const Case c : {Case{std::chrono::milliseconds(10), false}, Case{std::chrono::milliseconds(150), true}}) {
        ChildSetup setup;
        setup.key_count = 0;
        setup.script = [after = c.deadline_after_change](TerminalHost& host, const Clock& clock) {
            std::vector<std::uint8_t> cells;
            for (int i = 0; i < 40 * 25; ++i) {
                cells.push_back(static_cast<std::uint8_t>("BLINK"[i % 5]));
                cells.push_back(0x9E);
            }
            DisplayView view;
            view.cells = cells;
            host.present(view);
            const auto mark = [](std::string_view text) {
                [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
            };
            const Nanoseconds deadline =
                (clock.now() / TerminalHost::blink_phase + 1) * TerminalHost::blink_phase + after;
            mark("<wait>");
            std::vector<KeyEvent> keys;
            while (clock.now() < deadline) host.wait_events(deadline, keys);
            mark("<present>");
            host.present(view);
            mark("<end>");
        };
        PtyChild child = start_child(setup);
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(child.read_until("<end>", std::chrono::seconds(5))) << child.output;
        const std::size_t wait = child.output.find("<wait>");
        const std::size_t present = child.output.find("<present>");
        const std::size_t end = child.output.find("<end>");
        ASSERT_NE(wait, std::string::npos);
        ASSERT_NE(present, std::string::npos);
        const std::size_t drawn_while_waiting = present - wait - 6;
        const std::size_t drawn_after = end - present - 9;
        SCOPED_TRACE(c.deadline_after_change.count());
        EXPECT_EQ(drawn_while_waiting > 0, c.drawn_while_waiting) << drawn_while_waiting;
        EXPECT_EQ(drawn_after > 0, !c.drawn_while_waiting) << drawn_after;
        EXPECT_EQ(child.wait_for_exit(), 0);
    }
}

TEST(TerminalHost, TakesTheKeypadAndTurnsMouseReportsOffAndGivesTheKeypadBack) {
    PtyChild child = start_host_child(1);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
    EXPECT_NE(child.output.find(keypad_on), std::string::npos);
    EXPECT_NE(child.output.find("\x1b[?1000l"), std::string::npos);
    EXPECT_NE(child.output.find("\x1b[?1006l"), std::string::npos);
    EXPECT_FALSE(in_line_mode(child.master));
    child.send("q");
    EXPECT_EQ(child.wait_for_exit(), 0);
    EXPECT_NE(child.output.find(keypad_off), std::string::npos);
    EXPECT_NE(child.output.find(leave_screen), std::string::npos);
}

TEST(TerminalHost, GivesTheTerminalBackOnEveryFatalSignal) {
    for (const int signal_number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                                    SIGSYS, SIGTRAP, SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT}) {
        PtyChild child = start_host_child(1);
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
        ::kill(child.pid, signal_number);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        // The default action still happens: the child ends by the signal itself.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << strsignal(signal_number);
        EXPECT_TRUE(in_line_mode(child.master)) << strsignal(signal_number);
        while (child.read_until("\x01never\x01", std::chrono::milliseconds(50))) {
        }
        const std::size_t leave = child.output.rfind(leave_screen);
        EXPECT_NE(leave, std::string::npos) << strsignal(signal_number);
        EXPECT_NE(child.output.find(keypad_off), std::string::npos) << strsignal(signal_number);
        EXPECT_NE(child.output.find("\x1b[?25h"), std::string::npos) << strsignal(signal_number);  // cursor shown
        ::close(child.master);
    }
}

// Waits up to limit for the child to end without reading its terminal; its status as wait_for_exit
// gives it, or nothing when it is still running (it is then killed).
std::optional<int> exit_without_reading(PtyChild& child, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            return std::nullopt;
        }
        ::usleep(10'000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(TerminalHost, EndsOnASignalWhileTheTerminalReadsNothing) {
    for (const int signal_number : {SIGTERM, SIGHUP}) {
        ChildSetup setup;
        setup.keep_drawing = true;
        PtyChild child = start_child(setup);
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
        // From here on nobody reads: the pages fill the terminal's buffer within moments.
        ::usleep(300'000);
        ::kill(child.pid, signal_number);
        // It is to end within a second; twice that allows for a busy machine.
        EXPECT_EQ(exit_without_reading(child, std::chrono::seconds(2)), 128 + signal_number)
            << strsignal(signal_number);
        EXPECT_TRUE(in_line_mode(child.master));
        ::close(child.master);
    }
}

TEST(TerminalHost, DiscardsWhatWasTypedBeforeItStarted) {
    ChildSetup setup;
    // The child takes the terminal only once the keys typed ahead have arrived.
    setup.before_host = [] {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        ::poll(&fd, 1, 5000);
    };
    PtyChild child = start_child(setup);
    ASSERT_GT(child.pid, 0);
    child.send("4bad\r");
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
    child.send("q");
    ASSERT_TRUE(child.read_until("KEYS", std::chrono::seconds(5))) << child.output;
    ASSERT_TRUE(child.read_until("\r\n", std::chrono::seconds(5)));
    EXPECT_NE(child.output.find("KEYS 113,16\r"), std::string::npos) << child.output;
    EXPECT_EQ(child.wait_for_exit(), 0);
}

// A process's state letter as /proc gives it ('T' when stopped), read again until it is wanted or
// limit has passed.
char process_state_within(pid_t pid, char wanted, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_field, name_field;
        char state = '?';
        stat >> pid_field >> name_field >> state;
        if (state == wanted || std::chrono::steady_clock::now() >= end) return state;
        ::usleep(5'000);
    }
}

TEST(TerminalHost, StopsOnSuspendAndRepaintsAllWhenContinued) {
    ChildSetup setup;
    setup.under_a_shell = true;
    PtyChild child = start_child(setup);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
    const pid_t job = ::tcgetpgrp(child.master);
    ASSERT_GT(job, 0);
    ASSERT_NE(job, child.pid);
    child.output.clear();
    ::kill(-job, SIGTSTP);
    // Stopped with the terminal given back.
    ASSERT_TRUE(child.read_until(leave_screen, std::chrono::seconds(5))) << child.output;
    EXPECT_NE(child.output.find(keypad_off), std::string::npos);
    // The stop comes a moment after those bytes, once the modes are back; a continue sent before it
    // would be lost.
    ASSERT_EQ(process_state_within(job, 'T', std::chrono::seconds(5)), 'T');
    EXPECT_TRUE(in_line_mode(child.master));
    // Then the program goes on.
    child.output.clear();
    ::kill(-job, SIGCONT);
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
    const std::size_t screen = child.output.find(enter_screen);
    EXPECT_NE(screen, std::string::npos);
    EXPECT_LT(screen, child.output.find("H E L L O"));
    EXPECT_NE(child.output.find(keypad_on), std::string::npos);
    // All of the page again, not only what changed: every row of it.
    std::size_t rows_drawn = 0;
    for (std::size_t at = child.output.find("H E L L O"); at != std::string::npos;
         at = child.output.find("O H E L L O", at + 1))
        ++rows_drawn;
    EXPECT_GE(rows_drawn, 25U) << child.output;
    EXPECT_FALSE(in_line_mode(child.master));
    child.send("q");
    EXPECT_EQ(child.wait_for_exit(), 0);
}

const std::string mouse_on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
const std::string mouse_off = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

std::string sgr_report(int code, int terminal_row, int terminal_column, char final_byte = 'M') {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(terminal_column) + ";" +
           std::to_string(terminal_row) + final_byte;
}

// The picture's cells, not the terminal's: 40 columns doubled and centred on 100x30.
TEST(TerminalHost, ReportsTheMouseAtPictureCellsWhileAskedForAndTurnsReportsOffAtTheEnd) {
    ChildSetup setup;
    setup.pointer = true;
    PtyChild child = start_child(setup);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until(mouse_on, std::chrono::seconds(5))) << child.output;
    const PictureLayout layout = layout_picture(100, 30, 40, DoubledCells::automatic, 0, 0);
    ASSERT_EQ(layout.cell_columns, 2);
    ASSERT_GT(layout.left, 0);
    // Display cell (row 2, column 6) by either of its terminal columns; a press left of the picture
    // is nothing, its release there comes at the nearest cell.
    const int top = layout.top + 2;
    const int column_6 = layout.left + 5 * 2 + 1;
    child.send(sgr_report(0, top, column_6) + sgr_report(32, top + 1, column_6 + 1) + sgr_report(0, top, 1) +
               sgr_report(0, top + 24, 1, 'm') + sgr_report(65, top, column_6));
    ASSERT_TRUE(child.read_until("PTR 4,", std::chrono::seconds(5))) << child.output;
    const std::size_t first = child.output.find("PTR ");
    EXPECT_EQ(child.output.substr(first, child.output.find("PTR 4,") - first + 13),
              "PTR 0,1,2,6\r\nPTR 2,1,3,6\r\nPTR 1,1,25,1\r\nPTR 4,0,2,6\r\n");
    child.send("q");
    EXPECT_EQ(child.wait_for_exit(), 0);
    const std::size_t off = child.output.rfind(mouse_off);
    ASSERT_NE(off, std::string::npos);
    EXPECT_LT(child.output.rfind(mouse_on), off);
    EXPECT_LT(off, child.output.rfind(leave_screen));
}

TEST(TerminalHost, TurnsMouseReportsOffOnASignalAndASuspendAndOnAgainWhenContinued) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGSEGV}) {
        ChildSetup setup;
        setup.pointer = true;
        PtyChild child = start_child(setup);
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(child.read_until(mouse_on, std::chrono::seconds(5))) << child.output;
        child.output.clear();
        ::kill(child.pid, signal_number);
        child.wait_for_exit();
        EXPECT_NE(child.output.find(mouse_off), std::string::npos) << strsignal(signal_number);
    }
    ChildSetup setup;
    setup.pointer = true;
    setup.under_a_shell = true;
    PtyChild child = start_child(setup);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until(mouse_on, std::chrono::seconds(5))) << child.output;
    const pid_t job = ::tcgetpgrp(child.master);
    child.output.clear();
    ::kill(-job, SIGTSTP);
    ASSERT_TRUE(child.read_until(leave_screen, std::chrono::seconds(5))) << child.output;
    EXPECT_NE(child.output.find(mouse_off), std::string::npos);
    ASSERT_EQ(process_state_within(job, 'T', std::chrono::seconds(5)), 'T');
    child.output.clear();
    ::kill(-job, SIGCONT);
    ASSERT_TRUE(child.read_until(mouse_on, std::chrono::seconds(5))) << child.output;
    child.send("q");
    EXPECT_EQ(child.wait_for_exit(), 0);
}

// Another program run meanwhile gets the terminal without the mouse reports; they are on again
// when the terminal is taken back.
TEST(TerminalHost, LendsTheTerminalWithoutMouseReportsAndAsksForThemAgain) {
    ChildSetup setup;
    setup.pointer = true;
    setup.script = [](TerminalHost& host, const Clock&) {
        host.release();
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, "RELEASED\n", 9);
        host.retake();
    };
    PtyChild child = start_child(setup);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until("RELEASED", std::chrono::seconds(5))) << child.output;
    const std::size_t released = child.output.find("RELEASED");
    const std::size_t on = child.output.find(mouse_on);
    ASSERT_LT(on, released);
    EXPECT_LT(child.output.find(mouse_off, on), released);
    child.output.erase(0, released);
    EXPECT_TRUE(child.read_until(mouse_on, std::chrono::seconds(5))) << child.output;
    child.send("q");
    EXPECT_EQ(child.wait_for_exit(), 0);
}

// A program that never asks (the player): no mouse mode is turned on, the ones turned off at the
// start are the only mouse bytes, and a report that comes anyway is no key.
TEST(TerminalHost, NeverAsksForMouseReportsForAProgramThatDoesNot) {
    PtyChild child = start_host_child(1);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
    child.send(sgr_report(0, 3, 30) + "q");
    ASSERT_TRUE(child.read_until("KEYS", std::chrono::seconds(5))) << child.output;
    EXPECT_EQ(child.wait_for_exit(), 0);
    EXPECT_NE(child.output.find("KEYS 113,16\r"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("\x1b[?1000h"), std::string::npos);
    EXPECT_EQ(child.output.find("\x1b[?1002h"), std::string::npos);
    const std::size_t first_off = child.output.find("\x1b[?1006l");
    ASSERT_NE(first_off, std::string::npos);
    EXPECT_EQ(child.output.find("\x1b[?1006l", first_off + 1), std::string::npos);
}

// Another program has the terminal meanwhile (here the script, reading a line as a shell would): the
// terminal is given back as at a suspend, nothing of the other's input is read, and when it is taken
// again the page is drawn whole and what the other left unread is no key.
TEST(TerminalHost, LendsTheTerminalToAnotherProgramAndTakesItBackWhole) {
    ChildSetup setup;
    setup.key_count = 1;
    setup.script = [](TerminalHost& host, const Clock&) {
        host.release();
        const std::string released = "RELEASED\n";
        [[maybe_unused]] ssize_t written = ::write(STDOUT_FILENO, released.data(), released.size());
        std::array<char, 64> line{};
        (void)::read(STDIN_FILENO, line.data(), line.size());  // "go", once the test has looked
        // Then byte by byte, as a program in raw mode reads: three keys of it, a fourth left unread.
        termios modes{};
        ::tcgetattr(STDIN_FILENO, &modes);
        termios raw = modes;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        written = ::write(STDOUT_FILENO, "RAW\n", 4);
        std::string keys;
        while (keys.size() < 3) {
            const ssize_t got = ::read(STDIN_FILENO, line.data(), 3 - keys.size());
            if (got <= 0) break;
            keys.append(line.data(), static_cast<std::size_t>(got));
        }
        const std::string report = "GOT " + keys + "\n";
        written = ::write(STDOUT_FILENO, report.data(), report.size());
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
        host.retake();
    };
    PtyChild child = start_child(setup);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until("RELEASED", std::chrono::seconds(5))) << child.output;
    const std::size_t released = child.output.find("RELEASED");
    const std::size_t drawn = child.output.find("H E L L O");
    ASSERT_LT(drawn, released);
    EXPECT_NE(child.output.find(leave_screen, drawn), std::string::npos);
    EXPECT_LT(child.output.find(leave_screen, drawn), released);
    EXPECT_LT(child.output.find(keypad_off, drawn), released);
    EXPECT_TRUE(in_line_mode(child.master));
    // Keys for the other program, and one it leaves unread.
    child.output.erase(0, released);
    child.send("go\n");
    ASSERT_TRUE(child.read_until("RAW", std::chrono::seconds(5))) << child.output;
    child.send("xyzw");
    ASSERT_TRUE(child.read_until("GOT xyz", std::chrono::seconds(5))) << child.output;
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
    const std::size_t screen = child.output.find(enter_screen);
    EXPECT_NE(screen, std::string::npos);
    EXPECT_LT(screen, child.output.find("H E L L O"));
    EXPECT_NE(child.output.find(keypad_on), std::string::npos);
    std::size_t rows_drawn = 0;
    for (std::size_t at = child.output.find("H E L L O"); at != std::string::npos;
         at = child.output.find("O H E L L O", at + 1))
        ++rows_drawn;
    EXPECT_GE(rows_drawn, 25U) << child.output;
    EXPECT_FALSE(in_line_mode(child.master));
    child.send("q");
    ASSERT_TRUE(child.read_until("KEYS", std::chrono::seconds(5))) << child.output;
    ASSERT_TRUE(child.read_until("\r\n", std::chrono::seconds(5)));
    // q alone: neither the line nor the key the other program left.
    EXPECT_NE(child.output.find("KEYS 113,16\r"), std::string::npos) << child.output;
    EXPECT_EQ(child.wait_for_exit(), 0);
}

// The terminal, as a model of it shows the child's output from offset on.
void feed_from(model::TerminalModel& screen, const PtyChild& child, std::size_t& offset) {
    screen.feed(std::string_view(child.output).substr(offset));
    offset = child.output.size();
}

// A terminal as large as a pty can say (65535x65535): the picture is drawn on a part of it, without
// asking for memory for every cell of it (68 GB of terminal cells).
TEST(TerminalHost, DrawsOnAHugeTerminalWithoutACellForEachOfItsCells) {
    ChildSetup setup;
    setup.rows = 65535;
    setup.columns = 65535;
    PtyChild child = start_child(setup);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(20))) << child.output.substr(0, 2000);
    child.send("q");
    EXPECT_EQ(child.wait_for_exit(), 0);
}

// The terminal shrunk below the picture's size while a page is shown: the notice reads whole, each
// of its lines centred on a row of its own.
TEST(TerminalHost, TheTooSmallNoticeReadsWholeAfterAShrink) {
    PtyChild child = start_host_child(1);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << child.output;
    std::size_t offset = child.output.size();
    winsize size{};
    size.ws_row = 20;
    size.ws_col = 30;
    ASSERT_EQ(::ioctl(child.master, TIOCSWINSZ, &size), 0);
    ASSERT_TRUE(child.read_until("(this one is 30x20)", std::chrono::seconds(5))) << child.output;
    model::TerminalModel screen(30, 20);
    feed_from(screen, child, offset);
    const auto row_text = [&](int row) {
        std::string text;
        for (int column = 0; column < screen.columns(); ++column) {
            text += static_cast<char>(screen.at(row, column).glyph);
        }
        return text;
    };
    EXPECT_EQ(row_text(8), " Flipreel needs a terminal of ") << screen.text();
    EXPECT_EQ(row_text(9), "        at least 40x25        ") << screen.text();
    EXPECT_EQ(row_text(10), "     (this one is 30x20)      ") << screen.text();
    child.send("q");
    EXPECT_EQ(child.wait_for_exit(), 0);
}

// Pages that differ from the one before only in foreground colours, only in background colours, and
// in one character after the terminal was resized: after each the terminal shows the page.
TEST(TerminalHost, DrawsChangesOfColourAloneAndChangesAfterAResize) {
    std::vector<std::uint8_t> page;
    for (int i = 0; i < 40 * 25; ++i) {
        page.push_back(static_cast<std::uint8_t>("Flip reel"[i % 9]));
        page.push_back(static_cast<std::uint8_t>(0x17 + (i / 7) % 5));
    }
    ChildSetup setup;
    setup.pages.push_back(page);
    for (std::size_t i = 1; i < page.size(); i += 6) page[i] = static_cast<std::uint8_t>((page[i] & 0xF0) | 0x0C);
    setup.pages.push_back(page);
    for (std::size_t i = 3; i < page.size(); i += 10) page[i] = static_cast<std::uint8_t>((page[i] & 0x0F) | 0x40);
    setup.pages.push_back(page);
    page[(12 * 40 + 20) * 2] = '#';
    setup.pages.push_back(page);
    PtyChild child = start_child(setup);
    ASSERT_GT(child.pid, 0);
    model::TerminalModel screen(100, 30);
    std::size_t offset = 0;
    const auto settle = [&] {
        // Whatever the host writes for a step comes out within moments.
        while (child.read_until("\x01never\x01", std::chrono::milliseconds(300))) {
        }
        feed_from(screen, child, offset);
    };
    // What the terminal must show for a page: the doubled cells centred, black around them.
    const auto expect_showing = [&](const std::vector<std::uint8_t>& shown, const char* what) {
        const CellStyle style{ColourDepth::xterm256, true, true};
        const PictureLayout layout = layout_picture(screen.columns(), screen.rows(), 40, DoubledCells::automatic, 0, 0);
        const auto as_model = [](const TerminalCell& cell) {
            return model::Cell{cell.glyph,
                               {model::Colour::Kind::indexed, cell.foreground},
                               {model::Colour::Kind::indexed, cell.background},
                               cell.bold,
                               cell.reverse};
        };
        for (int row = 0; row < screen.rows(); ++row) {
            for (int column = 0; column < screen.columns(); ++column) {
                const int picture_row = row - layout.top;
                const int picture_column = column - layout.left;
                TerminalCell wanted = cell_look(style, U' ', 0, 0, false);
                if (picture_row >= 0 && picture_row < 25 && picture_column >= 0 && picture_column < 80) {
                    const auto at = static_cast<std::size_t>(picture_row * 40 + picture_column / 2) * 2;
                    wanted = character_cell_look(style, shown[at], shown[at + 1], 2, picture_column);
                }
                ASSERT_EQ(screen.at(row, column), as_model(wanted))
                    << what << ": row " << row << ", column " << column << "\n"
                    << screen.text();
            }
        }
    };
    ASSERT_TRUE(child.read_until("F l i p", std::chrono::seconds(5))) << child.output;
    settle();
    expect_showing(setup.pages[0], "the first page");
    child.send("n");
    settle();
    expect_showing(setup.pages[1], "foregrounds changed");
    child.send("n");
    settle();
    expect_showing(setup.pages[2], "backgrounds changed");
    winsize size{};
    size.ws_row = 28;
    size.ws_col = 90;
    ASSERT_EQ(::ioctl(child.master, TIOCSWINSZ, &size), 0);
    screen.resize(90, 28);
    settle();
    expect_showing(setup.pages[2], "resized");
    child.send("n");
    settle();
    expect_showing(setup.pages[3], "a character changed after the resize");
    // 40 columns doubled on 90, centred: the character changed last stands at row 1 + 12, column 5 + 40.
    EXPECT_EQ(screen.at(13, 45).glyph, U'#') << screen.text();
    child.send("q");
    EXPECT_EQ(child.wait_for_exit(), 0);
}

TEST(TerminalHost, UsesTheRealSizeOnceATerminalThatSaidNoneHasOne) {
    // The size comes with the resize signal, or without it (a signal that never reaches the program,
    // here held blocked).
    for (const bool signal_arrives : {true, false}) {
        ChildSetup setup;
        setup.rows = 0;
        setup.columns = 0;
        if (!signal_arrives) {
            setup.before_host = [] {
                sigset_t resize{};
                sigemptyset(&resize);
                sigaddset(&resize, SIGWINCH);
                ::sigprocmask(SIG_BLOCK, &resize, nullptr);
            };
        }
        PtyChild child = start_child(setup);
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(child.read_until("Flipreel needs", std::chrono::seconds(5))) << child.output;
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 100;
        ASSERT_EQ(::ioctl(child.master, TIOCSWINSZ, &size), 0);
        EXPECT_TRUE(child.read_until("H E L L O", std::chrono::seconds(5))) << "signal arrives: " << signal_arrives;
        child.send("q");
        EXPECT_EQ(child.wait_for_exit(), 0);
    }
}

}  // namespace
}  // namespace flipreel

#include <curses.h>
#include <fcntl.h>
#include <term.h>

namespace flipreel {

TerminfoEntry::TerminfoEntry(const char* name) : previous_(cur_term) {
    const int fd = ::open("/dev/null", O_RDWR);
    int status = 0;
    loaded_ = ::setupterm(name, fd, &status) == OK && status == 1;
    ::close(fd);
}

TerminfoEntry::~TerminfoEntry() {
    if (loaded_) ::del_curterm(cur_term);
    ::set_curterm(static_cast<TERMINAL*>(previous_));
}

}  // namespace flipreel
