#pragma once
// The bytes that bring a terminal from the picture it shows to the next one: only the cells whose
// look changed. The changed cells go out colour by colour over the whole frame, where one colour
// change serves every row; when that comes near what a repaint costs, the frame is also written cell
// by cell in order, and the shorter of the two goes out. Each cell is reached by the cheapest cursor
// move the terminal offers, or by writing the cells in between: again where they show their look in
// the colours in force, or blanks where they are still to be written. Colours and attributes go out in one SGR
// sequence, with only the parts that change. Escape sequences come from terminfo, expanded once.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/terminal/glyph_encoding.hpp"
#include "host/terminal/terminal_cell.hpp"

namespace flipreel {

// The terminfo strings and facts the writer uses; an empty string is a capability the terminal lacks.
struct TerminalStrings {
    std::string cup, home, hpa, vpa, cuf, cuf1, cub, cub1, cr, cud1, cud, cuu1, cuu;  // cursor moves (unexpanded)
    std::string rep;                                                                  // repeat a glyph
    std::string sgr0, bold, rev, setaf, setab;                                        // attributes and colours
    bool last_cell_scrolls = false;  // writing the bottom right cell scrolls (am without xenl)
    int colours = -1;                // terminfo "colors", -1 when absent
    bool rgb = false;                // setaf/setab take 0xRRGGBB values (the RGB capability of direct-colour entries)
    // cud1 (a line feed) keeps the column: true where the tty does not turn it into CR LF (no ONLCR),
    // which only the owner of the tty knows.
    bool line_feed_keeps_column = false;
    // The bytes each glyph goes out as: UTF-8, or what the locale's character set has.
    GlyphEncoding glyphs;

    // From the terminal that setupterm() loaded.
    [[nodiscard]] static TerminalStrings from_current_terminal();
};

// What the colours of the cells are: terminal colour indexes or 0xRRGGBB values.
enum class ColourValues : std::uint8_t { indexed, direct };

class ScreenWriter {
public:
    explicit ScreenWriter(TerminalStrings strings, ColourValues values = ColourValues::indexed);

    // Appends to out what turns the terminal from the last frame into this one: columns x rows
    // cells, row by row. Everything is written when the size changed or after forget().
    void draw(std::span<const TerminalCell> frame, int columns, int rows, std::string& out);
    // The same for a caller that knows what changed: changes has an entry a row, and outside its columns
    // the frame is the one drawn last, so only those are compared. (Any other number of entries: every
    // cell is compared.)
    void draw(std::span<const TerminalCell> frame, int columns, int rows, std::span<const ChangedColumns> changes,
              std::string& out);
    // Appends the cheapest move of the cursor to row, column (nothing when it stands there).
    void move_cursor(int row, int column, std::string& out);
    // Something else wrote to the terminal: its contents, colours and cursor are unknown.
    void forget();

private:
    struct Pen {
        std::int32_t foreground = -1;
        std::int32_t background = -1;
        bool bold = false;
        bool reverse = false;
        friend bool operator==(const Pen&, const Pen&) = default;
    };
    // Where the cursor stands and which pen is in force; what a trial encoding starts from.
    struct State {
        int row = -1;  // -1: unknown
        int column = 0;
        Pen pen{};
        bool pen_known = false;
        friend bool operator==(const State&, const State&) = default;
    };
    // One piece of an SGR sequence: parameters to join with others ("1", "38;5;227"), or a whole
    // sequence when the terminal's string is not of the plain ESC [ ... m form.
    struct Code {
        std::string text;
        bool parameters = false;
        std::string sequence;  // the whole sequence, sent when it is the only piece
    };
    struct ColourCodes {
        Code foreground;
        Code background;
    };

    [[nodiscard]] static Code sgr_code(std::string parameters);
    void prepare_moves(int columns, int rows);
    // The cells still to be written (todo_), from state into out: one pen after another, chosen
    // by what changing to it and reaching its first cell cost, each pen's cells row by row.
    void encode_by_pen(std::span<const TerminalCell> frame, State& state, std::string& out);
    // The cells of one row still to be written, left to right.
    void encode_in_order(std::span<const TerminalCell> frame, int row, State& state, std::string& out);
    // Writes the cell, or with the terminal's repeat a run of it; the last column written.
    int write_run(std::span<const TerminalCell> frame, int row, int column, State& state, std::string& out);
    // A pen still to draw, with what encode_by_pen weighs to choose the next one.
    struct PenChoice {
        Pen pen;
        std::uint32_t first_cell = 0;
        int row = 0;  // of its first cell
        int column = 0;
        std::uint16_t foreground = 0;  // the lengths of its SGR pieces, as PenCost
        std::uint16_t background = 0;
        std::uint16_t all = 0;
        std::uint16_t id = 0;
    };
    [[nodiscard]] std::size_t choice_cost(const State& state, const PenChoice& choice) const;
    // Takes the cursor to row, column by the cheapest move, or by writing the cells in between.
    void reach(std::span<const TerminalCell> frame, int row, int column, State& state, std::string& out);
    void write_cell(const TerminalCell& cell, int row, int column, State& state, std::string& out);
    // The cheapest way to a cell: cup or home; along the row; CR and LF to the next row; down or up, then along.
    struct MovePlan {
        enum class Kind : std::uint8_t { none, cup, home, along, next_row, down, up };
        Kind kind;
        std::size_t length;
    };
    [[nodiscard]] std::string_view cup(int row, int column) const;
    [[nodiscard]] MovePlan plan_move(const State& state, int row, int column) const;
    void append_move(const State& state, int row, int column, std::string& out) const;
    // The move plan made for it from state.
    void append_move(const MovePlan& plan, const State& state, int row, int column, std::string& out) const;
    [[nodiscard]] std::size_t forward_length(int distance) const;
    void append_forward(int distance, std::string& out) const;
    [[nodiscard]] std::size_t horizontal_length(int from, int to) const;
    void append_horizontal(int from, int to, std::string& out) const;
    [[nodiscard]] std::size_t down_length(int from_row, int to_row) const;
    void append_down(int from_row, int to_row, std::string& out) const;
    [[nodiscard]] std::size_t up_length(int from_row, int to_row) const;
    void append_up(int from_row, int to_row, std::string& out) const;
    void append_pen(const State& state, const Pen& to, std::string& out);
    // How long the SGR from one pen to another is (by their ids), to choose the order of pens.
    [[nodiscard]] std::size_t pen_change_length(std::uint16_t from, std::uint16_t to) const;
    [[nodiscard]] const ColourCodes& colour_codes(std::int32_t colour);
    [[nodiscard]] std::size_t repeat_run(std::span<const TerminalCell> frame, int row, int column) const;
    [[nodiscard]] std::uint16_t pen_id(const Pen& pen);

    [[nodiscard]] std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    }
    [[nodiscard]] static Pen pen_of(const TerminalCell& cell) {
        return {cell.foreground, cell.background, cell.bold, cell.reverse};
    }

    TerminalStrings strings_;
    ColourValues values_;
    bool colours_by_terminfo_ = false;  // setaf/setab expanded; else ECMA-48 SGR forms
    Code reset_, bold_, reverse_;
    std::unordered_map<std::int32_t, ColourCodes> colour_codes_;
    // Cursor addresses are expanded when first asked for, not every cell's at once: at 100x30 that
    // would be 3000 expansions, about a millisecond before the first picture. By cell index, for the
    // size drawn: where the cell's expansion lies in cup_text_ (length 0: not expanded yet).
    struct CupSlice {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    mutable std::vector<CupSlice> cup_;
    mutable std::string cup_text_;
    std::vector<std::string> hpa_;   // by column
    std::vector<std::string> cuf_;   // by distance
    std::vector<std::string> cub_;   // by distance
    std::vector<std::string> vpa_;   // by row
    std::vector<std::string> cud_;   // by distance
    std::vector<std::string> cuu_;   // by distance
    std::string cr_cud1_;            // to the start of the next row
    mutable std::string other_cup_;  // a cup outside the size drawn

    // What the terminal shows, told apart by two 64-bit sums of a hash of each cell and its place:
    // kept up to date with shown_, cell by cell.
    struct Fingerprint {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
    };
    [[nodiscard]] static Fingerprint cell_print(std::size_t at, const TerminalCell& cell);
    // The cell at shown_[at] becomes cell: its part of the sums with it.
    void change_print(std::size_t at, const TerminalCell& cell);
    // A change of the picture drawn before: an animation shows the same few again and again (a set's
    // page-to-page flips every cycle), and from the same picture, cursor and pen to the same picture
    // the same bytes do. The last few are kept and written again instead of encoded anew.
    struct Transition {
        Fingerprint from;
        Fingerprint to;
        State before;
        State after;
        std::string bytes;
    };
    [[nodiscard]] const Transition* known_transition(const Fingerprint& from, const Fingerprint& to) const;
    void keep_transition(const Fingerprint& from, const Fingerprint& to, const State& before);
    static constexpr std::size_t kept_transitions = 16;
    static constexpr std::size_t longest_kept_transition = std::size_t{16} * 1024;  // bytes; a longer one is rare
    std::vector<Transition> transitions_;
    std::size_t next_transition_ = 0;  // the slot the next one takes, once all are used
    Fingerprint shown_print_{};
    std::vector<Fingerprint> shown_prints_;  // each cell's part of shown_print_

    std::vector<TerminalCell> shown_;
    std::vector<unsigned char> changed_;        // by cell index: to be written in this frame
    std::vector<unsigned char> todo_;           // the same, as far as the order being tried has come
    std::vector<std::uint32_t> changed_cells_;  // the indexes of the cells compared and found changed
    // Of the frame drawn, kept up to date cell by cell: the bytes of its glyphs, and how often the
    // pen changes from a cell to the next along a row.
    std::size_t repaint_glyphs_ = 0;
    std::size_t repaint_pen_changes_ = 0;
    std::size_t smallest_pen_change_ = std::numeric_limits<std::size_t>::max() / 4;  // of the pens seen
    int columns_ = 0;
    int rows_ = 0;
    bool shown_known_ = false;
    State state_{};
    std::string trial_;
    std::string best_;

    // Pens by id (pen_id), the id of every cell to write, and the lists encode_by_pen works from:
    // the cells of pen id are band_cells_[pen_starts_[id]] up to band_cells_[pen_ends_[id]].
    std::unordered_map<std::uint64_t, std::uint16_t> pen_ids_;
    std::vector<Pen> pens_;
    struct PenCost {
        std::size_t foreground = 0;  // its piece of an SGR with the separator, 0 for the default
        std::size_t background = 0;
        std::size_t all = 0;  // the whole SGR after a reset
    };
    std::vector<PenCost> pen_costs_;
    std::uint16_t last_pen_id_ = 0;
    struct PenCacheEntry {
        std::uint64_t key = 0;  // the map's key + 1; 0 for none
        std::uint16_t id = 0;
    };
    std::array<PenCacheEntry, 256> pen_cache_{};
    std::vector<std::uint16_t> cell_pens_;  // by cell index
    std::vector<std::uint16_t> band_pens_;  // the ids of the cells to write
    std::vector<PenChoice> choices_;
    std::vector<unsigned char> alive_;          // by choice: not drawn yet
    std::vector<std::uint16_t> by_foreground_;  // choices, sorted by their foreground
    std::vector<std::uint16_t> by_background_;
    std::vector<std::uint32_t> pen_starts_;
    std::vector<std::uint32_t> pen_ends_;
    std::vector<std::uint32_t> band_cells_;
};

// A string capability of the terminal that setupterm() loaded, without padding; empty when it has none.
[[nodiscard]] std::string terminfo_capability(const char* name);

}  // namespace flipreel
