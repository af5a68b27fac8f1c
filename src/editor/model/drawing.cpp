// The drawing operations of an editing session: blocks, lines and boxes, flood fill, and the
// transforms of the set.

#include <algorithm>
#include <deque>

#include "editor/model/edit_session.hpp"

namespace flipreel::editor {

namespace {

// Used by draw_line, which gives the cell being entered an arm back toward the cell being left.
Direction opposite(Direction direction) {
    switch (direction) {
    case Direction::up: return Direction::down;
    case Direction::down: return Direction::up;
    case Direction::left: return Direction::right;
    // The last case leaves the switch for the return below it, so control reaches a return
    // whatever value comes in.
    case Direction::right: break;
    }
    return Direction::left;
}

// Does no bounds check: from row 0 a step up gives row -1. Callers test the result with contains
// before they use it as an index.
Position step_toward(Position at, Direction direction) {
    switch (direction) {
    case Direction::up: return {at.row - 1, at.column};
    case Direction::down: return {at.row + 1, at.column};
    case Direction::left: return {at.row, at.column - 1};
    case Direction::right: break;
    }
    return {at.row, at.column + 1};
}

// Shows nothing on a black screen: left out of a transparent paste.
bool shows_nothing(Cell cell) {
    // Mask 0x70 takes the background bits of the attribute. A space with attribute 0x07 shows
    // nothing, while a space with 0x17 has a coloured background and counts as drawn. Bit 0x80 is
    // not looked at.
    const bool blank = cell.character == 0 || cell.character == ' ' || cell.character == 0xFF;
    return blank && (cell.attribute & 0x70U) == 0;
}

// A part that with leaves unset keeps the cell's own value, so a fill can recolour text without
// changing it, or change characters and keep their colours.
Cell filled(Cell cell, const FillWith& with) {
    return {with.character.value_or(cell.character), with.attribute.value_or(cell.attribute)};
}

}  // namespace

// Takes the corners in whatever order they were marked: (5,2) and (1,9) give first (1,2) and last
// (5,9).
Block Block::between(Position a, Position b) {
    return {{std::min(a.row, b.row), std::min(a.column, b.column)},
            {std::max(a.row, b.row), std::max(a.column, b.column)}};
}

// Orders the corners before clipping, since each corner is clipped on one side only. A block
// wholly off the page comes out with last before first: columns 90 to 95 on an 80-column page
// become 90 to 79, and loops over it run zero times.
Block EditSession::on_page(Block block) const {
    block = Block::between(block.first, block.last);
    block.first = {std::max(block.first.row, 0), std::max(block.first.column, 0)};
    block.last = {std::min(block.last.row, screen_rows - 1), std::min(block.last.column, columns() - 1)};
    return block;
}

Clip EditSession::copy_block(Block block) const {
    block = on_page(block);
    Clip clip;
    // A block with nothing on the page gives the clip as it was default-made, with no cells added.
    if (block.rows() <= 0 || block.columns() <= 0) return clip;
    clip.rows = block.rows();
    clip.columns = block.columns();
    for (int row = block.first.row; row <= block.last.row; ++row) {
        for (int column = block.first.column; column <= block.last.column; ++column) {
            // Cells go in row by row, left to right, so the clip ends up with rows times columns
            // of them.
            clip.cells.push_back(screen().cell({row, column}));
        }
    }
    return clip;
}

// The copy has to come first, because erase_block overwrites the same cells. Only the erase
// changes the page, so a cut is undone as one step.
Clip EditSession::cut_block(Block block) {
    Clip clip = copy_block(block);
    erase_block(block);
    return clip;
}

// Gives both a character and an attribute, so nothing of the old cells remains: they become spaces
// in the pen's colours.
void EditSession::erase_block(Block block) { fill_block(block, {' ', colours_.attribute()}); }

// Hands over a write for each cell of the clipped block. Those that already look as wanted are
// dropped in change_screen_cells, so filling twice in the same way adds no second undo step.
void EditSession::fill_block(Block block, FillWith with) {
    block = on_page(block);
    CellWrites cells;
    for (int row = block.first.row; row <= block.last.row; ++row) {
        for (int column = block.first.column; column <= block.last.column; ++column) {
            cells.push_back({{row, column}, filled(screen().cell({row, column}), with)});
        }
    }
    change_cells(cells, cursor_);
}

// Reads from the untouched screen and gathers the writes first. Writing during the loop would make
// the second half of the block read cells that were already flipped.
void EditSession::flip_block(Block block, Flip flip) {
    block = on_page(block);
    CellWrites cells;
    for (int row = block.first.row; row <= block.last.row; ++row) {
        for (int column = block.first.column; column <= block.last.column; ++column) {
            const bool across = flip == Flip::left_right;
            // Counts in from the far edge as far as the target is from the near one. With columns
            // 10 to 14 flipped left to right, column 11 takes from 14 - (11 - 10) = 13.
            const Position from{across ? row : block.last.row - (row - block.first.row),
                                across ? block.last.column - (column - block.first.column) : column};
            Cell cell = screen().cell(from);
            // Moving the cells is not enough: a '/' must also become '\\', and a left corner a
            // right one. The attribute moves along unchanged.
            cell.character = across ? mirrored_left_right(cell.character) : mirrored_up_down(cell.character);
            cells.push_back({{row, column}, cell});
        }
    }
    change_cells(cells, cursor_);
}

// Appends to writes and changes nothing itself, so the caller can gather several screens into one
// undo step.
void EditSession::paste_on(int screen_index, const Clip& clip, Position at, Paste mode,
                           std::vector<ScreenWrite>& writes) const {
    for (int row = 0; row < clip.rows; ++row) {
        for (int column = 0; column < clip.columns; ++column) {
            const Cell cell = clip.at(row, column);
            if (mode == Paste::transparent && shows_nothing(cell)) continue;
            // Cells that fall off the page are dropped where they are written.
            writes.push_back({screen_index, {at.row + row, at.column + column}, cell});
        }
    }
}

void EditSession::paste(const Clip& clip, Position at, Paste mode) {
    std::vector<ScreenWrite> writes;
    paste_on(current_, clip, at, mode, writes);
    change_screen_cells(writes, cursor_);
}

// Passes the writes for the whole set in one call, so a single undo takes the clip off every
// screen again.
void EditSession::paste_into_every_screen(const Clip& clip, Position at, Paste mode) {
    std::vector<ScreenWrite> writes;
    for (int index = 0; index < screen_count(); ++index) paste_on(index, clip, at, mode, writes);
    change_screen_cells(writes, cursor_);
}

void EditSession::draw_line(Direction direction, LineStyle style) {
    const Position next = step_toward(cursor_, direction);
    // At the page edge, or with no style, neither the cells nor the cursor change.
    if (!screen().contains(next) || style == LineStyle::none) return;
    const std::uint8_t pen = colours_.attribute();
    const Cell here = screen().cell(cursor_);
    const Cell there = screen().cell(next);
    // Both cells change in one step, and the cursor moves on so that repeated calls draw a
    // continuous line. Coming down with a single line onto 0xC4 adds an up arm there, which makes
    // it 0xC1.
    change_cells({{cursor_, {with_arm(here.character, direction, style), pen}},
                  {next, {with_arm(there.character, opposite(direction), style), pen}}},
                 next);
}

// Adds arms to what is already on the page, so a box drawn over other lines joins them. The inside
// of the block is left as it is.
void EditSession::draw_box(Block block, LineStyle style) {
    block = on_page(block);
    if (style == LineStyle::none || block.rows() <= 0 || block.columns() <= 0) return;
    const std::uint8_t pen = colours_.attribute();
    CellWrites cells;
    // Each cell of the edge with an arm toward each neighbour along the edge.
    for (int row = block.first.row; row <= block.last.row; ++row) {
        for (int column = block.first.column; column <= block.last.column; ++column) {
            const bool top = row == block.first.row;
            const bool bottom = row == block.last.row;
            const bool left = column == block.first.column;
            const bool right = column == block.last.column;
            if (!top && !bottom && !left && !right) continue;
            Arms added;
            // On a single-line box over blank cells, the top left corner gets right and down,
            // which is 0xDA. In a block one row high, top and bottom both hold, so no cell gets an
            // up or down arm and a plain horizontal line results.
            if ((top || bottom) && !right) added.right = style;
            if ((top || bottom) && !left) added.left = style;
            if ((left || right) && !bottom) added.down = style;
            if ((left || right) && !top) added.up = style;
            // A block of one cell has no neighbours along its edge, gets no arms and is not
            // written.
            const bool drawn = added != Arms{};
            const std::uint8_t character = with_arms(screen().cell({row, column}).character, added, style);
            if (drawn) cells.push_back({{row, column}, {character, pen}});
        }
    }
    change_cells(cells, cursor_);
}

// Spreads breadth first from the cursor through the four direct neighbours, not diagonals, as long
// as they match the start cell in character or in attribute.
void EditSession::flood_fill(FloodBy by, FillWith with) {
    const Screen& on_view = screen();
    // The screen stays unchanged until change_cells at the end, so matching goes by the old
    // content even when the fill puts in the same character or attribute.
    const Cell start = on_view.cell(cursor_);
    const auto same = [&](Cell cell) {
        return by == FloodBy::character ? cell.character == start.character : cell.attribute == start.attribute;
    };
    std::vector<bool> seen(on_view.cells().size(), false);
    std::deque<Position> pending{cursor_};
    seen[on_view.index_of(cursor_)] = true;
    CellWrites cells;
    while (!pending.empty()) {
        const Position at = pending.front();
        pending.pop_front();
        cells.push_back({at, filled(on_view.cell(at), with)});
        for (const Direction direction : {Direction::up, Direction::down, Direction::left, Direction::right}) {
            const Position next = step_toward(at, direction);
            // The contains test must come first, since index_of is used on next right after it.
            if (!on_view.contains(next) || seen[on_view.index_of(next)] || !same(on_view.cell(next))) continue;
            // Marked when queued, not when taken out. Otherwise a cell with two filled neighbours
            // could be queued twice.
            seen[on_view.index_of(next)] = true;
            pending.push_back(next);
        }
    }
    change_cells(cells, cursor_);
}

Outcome EditSession::reverse_screens() {
    if (screen_count() < 2) return Outcome::done();
    std::vector<Screen> screens = set_.screens;
    std::reverse(screens.begin(), screens.end());
    // The view stays with the screen that was shown: of 5 screens, index 1 moves to 5 - 1 - 1 = 3.
    change_screens(std::move(screens), screen_count() - 1 - current_);
    return Outcome::done();
}

Outcome EditSession::bounce_screens() {
    const int count = screen_count();
    if (count < 3) return Outcome::done();  // 1, or 1 2: already going back and forth
    // Both ends are left out of the way back, so that neither shows twice in a row when the set
    // repeats. Screens 1 2 3 4 become 1 2 3 4 3 2, which is 2 * 4 - 2 = 6.
    const int bounced = 2 * count - 2;
    if (bounced > most_screens()) {
        return Outcome::refused("A bounce of " + std::to_string(count) + " screens needs " + std::to_string(bounced) +
                                ", more than the " + std::to_string(most_screens()) + " a set of " +
                                std::to_string(columns()) + "-column screens holds");
    }
    std::vector<Screen> screens = set_.screens;
    for (int index = count - 2; index >= 1; --index) screens.push_back(set_.screens[static_cast<std::size_t>(index)]);
    change_screens(std::move(screens), current_);
    return Outcome::done();
}

}  // namespace flipreel::editor
