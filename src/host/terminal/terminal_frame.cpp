/*
 * Turns a page of character and attribute bytes into terminal cells, redoing as little as it can.
 * update() sums up the view in a Basis: a different one, or a forgotten frame, goes to
 * build_all(), an equal one with text to update_changed(), and an equal one without text leaves
 * the cells as they are. Both routes map page cells through look_of_cell(). The page, generations
 * and blink phase are stored only afterwards, since update_changed() compares the new ones with
 * those of the update before.
 */
#include "host/terminal/terminal_frame.hpp"

#include <algorithm>

namespace flipreel {
namespace {
constexpr int picture_rows = 25;
}  // namespace

void TerminalFrame::update(const DisplayView& view, const PictureLayout& layout, const CellStyle& style, int columns,
                           int rows) {
    // Two bytes a cell: a width of 80 gives 80 * 25 * 2 = 4000. A negative width counts as 0,
    // which rules out text below.
    const std::size_t page_size = static_cast<std::size_t>(std::max(view.width, 0)) * picture_rows * 2;
    // A page with fewer bytes than its width needs shows only its background: none of it is read.
    const bool text = layout.fits && view.mode == DisplayMode::text && page_size > 0 && view.cells.size() >= page_size;
    // A page too short for its width counts as graphics here, so its completion changes the basis
    // and rebuilds everything. An equal basis with text thus guarantees that page_ holds a full
    // page of the same width.
    const Basis basis{layout,      columns,
                      rows,        text ? DisplayMode::text : DisplayMode::graphics,
                      view.width,  view.border_colour,
                      style.depth, style.colour_burst};
    const std::span<const std::uint8_t> page = text ? view.cells.first(page_size) : std::span<const std::uint8_t>{};
    changes_.assign(static_cast<std::size_t>(std::max(rows, 0)), ChangedColumns{});
    if (!known_ || !(basis == basis_)) {
        basis_ = basis;
        build_all(page, style);
    } else if (text) {
        update_changed(page, view.row_generations, style, style.characters_blink_on != characters_blink_on_);
    }
    characters_blink_on_ = style.characters_blink_on;
    page_.assign(page.begin(), page.end());
    // With any other count than 25 the old numbers stay in the array but are not consulted at the
    // next update.
    generations_known_ = view.row_generations.size() == generations_.size();
    if (generations_known_) std::copy(view.row_generations.begin(), view.row_generations.end(), generations_.begin());
    known_ = true;
}

void TerminalFrame::build_all(std::span<const std::uint8_t> page, const CellStyle& style) {
    const Basis& b = basis_;
    if (!looks_.draws(style.depth, style.colour_burst)) looks_ = CellLooks(style.depth, style.colour_burst);
    const TerminalCell border = cell_look(style, U' ', b.border_colour, b.border_colour, false);
    cells_.assign(static_cast<std::size_t>(std::max(b.columns, 0)) * static_cast<std::size_t>(std::max(b.rows, 0)),
                  border);
    for (ChangedColumns& row : changes_) row = {0, b.columns};
    if (!b.layout.fits) return;
    // Black remains over the picture area when there is no page to draw.
    const TerminalCell black = cell_look(style, U' ', 0, 0, false);
    for (int row = 0; row < b.layout.rows; ++row) {
        const int start = (b.layout.top + row) * b.columns + b.layout.left;
        std::fill_n(cells_.begin() + start, b.layout.columns, black);
    }
    if (page.empty()) return;
    for (int row = 0; row < picture_rows; ++row) {
        for (int cell = 0; cell < b.width; ++cell) look_of_cell(page, style, row, cell);
    }
}

void TerminalFrame::update_changed(std::span<const std::uint8_t> page, std::span<const std::uint64_t> generations,
                                   const CellStyle& style, bool blink_changed) {
    const Basis& b = basis_;
    const auto row_bytes = static_cast<std::size_t>(b.width) * 2;
    const bool generations_tell = generations_known_ && generations.size() == generations_.size();
    for (int row = 0; row < picture_rows; ++row) {
        const auto index = static_cast<std::size_t>(row);
        // Equal generations skip the row unread, so changed bytes must come with a new generation.
        // A blink change alters looks without altering bytes, so it rules out both shortcuts.
        if (!blink_changed && generations_tell && generations[index] == generations_[index]) continue;
        const auto now = page.subspan(static_cast<std::size_t>(row) * row_bytes, row_bytes);
        const auto was =
            std::span<const std::uint8_t>(page_).subspan(static_cast<std::size_t>(row) * row_bytes, row_bytes);
        if (!blink_changed && std::equal(now.begin(), now.end(), was.begin())) continue;
        int first = -1;
        int last = -1;
        for (int cell = 0; cell < b.width; ++cell) {
            const auto at = static_cast<std::size_t>(cell) * 2;
            // A blinking cell looks different in the other phase.
            const bool same =
                now[at] == was[at] && now[at + 1] == was[at + 1] && !(blink_changed && (now[at + 1] & 0x80) != 0);
            if (same) continue;
            look_of_cell(page, style, row, cell);
            if (first < 0) first = cell;
            last = cell;
        }
        if (first < 0) continue;
        const int cell_columns = b.layout.cell_columns;
        const int terminal_row = b.layout.top + row;
        // One range spans the first to the last changed cell, unchanged ones between included.
        // With left 10, two columns a cell and cells 3 to 5 changed it is [16, 22).
        changes_[static_cast<std::size_t>(terminal_row)] = {b.layout.left + first * cell_columns,
                                                            b.layout.left + (last + 1) * cell_columns};
    }
}

void TerminalFrame::look_of_cell(std::span<const std::uint8_t> page, const CellStyle& style, int picture_row,
                                 int cell) {
    const Basis& b = basis_;
    const int pair = picture_row * b.width + cell;
    const auto at = static_cast<std::size_t>(pair) * 2;
    const int cell_columns = b.layout.cell_columns;
    // With top 2, left 10, 100 columns and two columns a cell, row 3, cell 4 starts at 5 * 100 +
    // 10 + 8 = 518 and fills 518 and 519.
    const int first = (b.layout.top + picture_row) * b.columns + b.layout.left + cell * cell_columns;
    looks_.looks(page[at], page[at + 1], style.characters_blink_on,
                 std::span<TerminalCell>(cells_).subspan(static_cast<std::size_t>(first),
                                                         static_cast<std::size_t>(cell_columns)));
}

}  // namespace flipreel
