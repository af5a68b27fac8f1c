#pragma once
// What the terminal front-end draws: a terminal cell, and the columns of a row that changed.

#include <cstdint>

namespace flipreel {

// One terminal cell as drawn. Colours are terminal colours: an index (0-255), or 0xRRGGBB when the
// writer draws direct colour; -1 is the terminal's default.
struct TerminalCell {
    char32_t glyph = U' ';
    std::int32_t foreground = -1;
    std::int32_t background = -1;
    bool bold = false;
    bool reverse = false;
    friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// The columns of one terminal row that may differ from the frame drawn before: [first, end); none when
// first == end.
struct ChangedColumns {
    int first = 0;
    int end = 0;
    friend bool operator==(const ChangedColumns&, const ChangedColumns&) = default;
};

}  // namespace flipreel
