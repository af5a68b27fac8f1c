/*
 * Replays the bytes a program writes onto a grid of cells, as a terminal would show them. The
 * stream is cut into escape sequences, control bytes and UTF-8 characters; characters are stored
 * at the cursor in the pen's colours and attributes, while sequences move the cursor, erase cells
 * or change the pen. Unfinished sequences and characters stay in members between calls, so a chunk
 * may end at any byte. Whatever is not recognised is kept in printable form for a check to find.
 */
#include "terminal_model.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "console/cp437.hpp"

namespace flipreel::model {

namespace {

// Works byte by byte, so a UTF-8 character comes out as several \xNN groups rather than as itself.
std::string printable(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1b) {
            text += "\\e";
        } else if (byte < 0x20 || byte >= 0x7f) {
            // Four characters and the terminating null: byte 0x07 becomes \x07.
            std::array<char, 5> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
            text += hex.data();
        } else {
            text += c;
        }
    }
    return text;
}

// Splits "a;b;c" (empty pieces kept).
std::vector<std::string_view> split(std::string_view text, char separator) {
    // The result has at least one piece, even for empty text, which is why csi() and sgr() may
    // read the first piece without a check.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

// A numeric parameter; an empty one is `fallback`, anything not a number -1.
int number(std::string_view text, int fallback) {
    if (text.empty()) return fallback;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be digits that fit an int: "12x" and a number too large both give -1.
    // A minus sign is parsed as well, so callers test for any negative value.
    return error == std::errc{} && end == text.data() + text.size() ? value : -1;
}

}  // namespace

// At least one row and one column, so that the last row and column are valid indexes. The grid is
// sized from the clamped members, which relies on their being declared before it.
TerminalModel::TerminalModel(int columns, int rows)
    : columns_(std::max(1, columns)),
      rows_(std::max(1, rows)),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)) {}

void TerminalModel::resize(int columns, int rows) {
    columns_ = std::max(1, columns);
    rows_ = std::max(1, rows);
    cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), Cell{});
    // The cursor is pulled inside the new grid: from row 24, column 79, a change to 40 columns by
    // 10 rows leaves it at row 9, column 39.
    row_ = std::min(row_, rows_ - 1);
    column_ = std::min(column_, columns_ - 1);
    wrap_pending_ = false;
}

// Rows lie one after another in a single vector. There is no range check: the caller keeps row and
// column inside the grid.
const Cell& TerminalModel::at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
}

Cell& TerminalModel::cell(int row, int column) {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
}

std::string TerminalModel::text() const {
    std::string out;
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) append_utf8(at(row, column).glyph, out);
        out += '\n';
    }
    return out;
}

void TerminalModel::note_unknown(std::string_view sequence) { unknown_.push_back(printable(sequence)); }

// Each byte is tried against three states in turn: inside an escape sequence, inside a UTF-8
// character, or at the start of something new.
void TerminalModel::feed(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!partial_.empty()) {
            partial_ += c;
            const char kind = partial_.size() > 1 ? partial_[1] : '\0';
            if (kind == '[') {
                // Parameters and intermediates until a final byte.
                if (partial_.size() > 2 && byte >= 0x40 && byte <= 0x7e) {
                    // Drops the escape, the bracket and the final byte: of the seven bytes of
                    // "\e[5;10H", "5;10" is left. The view points into partial_, which may
                    // therefore be cleared only after csi() returns.
                    const std::string_view body(partial_.data() + 2, partial_.size() - 3);
                    const bool private_mode = !body.empty() && (body.front() == '?' || body.front() == '>');
                    csi(private_mode ? body.substr(1) : body, c, private_mode);
                    partial_.clear();
                } else if (partial_.size() > 2 && (byte < 0x20 || byte > 0x7e)) {
                    note_unknown(partial_);
                    partial_.clear();
                }
            } else if (kind == '(' || kind == ')') {
                if (partial_.size() == 3) partial_.clear();  // a character set: the model has one
            } else if (partial_.size() == 2) {
                escape(partial_);
                partial_.clear();
            }
            continue;
        }
        if (utf8_remaining_ > 0) {
            if ((byte & 0xC0) != 0x80) {
                note_unknown(std::string_view(&c, 1));
                utf8_remaining_ = 0;
                continue;
            }
            // Each continuation byte adds six low bits. For C3 A9 the lead byte leaves 3, and 3 <<
            // 6 | 0x29 gives 0xE9.
            utf8_value_ = utf8_value_ << 6 | (byte & 0x3F);
            if (--utf8_remaining_ == 0) put(static_cast<char32_t>(utf8_value_));
            continue;
        }
        if (byte == 0x1b) {
            partial_ = c;
        } else if (byte < 0x20 || byte == 0x7f) {
            control(c);
        } else if (byte < 0x80) {
            put(static_cast<char32_t>(byte));
        } else if ((byte & 0xE0) == 0xC0) {
            utf8_value_ = byte & 0x1F;
            utf8_remaining_ = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            utf8_value_ = byte & 0x0F;
            utf8_remaining_ = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            utf8_value_ = byte & 0x07;
            utf8_remaining_ = 3;
        } else {
            // A continuation byte with no lead byte before it, or a byte from 0xF8 up.
            note_unknown(std::string_view(&c, 1));
        }
    }
}

void TerminalModel::put(char32_t glyph) {
    // The wrap waits for the next character: in 80 columns the 80th stays in column 79 and only
    // the 81st moves to the next row. Filling the bottom right cell thus does not scroll by
    // itself.
    if (wrap_pending_) {
        column_ = 0;
        line_feed();
        wrap_pending_ = false;
    }
    Cell& target = cell(row_, column_);
    // The pen supplies colours and attributes only; its own glyph is replaced at once.
    target = pen_;
    target.glyph = glyph;
    last_glyph_ = glyph;
    if (column_ == columns_ - 1) {
        wrap_pending_ = true;
    } else {
        ++column_;
    }
}

// The column is left alone. On the last row the grid moves up instead: the top row is rotated to
// the end and blanked there, in default colours rather than the pen's.
void TerminalModel::line_feed() {
    if (row_ < rows_ - 1) {
        ++row_;
        return;
    }
    std::rotate(cells_.begin(), cells_.begin() + columns_, cells_.end());
    std::fill(cells_.end() - columns_, cells_.end(), Cell{});
    ++scrolled_;
}

void TerminalModel::control(char c) {
    switch (c) {
    case '\r':
        column_ = 0;
        wrap_pending_ = false;
        break;
    case '\n':
        line_feed();
        wrap_pending_ = false;
        break;
    case '\b':
        if (column_ > 0 && !wrap_pending_) --column_;
        wrap_pending_ = false;
        break;
    case '\a':
    case '\x0e':
    case '\x0f': break;  // the bell; character set shifts
    default: note_unknown(std::string_view(&c, 1));
    }
}

// feed() passes exactly two bytes, the escape and one more, so reading the second is within range.
void TerminalModel::escape(std::string_view sequence) {
    // Keypad modes change only what keys send.
    if (sequence[1] == '=' || sequence[1] == '>') return;
    // Reverse index: up a row; on the top row the picture moves down a line instead.
    if (sequence == "\x1bM") {
        wrap_pending_ = false;
        if (row_ > 0) {
            --row_;
            return;
        }
        // Reverse iterators turn the grid the other way: the bottom row comes round to the top and
        // is blanked. This counts in scrolled_ too, so movement in either direction shows up
        // there.
        std::rotate(cells_.rbegin(), cells_.rbegin() + columns_, cells_.rend());
        std::fill(cells_.begin(), cells_.begin() + columns_, Cell{});
        ++scrolled_;
        return;
    }
    note_unknown(sequence);
}

// The range is half open and is cut to the row: 20 cells from column 70 of 80 clear columns 70 to
// 79. The cursor stays where it is.
void TerminalModel::erase_cells(int row, int from, int to) {
    Cell blank;
    blank.background = pen_.background;  // erasing paints the background in force, as xterm does
    for (int column = std::max(0, from); column < std::min(columns_, to); ++column) cell(row, column) = blank;
}

void TerminalModel::csi(std::string_view parameters, char final_byte, bool private_mode) {
    const std::string whole = std::string("\x1b[") + (private_mode ? "?" : "") + std::string(parameters) + final_byte;
    // Setting and resetting private modes is accepted without effect; any other private sequence
    // is recorded.
    if (private_mode) {
        if (final_byte != 'h' && final_byte != 'l') note_unknown(whole);
        return;
    }
    // Colours go off before the numeric parsing below, which would reject their colon forms:
    // "38:5:1" is not a plain number.
    if (final_byte == 'm') {
        sgr(parameters);
        return;
    }
    // Mode 34: the cursor's shape (a "very visible" cursor); it changes nothing drawn.
    if ((final_byte == 'h' || final_byte == 'l') && parameters == "34") return;
    const std::vector<std::string_view> pieces = split(parameters, ';');
    // A missing parameter counts as 1 here, and the moves below raise an explicit 0 to 1 as well.
    const int first = number(pieces[0], 1);
    const int second = pieces.size() > 1 ? number(pieces[1], 1) : 1;
    if (first < 0 || second < 0) {
        note_unknown(whole);
        return;
    }
    // Cursor moves stop at the edges and never scroll, and each one cancels a pending wrap.
    const auto clamp_cursor = [this] {
        row_ = std::clamp(row_, 0, rows_ - 1);
        column_ = std::clamp(column_, 0, columns_ - 1);
        wrap_pending_ = false;
    };
    switch (final_byte) {
    case 'H':
    case 'f':
        // Positions arrive counted from 1: "\e[5;10H" puts the cursor at row 4, column 9.
        row_ = std::max(first, 1) - 1;
        column_ = std::max(second, 1) - 1;
        clamp_cursor();
        break;
    case 'G':
    case '`':
        column_ = std::max(first, 1) - 1;
        clamp_cursor();
        break;
    case 'd':
        row_ = std::max(first, 1) - 1;
        clamp_cursor();
        break;
    case 'C':
        column_ += std::max(first, 1);
        clamp_cursor();
        break;
    case 'D':
        column_ -= std::max(first, 1);
        clamp_cursor();
        break;
    case 'A':
        row_ -= std::max(first, 1);
        clamp_cursor();
        break;
    case 'B':
        row_ += std::max(first, 1);
        clamp_cursor();
        break;
    case 'b':
        // Repeats go through put(), so they wrap and scroll like typed characters and take the pen
        // as it is now, not as it was for the first one.
        for (int i = 0; i < std::max(first, 1); ++i) put(last_glyph_);
        break;
    case 'X': erase_cells(row_, column_, column_ + std::max(first, 1)); break;
    case 'K': {
        // Parsed again because a missing parameter means 0 for erasing, not the 1 held in first.
        const int mode = number(pieces[0], 0);
        if (mode == 0) erase_cells(row_, column_, columns_);
        // The end is exclusive, so the added 1 takes in the cursor's own cell.
        if (mode == 1) erase_cells(row_, 0, column_ + 1);
        if (mode == 2) erase_cells(row_, 0, columns_);
        break;
    }
    case 'J': {
        const int mode = number(pieces[0], 0);
        // Whole rows first, then the cursor's row in part: with the cursor on row 5, mode 0 clears
        // rows 6 and below here and the rest of row 5 after the loop. Mode 3 acts as mode 2, since
        // no scrolled-off lines are kept.
        for (int row = 0; row < rows_; ++row) {
            if ((mode == 0 && row > row_) || (mode == 1 && row < row_) || mode == 2 || mode == 3) {
                erase_cells(row, 0, columns_);
            }
        }
        if (mode == 0) erase_cells(row_, column_, columns_);
        if (mode == 1) erase_cells(row_, 0, column_ + 1);
        break;
    }
    default: note_unknown(whole);
    }
}

// Codes apply from left to right, so "0;1;31" resets the pen, then sets bold and colour 1. Those
// before a bad code stay in force.
void TerminalModel::sgr(std::string_view parameters) {
    const std::vector<std::string_view> pieces = split(parameters, ';');
    const auto bad = [&] { note_unknown("\x1b[" + std::string(parameters) + "m"); };
    // An extended colour, from the pieces after 38/48 (semicolon form) or the sub-parameters (colon form).
    const auto extended = [&](const std::vector<std::string_view>& values, bool colon_form,
                              std::size_t& used) -> Colour {
        // Reports how many values the colour took. A colour value of -1 marks failure, as valid
        // colours start at 0.
        used = 0;
        if (values.empty()) return {Colour::Kind::terminal_default, -1};
        const int kind = number(values[0], -1);
        if (kind == 5 && values.size() >= 2) {
            used = 2;
            const int index = number(values[1], -1);
            if (index >= 0 && index < 256) return {Colour::Kind::indexed, index};
        } else if (kind == 2 && values.size() >= 4) {
            // The colon form may carry a colour space before the three values ("2::r:g:b").
            const std::size_t offset = colon_form && values.size() >= 5 ? 2 : 1;
            used = offset + 3;
            const int r = number(values[offset], -1);
            const int g = number(values[offset + 1], -1);
            const int b = number(values[offset + 2], -1);
            if (r >= 0 && r < 256 && g >= 0 && g < 256 && b >= 0 && b < 256)
                return {Colour::Kind::rgb, r << 16 | g << 8 | b};
        }
        return {Colour::Kind::terminal_default, -1};
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        if (piece.find(':') != std::string_view::npos) {
            std::vector<std::string_view> sub = split(piece, ':');
            const int code = number(sub[0], -1);
            sub.erase(sub.begin());
            std::size_t used = 0;
            const Colour colour = extended(sub, true, used);
            // A colon piece is complete in itself, so leftover values make it bad, and after a bad
            // one the next piece can still be read.
            if ((code != 38 && code != 48) || colour.value < 0 || used != sub.size()) {
                bad();
                continue;
            }
            (code == 38 ? pen_.foreground : pen_.background) = colour;
            continue;
        }
        // An empty piece is 0, which makes a bare "\e[m" a full reset.
        const int code = number(piece, 0);
        if (code == 0) {
            pen_ = Cell{};
        } else if (code == 1) {
            pen_.bold = true;
        } else if (code == 22) {
            pen_.bold = false;
        } else if (code == 7) {
            pen_.reverse = true;
        } else if (code == 27) {
            pen_.reverse = false;
        } else if (code >= 30 && code <= 37) {
            pen_.foreground = {Colour::Kind::indexed, code - 30};
        } else if (code >= 90 && code <= 97) {
            // The bright colours follow the first eight: code 91 is index 9.
            pen_.foreground = {Colour::Kind::indexed, code - 90 + 8};
        } else if (code >= 40 && code <= 47) {
            pen_.background = {Colour::Kind::indexed, code - 40};
        } else if (code >= 100 && code <= 107) {
            pen_.background = {Colour::Kind::indexed, code - 100 + 8};
        } else if (code == 39) {
            pen_.foreground = {};
        } else if (code == 49) {
            pen_.background = {};
        } else if (code == 38 || code == 48) {
            const std::vector<std::string_view> rest(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, pieces.end());
            std::size_t used = 0;
            const Colour colour = extended(rest, false, used);
            // Stops the whole sequence: the pieces that follow may be values of the failed colour
            // and would be misread as codes.
            if (colour.value < 0) {
                bad();
                return;
            }
            (code == 38 ? pen_.foreground : pen_.background) = colour;
            // Skips the values just used; the loop's own step passes the 38 or 48. In
            // "38;5;208;1", i goes from 0 to 2 and then to 3, the code for bold.
            i += used;
        } else {
            bad();
        }
    }
}

}  // namespace flipreel::model
