/*
 * Emulates a text and graphics display on top of the memory image: text output goes to the active
 * page, while view reads the visual one. Mode, page, colour, cursor and width requests are checked
 * in full before any state changes, so a raised error leaves the display as it was. Mode and width
 * changes go through reset, which clears memory and returns to page 0. Cell writes give their row
 * a fresh generation.
 */
#include "console/display.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace flipreel {

namespace {

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

// A number never given before in this process: two views whose row has the same generation show the
// same bytes there, whichever display they come from.
std::uint64_t fresh_generation() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Display::Display(MemoryImage& memory, ErrorSink& errors) : memory_(memory), errors_(errors) { power_on(40, true); }

// Any width but 80 becomes 40. Mode, width and attribute must be set before reset, which fills the
// cells by them.
void Display::power_on(int width, bool colour_burst) {
    mode_ = DisplayMode::text;
    width_ = width == 80 ? 80 : 40;
    colour_burst_ = colour_burst;
    foreground_ = 7;
    background_ = 0;
    border_ = 0;
    attribute_ = 7;
    border_on_view_ = 0;
    remembered_active_page_ = 0;
    reset();
    // The display found at launch is cleared completely, row 25 included.
    fill_with_blanks();
    cursor_visible_ = false;
    cursor_start_ = 6;
    cursor_stop_ = 7;
    touch();
}

int Display::page_count() const {
    if (mode_ == DisplayMode::graphics) return 1;
    return width_ == 80 ? 4 : 8;
}

std::uint32_t Display::cell_offset(int page, int row, int column) const {
    // Rows and columns count from 1. At 80 columns, row 2, column 3 of page 0 is at (80 + 2) * 2 =
    // 164, with its attribute at 165.
    return static_cast<std::uint32_t>(page * page_size() + ((row - 1) * width_ + (column - 1)) * 2);
}

std::uint8_t Display::cell_char(int page, int row, int column) const {
    return memory_.display_memory()[cell_offset(page, row, column) % display_memory_size];
}

std::uint8_t Display::cell_attribute(int page, int row, int column) const {
    return memory_.display_memory()[(cell_offset(page, row, column) + 1) % display_memory_size];
}

void Display::fill_with_blanks() {
    std::uint8_t* mem = memory_.display_memory();
    for (std::uint32_t i = 0; i < display_memory_size; i += 2) {
        mem[i] = 32;
        mem[i + 1] = 7;
    }
    note_all_written();
}

void Display::note_row_written(int page, int row) {
    if (page < 0 || page >= most_pages || row < 1 || row > rows_per_page) return;
    row_generations_[static_cast<std::size_t>(page * rows_per_page + row - 1)] = fresh_generation();
}

void Display::note_all_written() {
    for (std::uint64_t& generation : row_generations_) generation = fresh_generation();
}

// Finds the row of a raw byte offset, the reverse of cell_offset: at 80 columns, byte 164 of page
// 0 gives 164 / 160 + 1 = row 2.
void Display::note_written(std::uint32_t offset) {
    const auto page_bytes = static_cast<std::uint32_t>(page_size());
    const auto row_bytes = static_cast<std::uint32_t>(width_ * 2);
    // Bytes past a page's 25 rows show nowhere.
    note_row_written(static_cast<int>(offset / page_bytes), static_cast<int>(offset % page_bytes / row_bytes) + 1);
}

void Display::reset() {
    if (mode_ == DisplayMode::text) {
        fill_with_blanks();
    } else {
        std::memset(memory_.display_memory(), 0, display_memory_size);
        note_all_written();
    }
    // The active page must be 0 before the cells and cursor below are written, as put_cell and
    // set_cursor work on it. remembered_active_page_ is left alone.
    active_page_ = 0;
    visual_page_ = 0;
    for (auto& position : page_cursors_) position = {1, 1};
    crt_registers_[2] = default_register2();
    crt_registers_[7] = default_register7;
    if (mode_ == DisplayMode::text) {
        for (int column = 1; column <= width_; ++column) put_cell(25, column, 0, attribute_);
    }
    set_cursor(1, 1);
    touch();
}

void Display::check_pages(DisplayMode mode, int active, int visual, const Where& where) const {
    const int pages = mode == DisplayMode::graphics ? 1 : (width_ == 80 ? 4 : 8);
    if (!in_range(active, 0, pages - 1) || !in_range(visual, 0, pages - 1)) {
        errors_.raise(ErrorCode::illegal_function_call, where);
    }
}

void Display::set_screen_mode(Opt mode, Opt colour_burst, Opt active, Opt visual, const Where& where) {
    if (mode && !in_range(*mode, 0, 1)) errors_.raise(ErrorCode::illegal_function_call, where);
    const DisplayMode new_mode = mode ? (*mode == 1 ? DisplayMode::graphics : DisplayMode::text) : mode_;
    // The burst is kept as the caller's number: in text mode non-zero means colour, in graphics
    // mode zero means colour.
    const bool new_colour =
        colour_burst ? (new_mode == DisplayMode::text ? *colour_burst != 0 : *colour_burst == 0) : colour_burst_;
    const int new_active = active.value_or(remembered_active_page_);
    const int new_visual = visual.value_or(new_active);
    check_pages(new_mode, new_active, new_visual, where);
    // Kept even when the mode change below resets to page 0: entering text from graphics with
    // active page 2 shows page 0, and a following call with no pages and no change of mode moves
    // to page 2.
    remembered_active_page_ = new_active;
    if (new_mode != mode_ || new_colour != colour_burst_) {
        mode_ = new_mode;
        colour_burst_ = new_colour;
        if (mode_ == DisplayMode::graphics) width_ = 40;
        foreground_ = 7;
        background_ = 0;
        border_ = 0;
        attribute_ = 7;
        border_on_view_ = 0;
        reset();
        return;
    }
    active_page_ = new_active;
    visual_page_ = new_visual;
    touch();
}

// The writing position carries over to the new active page. page_cursors_ changes only in
// set_cursor and reset, so the new page's shown cursor stays where it was until then.
void Display::select_pages(int active, int visual, const Where& where) {
    check_pages(mode_, active, visual, where);
    remembered_active_page_ = active;
    active_page_ = active;
    visual_page_ = visual;
    touch();
}

void Display::set_colors(Opt foreground, Opt background, Opt border, const Where& where) {
    if ((foreground && !in_range(*foreground, 0, 31)) || (background && !in_range(*background, 0, 15)) ||
        (border && !in_range(*border, 0, 15))) {
        errors_.raise(ErrorCode::illegal_function_call, where);
    }
    foreground_ = foreground.value_or(foreground_);
    background_ = background.value_or(background_);
    border_ = border.value_or(border_);
    if (mode_ == DisplayMode::text) {
        // Foreground 20 on background 9 gives 0x80 + 1 * 16 + 4 = 0x94: 16 and above set the top
        // bit, and only three bits of the background fit. Cells already written keep their
        // attribute.
        attribute_ =
            static_cast<std::uint8_t>((foreground_ >= 16 ? 0x80 : 0) + (background_ & 7) * 16 + (foreground_ & 15));
    }
    border_on_view_ = border_;
    touch();
}

// Writes to the active page even while another is shown, and leaves touch to the caller so that a
// batch calls it once.
void Display::put_cell(int row, int column, std::uint8_t ch, std::uint8_t attr) {
    const std::uint32_t offset = cell_offset(active_page_, row, column);
    std::uint8_t* mem = memory_.display_memory();
    mem[offset % display_memory_size] = ch;
    mem[(offset + 1) % display_memory_size] = attr;
    note_row_written(active_page_, row);
}

void Display::set_cursor(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
    page_cursors_[static_cast<std::size_t>(active_page_)] = {row, column};
}

void Display::clear_page() {
    for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= width_; ++column) put_cell(row, column, 32, attribute_);
    }
    // Row 25 is blanked with code 0, so read_screen_char gives 0 there and 32 in the rows above.
    for (int column = 1; column <= width_; ++column) put_cell(25, column, 0, attribute_);
    set_cursor(1, 1);
    touch();
}

void Display::locate(Opt row, Opt column, Opt visible, Opt start_line, Opt stop_line, const Where& where) {
    const int new_row = row.value_or(cursor_row_);
    const int new_column = column.value_or(cursor_column_);
    const int new_start = start_line.value_or(cursor_start_);
    const int new_stop = stop_line ? *stop_line : (start_line ? *start_line : cursor_stop_);
    if (!in_range(new_row, 1, rows_per_page) || !in_range(new_column, 1, width_) || !in_range(new_start, 0, 31) ||
        !in_range(new_stop, 0, 31)) {
        errors_.raise(ErrorCode::illegal_function_call, where);
    }
    if (visible || start_line || stop_line) {
        if (visible) cursor_visible_ = *visible != 0;
        cursor_start_ = new_start;
        cursor_stop_ = new_stop;
    }
    set_cursor(new_row, new_column);
    touch();
}

void Display::scroll_active_page() {
    std::uint8_t* mem = memory_.display_memory();
    const std::uint32_t row_bytes = static_cast<std::uint32_t>(width_ * 2);
    const std::uint32_t page_start = static_cast<std::uint32_t>(active_page_ * page_size());
    // Rows 2 to 24 move up over rows 1 to 23, and row 25 stays put. Source and target overlap,
    // hence memmove. At 80 columns this moves 160 * 23 = 3680 bytes.
    std::memmove(mem + page_start, mem + page_start + row_bytes, static_cast<std::size_t>(row_bytes) * 23);
    for (int row = 1; row <= 23; ++row) note_row_written(active_page_, row);
    for (int column = 1; column <= width_; ++column) put_cell(24, column, 32, attribute_);
}

void Display::line_end() {
    int row = cursor_row_;
    if (row <= 23) {
        ++row;
    } else {
        scroll_active_page();
        row = 24;
    }
    set_cursor(row, 1);
}

void Display::print_text(std::string_view text, bool with_line_end) {
    // Text too long for the rest of the line starts on a new one, unless the cursor is in column
    // 1, where it wraps as it goes. At width 40 and column 35 there is room for 6 characters, so 7
    // move down.
    if (cursor_column_ != 1 && static_cast<int>(text.size()) > width_ - cursor_column_ + 1) line_end();
    for (const char ch : text) {
        put_cell(cursor_row_, cursor_column_, static_cast<std::uint8_t>(ch), attribute_);
        // The line ends as soon as the last column is filled, not at the next character. So 40
        // characters from column 1 at width 40, printed with with_line_end, end two lines.
        if (cursor_column_ + 1 > width_) {
            line_end();
        } else {
            set_cursor(cursor_row_, cursor_column_ + 1);
        }
    }
    if (with_line_end) line_end();
    touch();
}

int Display::read_screen_char(int row, int column, const Where& where) const {
    if (!in_range(row, 1, rows_per_page) || !in_range(column, 1, width_)) {
        errors_.raise(ErrorCode::illegal_function_call, where);
    }
    return cell_char(active_page_, row, column);
}

void Display::set_width(int width, const Where& where) {
    if (width != 40 && width != 80) errors_.raise(ErrorCode::illegal_function_call, where);
    // Asking for the current width in text mode keeps the screen. Any other accepted request
    // clears it, even 40 columns when coming from graphics.
    if (width == width_ && mode_ == DisplayMode::text) return;
    mode_ = DisplayMode::text;
    width_ = width;
    reset();
}

void Display::write_port(int port, int value) {
    // A register is selected through 0x3D4 first, then its value is written through 0x3D5; other
    // ports are ignored.
    if (port == 0x3D4) {
        selected_crt_register_ = value & 0x1F;
    } else if (port == 0x3D5) {
        crt_registers_[static_cast<std::size_t>(selected_crt_register_)] = value & 0xFF;
        touch();
    }
}

DisplayView Display::view() const {
    DisplayView v;
    v.mode = mode_;
    v.colour_burst = colour_burst_;
    v.width = width_;
    const std::size_t start = static_cast<std::size_t>(visual_page_) * static_cast<std::size_t>(page_size());
    // A window on live memory, not a copy, so later writes show through it. Unlike cell_char it
    // does not wrap offsets, so it relies on check_pages and reset keeping visual_page_ in range.
    v.cells = std::span<const std::uint8_t>(memory_.display_memory() + start, static_cast<std::size_t>(width_) * 50);
    v.row_generations = std::span<const std::uint64_t>(row_generations_)
                            .subspan(static_cast<std::size_t>(visual_page_) * rows_per_page, rows_per_page);
    v.visual_page = visual_page_;
    v.border_colour = border_on_view_;
    const auto& position = page_cursors_[static_cast<std::size_t>(visual_page_)];
    v.cursor_row = position[0];
    v.cursor_column = position[1];
    v.cursor_visible = cursor_visible_;
    v.cursor_start_line = cursor_start_;
    v.cursor_stop_line = cursor_stop_;
    // A register below its default gives a positive shift, one column for each step.
    v.picture_shift_columns = default_register2() - crt_registers_[2];
    v.picture_shift_rows = default_register7 - crt_registers_[7];
    return v;
}

}  // namespace flipreel
