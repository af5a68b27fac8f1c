/*
 * Works out where the picture of 25 rows goes on a terminal and whether its cells are drawn two
 * columns wide, and words and wraps the notice for a terminal that is too small. The notice takes
 * its minimum size from the layout.
 */
#include "host/terminal/picture_layout.hpp"

#include <algorithm>

#include "render/picture_position.hpp"

namespace flipreel {
namespace {
constexpr int picture_rows = 25;
}  // namespace

PictureLayout layout_picture(int terminal_columns, int terminal_rows, int text_width, DoubledCells wide40,
                             int shift_columns, int shift_rows) {
    PictureLayout layout;
    bool wide = false;
    if (text_width == 40) {
        switch (wide40) {
        // Automatic doubling wants 82 columns, two more than the doubled picture; on is content
        // with exactly 80.
        case DoubledCells::automatic: wide = terminal_columns >= 80 + 2; break;
        case DoubledCells::on: wide = terminal_columns >= 80; break;
        case DoubledCells::off: break;
        }
    }
    layout.cell_columns = wide ? 2 : 1;
    layout.columns = text_width * layout.cell_columns;
    layout.rows = picture_rows;
    // The minimum is the undoubled width, because doubling is chosen only where 80 columns exist.
    layout.needed_columns = text_width;
    layout.needed_rows = picture_rows;
    layout.fits = terminal_columns >= layout.columns && terminal_rows >= layout.rows;
    if (!layout.fits) return layout;
    const int spare_columns = terminal_columns - layout.columns;
    const int spare_rows = terminal_rows - layout.rows;
    // The shift counts picture cells: 3 cells are 6 terminal columns when doubled.
    layout.left = render::picture_start(spare_columns, shift_columns * layout.cell_columns);
    layout.top = render::picture_start(spare_rows, shift_rows);
    return layout;
}

std::string too_small_notice(const PictureLayout& layout, int terminal_columns, int terminal_rows) {
    return "Flipreel needs a terminal of at least " + std::to_string(layout.needed_columns) + "x" +
           std::to_string(layout.needed_rows) + " (this one is " + std::to_string(terminal_columns) + "x" +
           std::to_string(terminal_rows) + ")";
}

// Expects a notice with " (" in it, as too_small_notice builds.
std::vector<std::string> wrap_notice(const std::string& notice, int width) {
    if (static_cast<int>(notice.size()) <= width) return {notice};
    // The size in brackets starts a line of its own; the rest breaks between words.
    std::vector<std::string> lines;
    const auto bracket = notice.find(" (");
    for (const std::string& part : {notice.substr(0, bracket), notice.substr(bracket + 1)}) {
        std::string line;
        std::size_t start = 0;
        while (start < part.size()) {
            const std::size_t end = std::min(part.find(' ', start), part.size());
            const std::string word = part.substr(start, end - start);
            // The 1 is the joining space. At width 20, "terminal of at least" fits exactly and the
            // size moves down. A word longer than width gets its own line, unbroken.
            if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
            start = end + 1;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace flipreel
