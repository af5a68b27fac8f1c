// The pointer on the editing screen. A left click places the cursor; a left drag draws the picked
// character (F2's choice) in the pen's colours on every cell along its path, the whole drag one undo
// step; a right drag marks a block from where it was pressed to where it is, as Shift and the arrows
// do (a terminal keeps Shift and a drag for its own selection, so the right button marks). The wheel
// turns the screens there are, adding none. The status line's row takes no clicks; with a block floating,
// a click or a drag moves it.

#include <algorithm>
#include <cstdlib>

#include "editor/editor.hpp"

namespace flipreel::editor {

std::optional<Position> Editor::page_cell(const PointerEvent& event) const {
    const bool status_covers = status_shown_ || !message_.empty();
    if (status_covers && event.row == status_row()) return std::nullopt;
    if (event.row < 1 || event.row > screen_rows || event.column < 1 || event.column > width_) return std::nullopt;
    return Position{event.row - 1, event.column - 1};
}

void Editor::point(const PointerEvent& event) {
    using Kind = PointerEvent::Kind;
    if (event.kind == Kind::wheel_up || event.kind == Kind::wheel_down) {
        finish_stroke();
        message_.clear();
        mark_anchor_.reset();
        // A flick of the wheel turns many notches: it browses the screens there are and never adds
        // one, as PgDn on the last screen does.
        if (event.kind == Kind::wheel_up) {
            (void)editing().previous_screen();
        } else if (!editing().next_screen()) {
            message_ = "The last screen (PgDn adds one)";
        }
        return;
    }
    if (event.kind == Kind::release) {
        if (stroke_ && stroke_->button == event.button) finish_stroke();
        return;
    }
    const std::optional<Position> at = page_cell(event);
    if (!at) return;
    if (event.kind == Kind::press) {
        if (event.button != PointerButton::left && event.button != PointerButton::right) return;
        finish_stroke();
        message_.clear();
        stroke_ = Stroke{event.button, *at, false};
        if (floating_) {
            float_at_ = *at;
            return;
        }
        mark_anchor_.reset();
        if (event.button == PointerButton::right) mark_anchor_ = *at;
        editing().move_cursor_to(*at);
        return;
    }
    // A move: only a drag under way does anything.
    if (!stroke_ || event.button != stroke_->button || *at == stroke_->last) return;
    if (floating_) {
        float_at_ = *at;
    } else if (stroke_->button == PointerButton::right) {
        editing().move_cursor_to(*at);
    } else {
        draw_stroke_to(*at);
    }
    stroke_->last = *at;
}

// The cells from the stroke's last one to `to`, a straight line of them (the pointer may skip cells
// when it moves fast), the first one too when the drag begins.
void Editor::draw_stroke_to(Position to) {
    if (!stroke_) return;
    EditSession& s = editing();
    const Cell ink{static_cast<std::uint8_t>(picked_), s.colours().attribute()};
    Position at = stroke_->last;
    if (!stroke_->drawing) {
        s.begin_group();
        stroke_->drawing = true;
        s.put_cell(at, ink);
    }
    const int rows = std::abs(to.row - at.row);
    const int columns = std::abs(to.column - at.column);
    const int row_step = to.row > at.row ? 1 : -1;
    const int column_step = to.column > at.column ? 1 : -1;
    int error = columns - rows;
    while (!(at == to)) {
        const int twice = 2 * error;
        if (twice > -rows) {
            error -= rows;
            at.column += column_step;
        }
        if (twice < columns) {
            error += columns;
            at.row += row_step;
        }
        s.put_cell(at, ink);
    }
    s.move_cursor_to(to);
}

void Editor::finish_stroke() {
    if (!stroke_) return;
    if (stroke_->drawing) {
        editing().end_group();
        changed();
    }
    stroke_.reset();
}

}  // namespace flipreel::editor
