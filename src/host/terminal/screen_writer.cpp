#include "host/terminal/screen_writer.hpp"

#define NCURSES_NOMACROS
#include <curses.h>

#include <cstdint>
#include <utility>

namespace flipreel {

void append_utf8(char32_t glyph, std::string& out) {
    const auto c = static_cast<std::uint32_t>(glyph);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string terminfo_capability(const char* name) {
    const char* value = ::tigetstr(name);
    // tigetstr gives (char*)-1 for a name that is not a string capability.
    if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) return {};
    // Padding ("$<5>") is a delay for old hardware terminals, not something to send.
    std::string text;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end != '\0' && *end != '>') ++end;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        text += *p;
    }
    return text;
}

namespace {

std::string expand(const std::string& format, int first, int second = 0) {
    if (format.empty()) return {};
    const char* result = ::tiparm(format.c_str(), first, second);
    return result == nullptr ? std::string() : std::string(result);
}

constexpr int colour_count = 256;

std::vector<std::string> expand_colours(const std::string& format) {
    std::vector<std::string> sequences;
    if (format.empty()) return sequences;
    for (int colour = 0; colour < colour_count; ++colour) sequences.push_back(expand(format, colour));
    return sequences;
}

}  // namespace

TerminalStrings TerminalStrings::from_current_terminal() {
    TerminalStrings strings;
    strings.cup = terminfo_capability("cup");
    strings.hpa = terminfo_capability("hpa");
    strings.cuf = terminfo_capability("cuf");
    strings.cuf1 = terminfo_capability("cuf1");
    strings.cr = terminfo_capability("cr");
    strings.cud1 = terminfo_capability("cud1");
    strings.sgr0 = terminfo_capability("sgr0");
    strings.bold = terminfo_capability("bold");
    strings.rev = terminfo_capability("rev");
    strings.setaf = terminfo_capability("setaf");
    strings.setab = terminfo_capability("setab");
    strings.last_cell_scrolls = ::tigetflag("am") > 0 && ::tigetflag("xenl") <= 0;
    return strings;
}

ScreenWriter::ScreenWriter(TerminalStrings strings)
    : strings_(std::move(strings)),
      foregrounds_(expand_colours(strings_.setaf)),
      backgrounds_(expand_colours(strings_.setab)) {}

void ScreenWriter::forget() {
    shown_known_ = false;
    pen_known_ = false;
    cursor_ = {};
}

void ScreenWriter::draw(std::span<const TerminalCell> frame, int columns, int rows, std::string& out) {
    const bool afresh = !shown_known_ || columns != columns_ || rows != rows_ || frame.size() != shown_.size();
    if (afresh) {
        shown_.assign(frame.begin(), frame.end());
        columns_ = columns;
        rows_ = rows;
        shown_known_ = true;
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const auto index =
                static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
            if (!afresh && shown_[index] == frame[index]) continue;
            shown_[index] = frame[index];
            // There the terminal would scroll the whole picture up a line: that cell stays as it is.
            if (strings_.last_cell_scrolls && row == rows - 1 && column == columns - 1) continue;
            write_cell(row, column, frame[index], out);
        }
    }
}

void ScreenWriter::move_cursor(int row, int column, std::string& out) {
    if (cursor_.row == row && cursor_.column == column) return;
    out += cheapest_move(row, column);
    cursor_ = {row, column};
}

void ScreenWriter::write_cell(int row, int column, const TerminalCell& cell, std::string& out) {
    move_cursor(row, column, out);
    set_pen(cell, out);
    append_utf8(cell.glyph == 0 ? U' ' : cell.glyph, out);
    // After the last column terminals differ (a pending wrap or not): the cursor is unknown there.
    cursor_ = column + 1 < columns_ ? Position{row, column + 1} : Position{};
}

void ScreenWriter::set_pen(const TerminalCell& cell, std::string& out) {
    // An attribute or colour can only be taken back by resetting all of them.
    const bool reset = !pen_known_ || (pen_.bold && !cell.bold) || (pen_.reverse && !cell.reverse) ||
                       (pen_.foreground >= 0 && cell.foreground < 0) || (pen_.background >= 0 && cell.background < 0);
    if (reset) out += strings_.sgr0;
    if (cell.bold && (reset || !pen_.bold)) out += strings_.bold;
    if (cell.reverse && (reset || !pen_.reverse)) out += strings_.rev;
    if (cell.foreground >= 0 && (reset || cell.foreground != pen_.foreground)) {
        out += colour(foregrounds_, cell.foreground);
    }
    if (cell.background >= 0 && (reset || cell.background != pen_.background)) {
        out += colour(backgrounds_, cell.background);
    }
    pen_ = cell;
    pen_known_ = true;
}

const std::string& ScreenWriter::colour(const std::vector<std::string>& sequences, int number) {
    static const std::string none;
    return number >= 0 && static_cast<std::size_t>(number) < sequences.size()
               ? sequences[static_cast<std::size_t>(number)]
               : none;
}

std::string ScreenWriter::cheapest_move(int row, int column) const {
    std::string best = expand(strings_.cup, row, column);
    const auto consider = [&best](std::string candidate) {
        if (!candidate.empty() && candidate.size() < best.size()) best = std::move(candidate);
    };
    const auto forward = [this](int distance) {
        std::string steps;
        if (distance <= 0) return steps;
        if (!strings_.cuf1.empty()) {
            for (int i = 0; i < distance; ++i) steps += strings_.cuf1;
        }
        std::string jump = expand(strings_.cuf, distance);
        if (steps.empty() || (!jump.empty() && jump.size() < steps.size())) steps = std::move(jump);
        return steps;
    };
    if (cursor_.row == row) {
        consider(expand(strings_.hpa, column));
        if (column > cursor_.column) {
            consider(forward(column - cursor_.column));
            consider(rewrite_to(column, best.size()));
        } else if (!strings_.cr.empty()) {
            consider(strings_.cr + forward(column));
        }
    } else if (cursor_.row >= 0 && cursor_.row + 1 == row && !strings_.cr.empty() && !strings_.cud1.empty()) {
        consider(strings_.cr + strings_.cud1 + forward(column));
    }
    return best;
}

std::string ScreenWriter::rewrite_to(int column, std::size_t limit) const {
    // The cells up to the target show what they already show; writing them again in the current
    // colours moves the cursor across them.
    std::string glyphs;
    if (!pen_known_ || !shown_known_) return glyphs;
    for (int between = cursor_.column; between < column; ++between) {
        const TerminalCell& cell = shown_[static_cast<std::size_t>(cursor_.row) * static_cast<std::size_t>(columns_) +
                                          static_cast<std::size_t>(between)];
        const bool same_pen = cell.foreground == pen_.foreground && cell.background == pen_.background &&
                              cell.bold == pen_.bold && cell.reverse == pen_.reverse;
        if (!same_pen || glyphs.size() >= limit) return {};
        append_utf8(cell.glyph == 0 ? U' ' : cell.glyph, glyphs);
    }
    return glyphs;
}

}  // namespace flipreel
