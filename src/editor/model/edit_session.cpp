/*
 * Keeps a set of screens under edit, with a cursor, pen colours and an undo history. Cell edits
 * such as typing become a list of writes that goes through change_screen_cells, while page
 * operations build a new list of screens for change_screens. Both apply the change and push one
 * Step, which undo and redo play backwards or forwards through apply. Each step carries an id that
 * names the state it leads to, and dirty compares the present state's id with the saved one. The
 * history is held to a byte budget by dropping its oldest steps.
 */
#include "editor/model/edit_session.hpp"

#include <algorithm>
#include <deque>
#include <new>
#include <utility>

namespace flipreel::editor {

namespace {

// Holds both values, so one record serves undo and redo without a copy of the screen.
struct CellChange {
    int screen = 0;
    std::size_t index = 0;
    Cell before;
    Cell after;
};

// 256 shifted left by 20 bits is 268435456 bytes, or 256 MiB.
constexpr std::size_t default_history_budget = std::size_t{256} << 20U;

}  // namespace

// One undo step: either cells changed in place, or the screens of the set replaced as a whole (the
// page operations), with where the user was before and after it.
struct EditSession::Step {
    // Names the state of the set after this step. It is given out when the step is pushed, and
    // again when another change merges into it.
    std::uint64_t id = 0;
    std::vector<CellChange> cells;
    // Tells apply which fields count: the two screen lists when true, cells when false.
    bool whole_set = false;
    std::vector<Screen> screens_before;
    std::vector<Screen> screens_after;
    int screen_before = 0;
    int screen_after = 0;
    Position cursor_before;
    Position cursor_after;

    // Counts elements in use, not vector capacity, so a step gives the same figure before and
    // after it is moved. The running total in done_bytes relies on that when steps are added and
    // taken off.
    [[nodiscard]] std::size_t bytes() const {
        std::size_t total = sizeof(Step) + cells.size() * sizeof(CellChange);
        for (const auto* screens : {&screens_before, &screens_after}) {
            for (const Screen& screen : *screens) total += sizeof(Screen) + screen.cells().size() * sizeof(Cell);
        }
        return total;
    }
};

struct EditSession::History {
    // Newest step at the back, where undo takes it; oldest at the front, where the budget drops
    // it.
    std::deque<Step> done;
    std::vector<Step> undone;
    // The sum of bytes() over done alone. Steps waiting in undone are not counted against the
    // budget.
    std::size_t done_bytes = 0;
    std::size_t budget = default_history_budget;
    std::uint64_t next_id = 1;
    std::uint64_t base_id = 0;   // the state before the oldest kept step
    std::uint64_t saved_id = 0;  // the state last loaded or saved

    [[nodiscard]] std::uint64_t state() const { return done.empty() ? base_id : done.back().id; }

    // Needs a step in done. The dropped step's id becomes base_id before the pop, because the
    // state after that step is now the earliest one undo can reach.
    void drop_oldest() {
        base_id = done.front().id;
        done_bytes -= done.front().bytes();
        done.pop_front();
    }

    // A step larger than the whole budget drops even itself. Its change stays in the set but can
    // no longer be undone.
    void keep_within_budget() {
        while (!done.empty() && done_bytes > budget) drop_oldest();
    }

    // Inside a group, a change of cells joins the group's last step when that is one too.
    bool grouping = false;
    // True only while the step at the back of done was made by a cell change in the open group.
    // Undo, redo and both ends of a group clear it.
    bool merge_next = false;

    bool merged(Step& step) {
        // The test for an empty done matters even inside a group, since the budget may have
        // dropped the step this one would join.
        if (!merge_next || step.whole_set || done.empty() || done.back().whole_set) return false;
        Step& last = done.back();
        // Takes the old size off before the step grows and adds the new one afterwards, which
        // keeps done_bytes exact.
        done_bytes -= last.bytes();
        // Appended in order of time, so undoing from the back restores cells that were changed
        // more than once. The screen and cursor from before the group's first change stay as they
        // were.
        last.cells.insert(last.cells.end(), step.cells.begin(), step.cells.end());
        last.screen_after = step.screen_after;
        last.cursor_after = step.cursor_after;
        last.id = next_id++;  // a state of its own, never the one saved before it
        done_bytes += last.bytes();
        return true;
    }

    void push(Step step) {
        // A new change starts from the present state, so steps undone earlier no longer fit and
        // redo ends here.
        undone.clear();
        const bool cells_only = !step.whole_set;
        if (merged(step)) {
            keep_within_budget();
            return;
        }
        // A whole-set step in a group leaves this false, so the next cell change starts a step of
        // its own.
        merge_next = grouping && cells_only;
        step.id = next_id++;
        // Measured before the move below, which empties the step's vectors.
        const std::size_t size = step.bytes();
        try {
            done.push_back(std::move(step));
        } catch (const std::bad_alloc&) {
            // Memory is short: the oldest half of the history goes, then this step is tried once more;
            // the change itself is kept either way.
            for (std::size_t n = done.size() / 2; n > 0; --n) drop_oldest();
            try {
                done.push_back(std::move(step));
            } catch (const std::bad_alloc&) {
                while (!done.empty()) drop_oldest();
                // With no history left, the present state still needs its own id. Left at the last
                // dropped step's id, it could equal saved_id and the set would pass as saved.
                base_id = step.id;
                return;
            }
        }
        done_bytes += size;
        keep_within_budget();
    }
};

EditSession::EditSession(ScreenSet set) : set_(std::move(set)), history_(std::make_unique<History>()) {
    // Other methods index set_.screens by current_, which starts them off needing at least one
    // screen. A fresh session is not dirty, as base_id and saved_id are both 0.
    if (set_.screens.empty()) set_.screens.emplace_back(columns());
}

// Defaulted here rather than in the class because History is complete only in this file, and
// destroying its owner needs the full type.
EditSession::~EditSession() = default;
EditSession::EditSession(EditSession&&) noexcept = default;
EditSession& EditSession::operator=(EditSession&&) noexcept = default;

// ---- Screens and cursor

bool EditSession::next_screen() {
    if (current_ + 1 >= screen_count()) return false;
    ++current_;
    return true;
}

bool EditSession::previous_screen() {
    if (current_ == 0) return false;
    --current_;
    return true;
}

// Out-of-range numbers land on the first or last screen.
void EditSession::go_to_screen(int index) { current_ = std::clamp(index, 0, screen_count() - 1); }

void EditSession::rename(char drive, std::string name) {
    set_.identity.drive = drive;
    set_.identity.name = std::move(name);
}

void EditSession::move_cursor_to(Position at) {
    cursor_ = {std::clamp(at.row, 0, screen_rows - 1), std::clamp(at.column, 0, columns() - 1)};
}

// Goes through the attribute byte, so the pen holds just what such a byte can express, the same as
// colours picked up from a cell.
void EditSession::set_colours(Colours colours) { colours_ = Colours::of(colours.attribute()); }

void EditSession::pick_up_colours() { colours_ = Colours::of(screen().cell(cursor_).attribute); }

void EditSession::toggle_typing_mode() {
    typing_mode_ = typing_mode_ == TypingMode::insert ? TypingMode::overwrite : TypingMode::insert;
}

// ---- Cell changes

Cell EditSession::pen_blank() const { return {' ', colours_.attribute()}; }

void EditSession::change_cells(const CellWrites& cells, Position cursor_after) {
    std::vector<ScreenWrite> writes;
    writes.reserve(cells.size());
    for (const auto& [at, cell] : cells) writes.push_back({current_, at, cell});
    change_screen_cells(writes, cursor_after);
}

void EditSession::change_screen_cells(const std::vector<ScreenWrite>& writes, Position cursor_after) {
    Step step;
    step.screen_before = step.screen_after = current_;
    step.cursor_before = cursor_;
    step.cursor_after = cursor_after;
    for (const ScreenWrite& write : writes) {
        // The screen index is used unchecked and must be valid, unlike the position, which is
        // tested next.
        Screen& screen = set_.screens[static_cast<std::size_t>(write.screen)];
        if (!screen.contains(write.at)) continue;
        const std::size_t index = screen.index_of(write.at);
        // A cell written twice in one step is two changes, undone in the reverse order.
        const Cell before = screen.cells()[index];
        if (before == write.cell) continue;
        step.cells.push_back({write.screen, index, before, write.cell});
        screen.cells()[index] = write.cell;
    }
    // Set before the early return, so typing a character over an identical cell still moves the
    // cursor on.
    cursor_ = cursor_after;
    if (step.cells.empty()) return;  // nothing changed: no step to undo
    history_->push(std::move(step));
}

// The row's cells from column on, moved right by one (the last drops off) or left by one (the last
// becomes fill).
EditSession::CellWrites EditSession::row_shifted(Position from, int direction, Cell fill) const {
    CellWrites cells;
    const Screen& on_view = screen();
    const int last = columns() - 1;
    for (int column = from.column; column <= last; ++column) {
        // For +1, the first column looks left of from and gets fill; for -1, the last column looks
        // past the row's end and gets fill. ABCD shifted from B with fill x gives AxBC for +1 and
        // ACDx for -1.
        const int source = column - direction;
        const bool inside = source >= from.column && source <= last;
        cells.push_back({{from.row, column}, inside ? on_view.cell({from.row, source}) : fill});
    }
    return cells;
}

void EditSession::type(std::uint8_t character) {
    const Cell written{character, colours_.attribute()};
    CellWrites cells;
    if (typing_mode_ == TypingMode::insert) cells = row_shifted(cursor_, +1, written);
    // In insert mode the shift has already put this cell at the cursor, so the second write
    // changes nothing and is dropped. In overwrite mode it is the one write.
    cells.push_back({cursor_, written});
    Position next = cursor_;
    // On an 80-column page, typing in column 79 moves the cursor to column 0 of the next row.
    if (++next.column == columns()) next = {next.row + 1, 0};
    if (next.row == screen_rows) next = cursor_;  // the last cell of the page: the cursor stays
    change_cells(cells, next);
}

// Does nothing in the top left cell. From column 0 it goes back to the last cell of the row above;
// in insert mode just that cell is blanked, as the shift stays within one row.
void EditSession::backspace() {
    if (cursor_ == Position{0, 0}) return;
    const Position back =
        cursor_.column > 0 ? Position{cursor_.row, cursor_.column - 1} : Position{cursor_.row - 1, columns() - 1};
    if (typing_mode_ == TypingMode::insert) {
        change_cells(row_shifted(back, -1, pen_blank()), back);
    } else {
        change_cells({{back, pen_blank()}}, back);
    }
}

// Closes up the row in either typing mode, and the cursor stays.
void EditSession::delete_character() { change_cells(row_shifted(cursor_, -1, pen_blank()), cursor_); }

// Moves the cursor without changing cells, so there is nothing to undo. On the last row it goes to
// column 0 of that row.
void EditSession::enter() { cursor_ = {std::min(cursor_.row + 1, screen_rows - 1), 0}; }

void EditSession::put_cell(Position at, Cell cell) {
    if (!screen().contains(at)) return;
    change_cells({{at, cell}}, cursor_);
}

// ---- Page operations

void EditSession::change_screens(std::vector<Screen> screens, int screen_after) {
    // The old list must be copied before it is replaced below. The caller passes a screen_after
    // that is valid in the new list, since it is not clamped here.
    Step step;
    step.whole_set = true;
    step.screen_before = current_;
    step.screen_after = screen_after;
    step.cursor_before = step.cursor_after = cursor_;
    step.screens_before = set_.screens;
    step.screens_after = screens;
    set_.screens = std::move(screens);
    current_ = screen_after;
    history_->push(std::move(step));
}

Outcome EditSession::clear_screen() {
    Screen cleared = screen();
    std::fill(cleared.cells().begin(), cleared.cells().end(), pen_blank());
    // A screen that is already clear adds no undo step.
    if (cleared == screen()) return Outcome::done();
    std::vector<Screen> screens = set_.screens;
    screens[static_cast<std::size_t>(current_)] = std::move(cleared);
    change_screens(std::move(screens), current_);
    return Outcome::done();
}

Outcome EditSession::copy_to_next() {
    if (screen_count() >= most_screens()) return Outcome::refused(full_set_message());
    std::vector<Screen> screens = set_.screens;
    // The copied screen comes from set_, not from the vector being inserted into. The view then
    // moves to the copy.
    screens.insert(screens.begin() + current_ + 1, screen());
    change_screens(std::move(screens), current_ + 1);
    return Outcome::done();
}

Outcome EditSession::swap_with_next() {
    if (current_ + 1 >= screen_count()) return Outcome::refused("This is the last screen of the set");
    std::vector<Screen> screens = set_.screens;
    const auto here = static_cast<std::size_t>(current_);
    std::swap(screens[here], screens[here + 1]);
    // The view follows the swapped screen, so repeated calls carry it toward the end of the set.
    change_screens(std::move(screens), current_ + 1);
    return Outcome::done();
}

Outcome EditSession::delete_screen() {
    if (screen_count() == 1) return Outcome::refused("A set keeps at least one screen");
    std::vector<Screen> screens = set_.screens;
    screens.erase(screens.begin() + current_);
    // The next screen moves into the freed place and is shown. Deleting index 4 of 5 leaves
    // indexes 0 to 3, so the view falls back to 3.
    const int after = std::min(current_, static_cast<int>(screens.size()) - 1);
    change_screens(std::move(screens), after);
    return Outcome::done();
}

Outcome EditSession::set_screen_count(int count) {
    if (count < 1 || count > most_screens()) {
        return Outcome::refused("A set of " + std::to_string(columns()) + "-column screens has 1 to " +
                                std::to_string(most_screens()) + " screens");
    }
    if (count == screen_count()) return Outcome::done();
    std::vector<Screen> screens = set_.screens;
    // Shrinking cuts screens off the end; growing adds newly made ones there.
    screens.resize(static_cast<std::size_t>(count), Screen(columns()));
    change_screens(std::move(screens), std::min(current_, count - 1));
    return Outcome::done();
}

Outcome EditSession::place_pages(const std::vector<std::vector<std::uint8_t>>& images) {
    const std::size_t page_bytes = 2U * static_cast<std::size_t>(screen_rows) * static_cast<std::size_t>(columns());
    if (images.empty()) return Outcome::refused("Nothing to place");
    // Pages go in from the current screen on, so the limit applies to where the last one lands.
    if (current_ + static_cast<int>(images.size()) > most_screens()) return Outcome::refused(full_set_message());
    std::vector<Screen> screens = set_.screens;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Earlier images may have been placed by now, but in the local copy, so a refusal leaves
        // the set as it was.
        if (images[i].size() != page_bytes) return Outcome::refused("A page of another size");
        const std::size_t index = static_cast<std::size_t>(current_) + i;
        if (index >= screens.size()) screens.emplace_back(columns());
        for (int row = 0; row < screen_rows; ++row) {
            for (int column = 0; column < columns(); ++column) {
                // Character and attribute bytes alternate. Row 1, column 3 of an 80-column page
                // starts at 2 * (80 + 3) = 166, with the attribute at 167.
                const std::size_t at = 2 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(columns()) +
                                            static_cast<std::size_t>(column));
                screens[index].set_cell({row, column}, Cell{images[i][at], images[i][at + 1]});
            }
        }
    }
    change_screens(std::move(screens), current_);
    return Outcome::done();
}

std::string EditSession::full_set_message() const {
    return "The set already has " + std::to_string(most_screens()) + " screens, as many as " +
           std::to_string(columns()) + "-column screens can have";
}

// ---- History

bool EditSession::can_undo() const { return !history_->done.empty(); }
bool EditSession::can_redo() const { return !history_->undone.empty(); }
// Changes merged within a group count as one step.
std::size_t EditSession::undo_steps() const { return history_->done.size(); }

void EditSession::set_history_budget(std::size_t bytes) {
    history_->budget = bytes;
    history_->keep_within_budget();
}

void EditSession::apply(const Step& step, bool forward) {
    if (step.whole_set) {
        // Copied, not moved, because the step goes on to the other stack and must keep both lists.
        set_.screens = forward ? step.screens_after : step.screens_before;
    } else {
        // Backwards when undoing, so that a cell written twice in the step gets its first value back.
        const auto put = [this](const CellChange& change, Cell cell) {
            set_.screens[static_cast<std::size_t>(change.screen)].cells()[change.index] = cell;
        };
        if (forward) {
            for (const CellChange& change : step.cells) put(change, change.after);
        } else {
            for (auto change = step.cells.rbegin(); change != step.cells.rend(); ++change) put(*change, change->before);
        }
    }
    // Comes after the screens are replaced, so the clamp uses the count of the restored set.
    current_ = std::clamp(forward ? step.screen_after : step.screen_before, 0, screen_count() - 1);
    cursor_ = forward ? step.cursor_after : step.cursor_before;
}

void EditSession::begin_group() {
    history_->grouping = true;
    // Makes the group's first change open a new step instead of joining one from before the group.
    history_->merge_next = false;
}

void EditSession::end_group() {
    history_->grouping = false;
    history_->merge_next = false;
}

bool EditSession::undo() {
    // Otherwise the next change in a group could join whichever older step is now at the back.
    history_->merge_next = false;
    if (history_->done.empty()) return false;
    Step step = std::move(history_->done.back());
    history_->done.pop_back();
    history_->done_bytes -= step.bytes();
    apply(step, false);
    // The step keeps its id, so a redo brings back the same state as far as dirty can tell.
    history_->undone.push_back(std::move(step));
    return true;
}

bool EditSession::redo() {
    history_->merge_next = false;
    if (history_->undone.empty()) return false;
    Step step = std::move(history_->undone.back());
    history_->undone.pop_back();
    apply(step, true);
    history_->done_bytes += step.bytes();
    history_->done.push_back(std::move(step));
    // The step coming back counts against the budget again and may push out the oldest ones.
    history_->keep_within_budget();
    return true;
}

// Compares ids, not cells. After a save at state 3, undoing to state 2 makes the set dirty, and
// redoing to 3 makes it clean again.
bool EditSession::dirty() const { return history_->state() != history_->saved_id; }

void EditSession::mark_saved() { history_->saved_id = history_->state(); }

}  // namespace flipreel::editor
