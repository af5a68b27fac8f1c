// The editor's own screens over the page: questions and messages in a box, a line typed into a
// field, and the help page (at 80 columns, so that every key's line fits).

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "editor/editor.hpp"

namespace flipreel::editor {
namespace {

constexpr int rows = 25;
constexpr std::uint8_t box_attribute = 0x1F;    // white on blue
constexpr std::uint8_t field_attribute = 0x70;  // black on grey
constexpr std::uint8_t title_attribute = 0x1E;  // yellow on blue
constexpr std::uint8_t keys_attribute = 0x1B;   // cyan on blue

// Splits text into lines of at most width characters, at blanks where it can.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
    // Example with width 5: "ab cde fg" gives "ab", "cde", "fg".
    std::vector<std::string> lines;
    while (text.size() > width) {
        // The search starts at index width, not width - 1, so a line of exactly width characters
        // followed by a blank stays whole.
        std::size_t cut = text.rfind(' ', width);
        // Without a blank to cut at, or with one only at the very front, which would give an empty
        // line, the text is cut hard at width.
        if (cut == std::string_view::npos || cut == 0) cut = width;
        lines.emplace_back(text.substr(0, cut));
        // The blank at the cut is dropped, but after a hard cut the next character is kept for the
        // following line.
        text.remove_prefix(std::min(text.size(), cut + (text[cut] == ' ' ? 1 : 0)));
    }
    // The rest is added even when empty, so an empty text still takes up one line.
    lines.emplace_back(text);
    return lines;
}

}  // namespace

// Draws a centred box with the lines and then the footer, and returns the cell of its first text
// character, from which ask_line works out where its field goes.
Editor::BoxPlace Editor::show_lines(const std::vector<std::string>& lines, std::string_view footer) {
    // Redrawing the page first wipes an earlier box, which may have been larger than this one.
    if (session_) draw();
    std::vector<std::string> all;
    // Four columns go to the frame and one blank inside it on either side.
    const auto inner = static_cast<std::size_t>(width_ - 4);
    for (const std::string& line : lines) {
        for (std::string& part : wrap(line, inner)) all.push_back(std::move(part));
    }
    for (std::string& part : wrap(footer, inner)) all.push_back(std::move(part));
    // The box has at most 23 rows, so 21 lines of text; the footer comes last and is the first to
    // be cut off.
    const int height = std::min(rows - 2, static_cast<int>(all.size()) + 2);
    std::size_t longest = 0;
    for (const std::string& line : all) longest = std::max(longest, line.size());
    const int box_width = static_cast<int>(longest) + 4;
    // Rows count from 1: a height of 5 gives top 11, so rows 11 to 15 with ten free on either
    // side.
    const int top = (rows - height) / 2 + 1;
    const int left = (width_ - box_width) / 2 + 1;
    for (int r = top; r < top + height; ++r) {
        for (int c = left; c < left + box_width; ++c) {
            const bool edge_row = r == top || r == top + height - 1;
            const bool edge_column = c == left || c == left + box_width - 1;
            std::uint8_t glyph = ' ';
            if (edge_row && edge_column) {
                glyph = r == top ? (c == left ? 201 : 187) : (c == left ? 200 : 188);
            } else if (edge_row) {
                glyph = 205;
            } else if (edge_column) {
                glyph = 186;
            }
            put_cell(r, c, glyph, box_attribute);
        }
    }
    for (int i = 0; i < height - 2; ++i)
        put_text(top + 1 + i, left + 2, all[static_cast<std::size_t>(i)], box_attribute);
    // Hides the cursor that draw() switched on; ask_line shows it again in its field.
    console_.locate({}, {}, 0);
    return {top + 1, left + 2};
}

void Editor::tell(std::string_view message) {
    show_lines({std::string(message)}, "(press a key)");
    (void)next_key();
}

// Waits for one of the answers and returns it, or 27 for Esc, which callers must tell from a no
// where it matters, as leave() does. The answers must be in upper case, because the typed key is
// raised before the comparison.
char Editor::ask(std::string_view question, std::string_view answers) {
    std::string keys;
    for (const char a : answers) keys += std::string(keys.empty() ? "" : ", ") + a;
    show_lines({std::string(question)}, keys + " or Esc");
    for (;;) {
        const Key key = next_key();
        if (key.char_code == 27) return 27;
        const auto typed = static_cast<char>(std::toupper(key.char_code));
        // Keys without a character, such as the function keys, have code 0 and are never an
        // answer.
        if (key.char_code != 0 && answers.find(typed) != std::string_view::npos) return typed;
        console_.play_music("o0t180c");
    }
}

// Returns nothing on Esc, but an empty string when Enter is pressed on an empty field. The length
// must be at least 1, and at most width_ - 6 for the field's row to fit in the box unwrapped.
std::optional<std::string> Editor::ask_line(std::string_view question, std::size_t length, Field field) {
    std::string typed;
    for (;;) {
        // Wrapped here at the same width as in show_lines, so that the number of lines tells which
        // row the field is on.
        const std::vector<std::string> question_lines = wrap(question, static_cast<std::size_t>(width_ - 4));
        std::vector<std::string> lines = question_lines;
        // A blank line holds the field's place and makes the box wide enough, with one spare
        // column on either side.
        lines.emplace_back(length + 2, ' ');
        const BoxPlace box = show_lines(lines, "Enter, or Esc");
        const int field_row = box.first_row + static_cast<int>(question_lines.size());
        const int field_column = box.first_column + 1;
        put_text(field_row, field_column, std::string(length, ' '), field_attribute);
        put_text(field_row, field_column, typed, field_attribute);
        // In a full field the cursor stays on the last cell: with length 10 and 10 characters
        // typed, the offset is 9.
        console_.locate(field_row, field_column + static_cast<int>(std::min(typed.size(), length - 1)), 1);
        const Key key = next_key();
        if (key.char_code == 27) return std::nullopt;
        if (key.char_code == 13) return typed;
        // Code 8 without a scan code is not taken as Backspace and ends in the tone below.
        if (key.char_code == 8 && key.scan_code != 0) {
            if (!typed.empty()) typed.pop_back();
        } else if (key.char_code >= 32 && key.char_code < 127 && typed.size() < length &&
                   (field == Field::text || std::isalnum(key.char_code) != 0 || key.char_code == ':')) {
            // A set name takes only letters, digits and the colon; other text takes printable
            // ASCII.
            typed += static_cast<char>(key.char_code);
        } else {
            console_.play_music("o0t180c");
        }
    }
}

void Editor::show_help() {
    const std::span<const HelpLine> lines = help_lines();
    constexpr std::size_t per_page = 21;
    // Rounded up: 21 lines make one page, 22 make two.
    const std::size_t pages = (lines.size() + per_page - 1) / per_page;
    const int own_width = width_;
    std::size_t page = 0;
    console_.set_width(80);
    // put_cell clips and computes its offsets by width_, so it must match the console's width
    // before anything is drawn.
    width_ = 80;
    for (;;) {
        fill_rows(1, rows, box_attribute);
        put_text(1, 3, "flipreel-edit: the keys", title_attribute);
        put_text(1, 60, "page " + std::to_string(page + 1) + " of " + std::to_string(pages), box_attribute);
        // The last page may be short; a full one fills rows 3 to 23, clear of the key line in row
        // 25.
        for (std::size_t i = 0; i < per_page && page * per_page + i < lines.size(); ++i) {
            const HelpLine& line = lines[page * per_page + i];
            put_text(static_cast<int>(i) + 3, 3, line.keys, keys_attribute);
            put_text(static_cast<int>(i) + 3, 28, line.what, box_attribute);
        }
        put_text(rows, 3, "PgDn, PgUp: more keys    Esc, Enter or F1: back to the screen", title_attribute);
        console_.locate({}, {}, 0);
        const Key key = next_key();
        if (key.char_code == 27 || key.char_code == 13 || key == Key{0, scan_code::function(1)}) break;
        if (key == Key{0, scan_code::page_down} && page + 1 < pages) ++page;
        if (key == Key{0, scan_code::page_up} && page > 0) --page;
    }
    set_up_display(own_width);
}

}  // namespace flipreel::editor
