#pragma once
// The colour text display: pages in display memory, the active and the visual page, one logical
// cursor, colours, the border and the picture position (CRT controller registers 2 and 7).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/error_sink.hpp"
#include "console/host_port.hpp"
#include "console/memory.hpp"

namespace flipreel {

using Opt = std::optional<int>;

inline constexpr int rows_per_page = 25;

class Display {
public:
    // Default picture position of this display: registers 2 and 7 after a display reset.
    static constexpr int default_register2_40 = 45;
    static constexpr int default_register2_80 = 90;
    static constexpr int default_register7 = 28;

    Display(MemoryImage& memory, ErrorSink& errors);

    // The state of a display found at launch: text mode at 40 columns, colour, cleared.
    void power_on(int width, bool colour_burst);

    void set_screen_mode(Opt mode, Opt colour_burst, Opt active, Opt visual, const Where& where);
    void select_pages(int active, int visual, const Where& where);
    void set_colors(Opt foreground, Opt background, Opt border, const Where& where);
    void clear_page();
    void locate(Opt row, Opt column, Opt visible, Opt start_line, Opt stop_line, const Where& where);
    void print_text(std::string_view text, bool line_end);
    [[nodiscard]] int read_screen_char(int row, int column, const Where& where) const;
    [[nodiscard]] int cursor_row() const { return cursor_row_; }
    [[nodiscard]] int cursor_column() const { return cursor_column_; }
    void set_width(int width, const Where& where);
    void write_port(int port, int value);

    // Reads for the front-ends and tests.
    [[nodiscard]] DisplayView view() const;
    [[nodiscard]] DisplayMode mode() const { return mode_; }
    [[nodiscard]] bool colour_burst() const { return colour_burst_; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int page_count() const;
    [[nodiscard]] int page_size() const { return width_ == 80 ? 4096 : 2048; }
    [[nodiscard]] int active_page() const { return active_page_; }
    [[nodiscard]] int visual_page() const { return visual_page_; }
    [[nodiscard]] std::uint8_t attribute() const { return attribute_; }
    [[nodiscard]] int border_on_view() const { return border_on_view_; }
    [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }
    [[nodiscard]] int cursor_start_line() const { return cursor_start_; }
    [[nodiscard]] int cursor_stop_line() const { return cursor_stop_; }
    [[nodiscard]] int crt_register(int index) const {
        return crt_registers_.at(static_cast<std::size_t>(index) & 0x1FU);
    }
    // The cell bytes (character, attribute) of a page at the current width.
    [[nodiscard]] std::uint8_t cell_char(int page, int row, int column) const;
    [[nodiscard]] std::uint8_t cell_attribute(int page, int row, int column) const;
    // A counter that moves on every change of what the display shows (the front-ends see which rows
    // changed by the view's row generations).
    [[nodiscard]] std::uint64_t generation() const { return generation_; }
    void touch() { ++generation_; }
    // A byte of display memory written from outside (its offset from the start of display memory):
    // the row it falls in gets a new generation.
    void note_written(std::uint32_t offset);

private:
    void reset();
    // Every cell of every page: character 32, attribute 7.
    void fill_with_blanks();
    void check_pages(DisplayMode mode, int active, int visual, const Where& where) const;
    void line_end();
    void scroll_active_page();
    void put_cell(int row, int column, std::uint8_t ch, std::uint8_t attr);
    void set_cursor(int row, int column);
    [[nodiscard]] std::uint32_t cell_offset(int page, int row, int column) const;
    [[nodiscard]] int default_register2() const { return width_ == 80 ? default_register2_80 : default_register2_40; }
    void note_row_written(int page, int row);  // row 1-25
    void note_all_written();

    static constexpr int most_pages = 8;  // at 40 columns

    MemoryImage& memory_;
    ErrorSink& errors_;

    DisplayMode mode_ = DisplayMode::text;
    bool colour_burst_ = true;
    int width_ = 40;
    int active_page_ = 0;
    int visual_page_ = 0;
    int remembered_active_page_ = 0;
    int cursor_row_ = 1;
    int cursor_column_ = 1;
    std::array<std::array<int, 2>, 8> page_cursors_{};
    bool cursor_visible_ = false;
    int cursor_start_ = 6;
    int cursor_stop_ = 7;
    int foreground_ = 7;
    int background_ = 0;
    int border_ = 0;
    std::uint8_t attribute_ = 7;
    int border_on_view_ = 0;
    int selected_crt_register_ = 0;
    std::array<int, 32> crt_registers_{};
    std::uint64_t generation_ = 0;
    // A generation for each row of each page (DisplayView::row_generations).
    std::array<std::uint64_t, static_cast<std::size_t>(most_pages) * rows_per_page> row_generations_{};
};

}  // namespace flipreel
