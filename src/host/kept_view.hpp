#pragma once
// A front-end's copy of the view it draws, kept between drawings: the view's fields, the page's bytes
// and the rows' generations, so that the next view presented is told apart from it cheaply.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/host_port.hpp"

namespace flipreel {

class KeptView {
public:
    void keep(const DisplayView& view) {
        cells_.assign(view.cells.begin(), view.cells.end());
        view_ = view;
        view_.cells = cells_;
        view_.row_generations = {};
        if (view.row_generations.size() == generations_.size()) {
            std::copy(view.row_generations.begin(), view.row_generations.end(), generations_.begin());
            view_.row_generations = generations_;
        }
        kept_ = true;
    }

    // Whether view shows what the kept one shows: every field alike and the same page bytes, which
    // the rows' generations tell where both views have them.
    [[nodiscard]] bool same_as(const DisplayView& view) const {
        const DisplayView& k = view_;
        const bool fields_alike =
            kept_ && view.mode == k.mode && view.colour_burst == k.colour_burst && view.width == k.width &&
            view.border_colour == k.border_colour && view.cursor_row == k.cursor_row &&
            view.cursor_column == k.cursor_column && view.cursor_visible == k.cursor_visible &&
            view.cursor_start_line == k.cursor_start_line && view.cursor_stop_line == k.cursor_stop_line &&
            view.picture_shift_columns == k.picture_shift_columns && view.picture_shift_rows == k.picture_shift_rows &&
            view.cells.size() == cells_.size();
        if (!fields_alike) return false;
        if (!k.row_generations.empty() && view.row_generations.size() == k.row_generations.size() &&
            std::equal(view.row_generations.begin(), view.row_generations.end(), k.row_generations.begin())) {
            return true;
        }
        return std::equal(view.cells.begin(), view.cells.end(), cells_.begin());
    }

    [[nodiscard]] bool kept() const { return kept_; }
    [[nodiscard]] const DisplayView& view() const { return view_; }

private:
    DisplayView view_{};
    std::vector<std::uint8_t> cells_;
    std::array<std::uint64_t, 25> generations_{};
    bool kept_ = false;
};

}  // namespace flipreel
