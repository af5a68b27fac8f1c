#pragma once
// The picture as the terminal is to show it: a terminal cell for every cell of the terminal (the
// page's cells, doubled where the layout says so, and the border around them), kept from one drawing
// to the next. An update passes over the rows whose generation (DisplayView::row_generations) is the
// one the frame shows, compares the other rows' bytes (two a cell) with those the frame shows and
// maps to terminal cells only the cells whose bytes changed, or whose blink phase did; it names, row
// by row, the columns that may differ from before, so that the writer looks at nothing else.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/host_port.hpp"
#include "host/terminal/cell_look.hpp"
#include "host/terminal/picture_layout.hpp"
#include "host/terminal/screen_writer.hpp"

namespace flipreel {

class TerminalFrame {
public:
    // Brings the frame to view, placed by layout (which fits) on a terminal of columns x rows.
    void update(const DisplayView& view, const PictureLayout& layout, const CellStyle& style, int columns, int rows);
    // The next update builds every cell afresh.
    void forget() { known_ = false; }

    [[nodiscard]] std::span<const TerminalCell> cells() const { return cells_; }
    // An entry a terminal row: the columns that may differ from the frame of the update before.
    [[nodiscard]] std::span<const ChangedColumns> changes() const { return changes_; }

private:
    // What every cell depends on, besides its own two bytes and the blink phase.
    struct Basis {
        PictureLayout layout;
        int columns = 0;
        int rows = 0;
        DisplayMode mode = DisplayMode::text;
        int width = 0;
        int border_colour = 0;
        ColourDepth depth = ColourDepth::monochrome;
        bool colour_burst = true;
        friend bool operator==(const Basis&, const Basis&) = default;
    };

    void build_all(std::span<const std::uint8_t> page, const CellStyle& style);
    void update_changed(std::span<const std::uint8_t> page, std::span<const std::uint64_t> generations,
                        const CellStyle& style, bool blink_changed);
    void look_of_cell(std::span<const std::uint8_t> page, const CellStyle& style, int picture_row, int cell);

    Basis basis_{};
    CellLooks looks_;
    bool known_ = false;
    bool characters_blink_on_ = true;
    std::vector<TerminalCell> cells_;
    std::vector<ChangedColumns> changes_;
    std::vector<std::uint8_t> page_;  // the page's bytes the frame shows
    // The generations of the page's rows the frame shows, when the view gave them.
    std::array<std::uint64_t, 25> generations_{};
    bool generations_known_ = false;
};

}  // namespace flipreel
