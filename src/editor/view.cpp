// Drawing the editing screen: the current screen's cells into page 0 of the display memory, the
// status line over one row of it while shown, and the cursor. The front-end draws only what
// changed, so a keystroke costs the cells it changed and the status line's few.

#include <string>

#include "console/cp437.hpp"
#include "editor/editor.hpp"

namespace flipreel::editor {
namespace {

constexpr int video_segment = 0xB800;
constexpr int rows = 25;
constexpr std::uint8_t status_attribute = 0x70;   // black on grey
constexpr std::uint8_t message_attribute = 0x4F;  // white on red

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

int Editor::status_row() const { return session_ && session_->cursor().row == rows - 1 ? 1 : rows; }

void Editor::put_cell(int row, int column, std::uint8_t code, std::uint8_t attribute) {
    if (row < 1 || row > rows || column < 1 || column > width_) return;
    const int offset = 2 * ((row - 1) * width_ + (column - 1));
    console_.write_memory_byte(video_segment, offset, code);
    console_.write_memory_byte(video_segment, offset + 1, attribute);
}

void Editor::put_text(int row, int column, std::string_view text, std::uint8_t attribute) {
    for (const char ch : text) put_cell(row, column++, static_cast<std::uint8_t>(ch), attribute);
}

void Editor::fill_rows(int first_row, int last_row, std::uint8_t attribute) {
    for (int r = first_row; r <= last_row; ++r)
        for (int c = 1; c <= width_; ++c) put_cell(r, c, ' ', attribute);
}

void Editor::draw() {
    draw_page();
    if (status_shown_ || !message_.empty()) draw_status_line();
    const Position at = editing().cursor();
    console_.locate(at.row + 1, at.column + 1, 1);
}

void Editor::draw_page() {
    const EditSession& s = editing();
    const Screen* before = onion_skin_ && s.current_screen() > 0 ? &s.screen(s.current_screen() - 1) : nullptr;
    const std::span<const Cell> cells = s.screen().cells();
    int offset = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Cell shown = cells[i];
        // Onion skin: where this screen shows no ink, the screen before in dark grey on this one's paper.
        if (before != nullptr && is_blank_glyph(shown.character) && !is_blank_glyph(before->cells()[i].character))
            shown = Cell{before->cells()[i].character, static_cast<std::uint8_t>((shown.attribute & 0x70) | 0x08)};
        console_.write_memory_byte(video_segment, offset++, shown.character);
        console_.write_memory_byte(video_segment, offset++, shown.attribute);
    }
    draw_block();
}

// A marked block in reversed colours; a floating paste over the page where it would be stamped.
void Editor::draw_block() {
    const auto invert = [](std::uint8_t attribute) {
        return static_cast<std::uint8_t>((attribute & 0x80) | ((attribute & 0x07) << 4) | ((attribute >> 4) & 0x07));
    };
    if (const std::optional<Block> block = marked_block()) {
        for (int r = block->first.row; r <= block->last.row; ++r) {
            for (int c = block->first.column; c <= block->last.column; ++c) {
                const Cell cell = editing().screen().cell({r, c});
                put_cell(r + 1, c + 1, cell.character, invert(cell.attribute));
            }
        }
    }
    if (floating_ && clip_) {
        for (int r = 0; r < clip_->rows; ++r) {
            for (int c = 0; c < clip_->columns; ++c) {
                const Cell cell = clip_->at(r, c);
                put_cell(float_at_.row + r + 1, float_at_.column + c + 1, cell.character, cell.attribute);
            }
        }
    }
}

// 1/3 12:34 [ Ab ] 15/1 OVR* 1:┌┐└┘─│├┤┴┬  F1 help  F9 leave  NAME
void Editor::draw_status_line() {
    const int row = status_row();
    if (!message_.empty()) {
        fill_rows(row, row, message_attribute);
        put_text(row, 1, message_.substr(0, static_cast<std::size_t>(width_ - 1)), message_attribute);
        return;
    }
    const EditSession& s = editing();
    fill_rows(row, row, status_attribute);
    const std::string place = std::to_string(s.current_screen() + 1) + "/" + std::to_string(s.screen_count()) + " " +
                              two_digits(s.cursor().row + 1) + ":" + two_digits(s.cursor().column + 1) + " ";
    put_text(row, 1, place, status_attribute);
    int column = static_cast<int>(place.size()) + 1;
    // The colour bar: the current pair, blinking as it will.
    put_text(row, column, " Ab ", s.colours().attribute());
    column += 4;
    const Colours pen = s.colours();
    std::string state = " " + std::to_string(pen.foreground) + "/" + std::to_string(pen.background) +
                        (pen.blink ? "b" : "") + " " + (s.typing_mode() == TypingMode::insert ? "INS" : "OVR") +
                        (s.dirty() ? "*" : " ");
    if (line_style_ != LineStyle::none) state = line_style_ == LineStyle::single ? " LINE \xC4 " : " LINE \xCD ";
    if (floating_) state = paste_mode_ == Paste::opaque ? " PASTE OPAQUE " : " PASTE TRANSP ";
    if (alt_digits_ > 0) state = " Alt " + std::to_string(alt_code_) + "    ";
    put_text(row, column, state, status_attribute);
    column += static_cast<int>(state.size());
    put_text(row, column, std::to_string(favourites_.current_row_number() % 10) + ":", status_attribute);
    column += 2;
    for (const std::uint8_t code : favourites_.current_row()) put_cell(row, column++, code, status_attribute);
    if (width_ == 80) {
        const std::string& name = s.identity().name;
        put_text(row, column + 2, "F1 help  F9 leave  " + (name.empty() ? std::string("(new set)") : name),
                 status_attribute);
    }
}

}  // namespace flipreel::editor
