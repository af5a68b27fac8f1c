#pragma once
// The editing of one screen set: the screen on view, the cursor, the pen, typing and the page
// operations, each change one step of an undo history as deep as memory allows, and whether the set
// differs from what was last saved. No keys, no display, no drive: the program's screens call these
// operations and draw what they read back.
//
// What the keys do to the screen on view (the cursor moves, the page does not scroll):
// - a typed character is written at the cursor in the pen's colours and the cursor moves right,
//   from the last column to the first of the next row, and stays on the last cell of the page; in
//   insert mode the cells from the cursor to the end of its row first move right by one and the
//   row's last cell drops off;
// - Backspace steps back one cell (from the first column to the last of the row above; nothing at
//   the top left corner) and blanks that cell in the pen's colours; in insert mode the rest of the
//   row moves left into it instead and the row's last cell becomes the blank;
// - Delete takes out the cell at the cursor: the rest of the row moves left by one and its last
//   cell becomes a blank in the pen's colours; the cursor stays;
// - Enter moves the cursor to the first column of the next row (on the last row, to its first
//   column) and changes no cell: a screen is a fixed page, so nothing is split or pushed down.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/model/box_drawing.hpp"
#include "editor/model/screen_set.hpp"

namespace flipreel::editor {

// How an operation ended: done, or refused with a message for the user ("The set already has 8
// screens"); a refused operation changed nothing.
class [[nodiscard]] Outcome {
public:
    static Outcome done() { return Outcome({}); }
    static Outcome refused(std::string why) { return Outcome(std::move(why)); }
    [[nodiscard]] bool ok() const { return why_.empty(); }
    [[nodiscard]] const std::string& why() const { return why_; }

private:
    explicit Outcome(std::string why) : why_(std::move(why)) {}
    std::string why_;
};

enum class TypingMode : std::uint8_t { overwrite, insert };

// A rectangle of cells, both corners included.
struct Block {
    Position first;  // top left
    Position last;   // bottom right
    // The block that two corners span, in whatever order they were marked.
    static Block between(Position a, Position b);
    [[nodiscard]] int rows() const { return last.row - first.row + 1; }
    [[nodiscard]] int columns() const { return last.column - first.column + 1; }
    [[nodiscard]] bool contains(Position at) const {
        return at.row >= first.row && at.row <= last.row && at.column >= first.column && at.column <= last.column;
    }
    friend bool operator==(const Block&, const Block&) = default;
};

// The cells of a block, copied.
struct Clip {
    int rows = 0;
    int columns = 0;
    std::vector<Cell> cells;  // row after row
    [[nodiscard]] Cell at(int row, int column) const {
        return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                     static_cast<std::size_t>(column)];
    }
    [[nodiscard]] bool empty() const { return cells.empty(); }
};

// What a fill writes: a character, an attribute, or both; what is not given stays as it is.
struct FillWith {
    std::optional<std::uint8_t> character;
    std::optional<std::uint8_t> attribute;
};

// Opaque: every cell of the block. Transparent: cells that show nothing on a black screen (the
// characters 0, 32 and 255 on a black background) leave what lies under them.
enum class Paste : std::uint8_t { opaque, transparent };
enum class Flip : std::uint8_t { left_right, up_down };
// A flood fill spreads over the cells next to each other (up, down, left, right) that have the
// character, or the colours, of the cell it starts on.
enum class FloodBy : std::uint8_t { character, colours };

class EditSession {
public:
    explicit EditSession(ScreenSet set);
    ~EditSession();
    EditSession(EditSession&&) noexcept;
    EditSession& operator=(EditSession&&) noexcept;
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // ---- The set and the screen on view
    [[nodiscard]] const ScreenSet& set() const { return set_; }
    [[nodiscard]] const SetIdentity& identity() const { return set_.identity; }
    [[nodiscard]] int columns() const { return set_.identity.columns; }
    [[nodiscard]] int screen_count() const { return static_cast<int>(set_.screens.size()); }
    [[nodiscard]] int most_screens() const { return editor::most_screens(columns()); }
    [[nodiscard]] int current_screen() const { return current_; }  // from 0
    [[nodiscard]] const Screen& screen() const { return set_.screens[static_cast<std::size_t>(current_)]; }
    [[nodiscard]] const Screen& screen(int index) const { return set_.screens.at(static_cast<std::size_t>(index)); }
    // PgDn, PgUp: false (nothing changes) at the last or the first screen.
    bool next_screen();
    bool previous_screen();
    void go_to_screen(int index);  // clamped to the set
    // The name given at the first save of a new set (or a save under another name); not a change
    // of the screens, so neither an undo step nor dirty by itself.
    void rename(char drive, std::string name);

    // ---- Cursor (not a change of the set)
    [[nodiscard]] Position cursor() const { return cursor_; }
    void move_cursor_to(Position at);  // clamped to the page

    // ---- The pen (not a change of the set)
    [[nodiscard]] Colours colours() const { return colours_; }
    void set_colours(Colours colours);
    void next_foreground() { colours_ = editor::next_foreground(colours_); }
    void previous_foreground() { colours_ = editor::previous_foreground(colours_); }
    void next_background() { colours_ = editor::next_background(colours_); }
    void previous_background() { colours_ = editor::previous_background(colours_); }
    void toggle_blink() { colours_ = with_blink_toggled(colours_); }
    // The pen takes the colours of the cell under the cursor.
    void pick_up_colours();

    [[nodiscard]] TypingMode typing_mode() const { return typing_mode_; }
    void toggle_typing_mode();

    // ---- Changes of the screen on view, each one undo step (see the top of this file)
    void type(std::uint8_t character);
    void backspace();
    void delete_character();
    void enter();  // moves only
    // One cell written, the cursor left where it is.
    void put_cell(Position at, Cell cell);

    // ---- Page operations, each one undo step
    // Every cell of the screen on view becomes a blank in the pen's colours.
    Outcome clear_screen();
    // A copy of the screen on view is put after it (the later screens move on by one) and comes into
    // view: the usual way to start the next frame. Refused when the set is full.
    Outcome copy_to_next();
    // The screen on view changes places with the next one and stays in view (now one further on).
    // Refused on the last screen.
    Outcome swap_with_next();
    // The screen on view goes; the later ones move up; the one after it (or the new last) comes into
    // view. Refused when it is the only screen.
    Outcome delete_screen();
    // count screens (1 to most_screens()): blank screens added at the end, or the last ones taken off.
    Outcome set_screen_count(int count);

    // ---- Drawing on the screen on view, each change one undo step. A block is cut to the page.
    [[nodiscard]] Clip copy_block(Block block) const;
    // Copied, then erased.
    Clip cut_block(Block block);
    // Every cell a blank in the pen's colours.
    void erase_block(Block block);
    void fill_block(Block block, FillWith with);
    // The block seen in a mirror: its cells change places, and line, box and half-block characters
    // (and arrows and brackets) turn into their mirrored partners.
    void flip_block(Block block, Flip flip);
    // clip with its top left corner at a place, cut at the edges of the page; again and again as
    // the user stamps it.
    void paste(const Clip& clip, Position at, Paste mode);
    // The same on every screen of the set, as one step.
    void paste_into_every_screen(const Clip& clip, Position at, Paste mode);
    // Line drawing: a line of style from the cursor to the next cell toward direction, joined to
    // what is drawn in both cells (a crossing, a T, a corner), in the pen's colours; the cursor moves
    // on. Nothing at the edge of the page.
    void draw_line(Direction direction, LineStyle style);
    // A box along the block's edges, joined to the lines it crosses or touches.
    void draw_box(Block block, LineStyle style);
    // From the cursor (see FloodBy).
    void flood_fill(FloodBy by, FillWith with);

    // Page images (character, attribute, cell after cell, 25 x columns() cells) written over the
    // screen on view and the ones after it, screens added at the end where the set runs out, as one
    // step; refused (nothing changed) when they would not fit in the set or are not that size.
    Outcome place_pages(const std::vector<std::vector<std::uint8_t>>& images);

    // ---- Transforms of the set, each one undo step
    // The screens in the opposite order; the screen in view stays in view.
    Outcome reverse_screens();
    // Screens 1..n followed by n-1..2, so that the set, played round and round, goes back and forth
    // 1..n..1 without showing an end twice; refused where that would be more screens than a set
    // holds.
    Outcome bounce_screens();

    // ---- History
    [[nodiscard]] bool can_undo() const;
    [[nodiscard]] bool can_redo() const;
    // Each puts the set, the screen on view and the cursor back as they were before (after) the
    // step; false when there is nothing to undo (redo). A new change drops what could be redone.
    bool undo();
    bool redo();
    [[nodiscard]] std::size_t undo_steps() const;
    // The changes of cells between these two are one undo step (a word typed, a stroke of the mouse);
    // a page operation or a transform inside stays a step of its own, and the changes after it
    // start the next.
    void begin_group();
    void end_group();
    // The history keeps its newest steps within this many bytes, dropping the oldest; when memory
    // runs out it drops old steps rather than fail the change. The default is 256 MiB.
    void set_history_budget(std::size_t bytes);

    // ---- Saved state
    // The set differs from what was loaded or last saved (undoing back to that point makes it
    // clean again).
    [[nodiscard]] bool dirty() const;
    // Called after a successful save: the set as it is now is what the drive holds.
    void mark_saved();

private:
    struct Step;
    struct History;
    using CellWrites = std::vector<std::pair<Position, Cell>>;

    [[nodiscard]] Cell pen_blank() const;
    // The cells of the screen on view written as one step, the cursor moved to cursor_after.
    void change_cells(const CellWrites& cells, Position cursor_after);
    struct ScreenWrite {
        int screen = 0;
        Position at;
        Cell cell;
    };
    // Cells of any screens written as one step.
    void change_screen_cells(const std::vector<ScreenWrite>& writes, Position cursor_after);
    [[nodiscard]] Block on_page(Block block) const;
    void paste_on(int screen, const Clip& clip, Position at, Paste mode, std::vector<ScreenWrite>& writes) const;
    [[nodiscard]] CellWrites row_shifted(Position from, int direction, Cell fill) const;
    // The set's screens replaced as one step, screen_after in view.
    void change_screens(std::vector<Screen> screens, int screen_after);
    [[nodiscard]] std::string full_set_message() const;
    void apply(const Step& step, bool forward);

    ScreenSet set_;
    int current_ = 0;
    Position cursor_;
    Colours colours_;
    TypingMode typing_mode_ = TypingMode::overwrite;
    std::unique_ptr<History> history_;
};

}  // namespace flipreel::editor
