/*
 * Turns a frame of coloured character cells into a short run of terminal bytes by sending what
 * differs from the frame drawn last. draw marks the changed cells, replays kept bytes if the same
 * change was made before, and otherwise encodes the cells pen by pen, trying a full repaint when
 * that comes out long. Both encoders carry a State, the cursor place and pen in force, against
 * which moves and SGRs are priced; draw commits the winner's to state_. All of this holds only
 * while nothing else moves the cursor, changes the pen or writes on the terminal; after that,
 * forget must come before the next draw.
 */
#include "host/terminal/screen_writer.hpp"

#define NCURSES_NOMACROS
#include <curses.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "console/cp437.hpp"

namespace flipreel {

// Needs a terminfo entry already loaded by curses. An absent capability comes back as an empty
// string, which the rest of the code reads as "cannot do this".
std::string terminfo_capability(const char* name) {
    const char* value = ::tigetstr(name);
    // tigetstr gives (char*)-1 for a name that is not a string capability.
    if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) return {};
    // Padding ("$<5>") is a delay for old hardware terminals, not something to send.
    std::string text;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end != '\0' && *end != '>') ++end;
            if (*end == '>') {
                // Stops on the '>' so that the loop's own ++p steps past it: "\x1b[H$<5>" becomes
                // "\x1b[H". A "$<" that is never closed is kept as ordinary text.
                p = end;
                continue;
            }
        }
        text += *p;
    }
    return text;
}

namespace {

// A cost for a way that does not exist. It is a quarter of the range so that sums of costs, such
// as a vertical plus a horizontal move, cannot wrap round to a small number and win.
constexpr std::size_t unreachable = std::numeric_limits<std::size_t>::max() / 4;
// Writing the cells between the cursor and the target again beats a move only for short gaps.
constexpr int longest_rewrite = 8;

// An empty format gives an empty result, so a table built from a missing capability holds empty
// entries, which the length functions skip. Both parameters are passed each time; a format that
// uses one ignores the other.
std::string expand(const std::string& format, int first, int second = 0) {
    if (format.empty()) return {};
    const char* result = ::tiparm(format.c_str(), first, second);
    return result == nullptr ? std::string() : std::string(result);
}

char32_t drawn_glyph(const TerminalCell& cell) { return cell.glyph == 0 ? U' ' : cell.glyph; }

// Gives a number rather than a bool because draw adds and subtracts it in a running count of pen
// changes.
std::size_t pens_differ(const TerminalCell& a, const TerminalCell& b) {
    return a.foreground != b.foreground || a.background != b.background || a.bold != b.bold || a.reverse != b.reverse
               ? 1
               : 0;
}

bool flag_capability(const char* name) {
    // Extended capabilities such as RGB may be a flag, a number or a string, depending on the entry.
    if (::tigetflag(name) > 0 || ::tigetnum(name) > 0) return true;
    const char* value = ::tigetstr(name);
    return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

}  // namespace

TerminalStrings TerminalStrings::from_current_terminal() {
    TerminalStrings strings;
    strings.cup = terminfo_capability("cup");
    strings.home = terminfo_capability("home");
    strings.hpa = terminfo_capability("hpa");
    strings.cuf = terminfo_capability("cuf");
    strings.cuf1 = terminfo_capability("cuf1");
    strings.cub = terminfo_capability("cub");
    strings.cub1 = terminfo_capability("cub1");
    strings.cr = terminfo_capability("cr");
    strings.cud1 = terminfo_capability("cud1");
    strings.cud = terminfo_capability("cud");
    strings.vpa = terminfo_capability("vpa");
    strings.cuu1 = terminfo_capability("cuu1");
    strings.cuu = terminfo_capability("cuu");
    strings.rep = terminfo_capability("rep");
    strings.sgr0 = terminfo_capability("sgr0");
    strings.bold = terminfo_capability("bold");
    strings.rev = terminfo_capability("rev");
    strings.setaf = terminfo_capability("setaf");
    strings.setab = terminfo_capability("setab");
    // With am the cursor wraps at the right margin, and xenl puts that wrap off until the next
    // glyph. Only am without xenl scrolls as soon as the bottom right cell is written. tigetflag
    // gives -1 for a name that is no flag, hence the comparisons with 0. The glyph encoding and
    // line_feed_keeps_column do not come from terminfo and are left at their defaults here.
    strings.last_cell_scrolls = ::tigetflag("am") > 0 && ::tigetflag("xenl") <= 0;
    strings.colours = ::tigetnum("colors");
    strings.rgb = flag_capability("RGB");
    return strings;
}

namespace {

// The parameters of a plain SGR sequence (ESC [ 38;5;227 m gives "38;5;227"); nothing for any other
// form. A colon form (38:2::170:85:0) is another form: it goes out as a sequence of its own, since
// xterm misreads two of them joined in one SGR.
bool sgr_parameters(const std::string& sequence, std::string& parameters) {
    // The length check comes first because the view below takes three bytes off: ESC, '[' and 'm'.
    // An sgr0 such as "\x1b(B\x1b[m" fails here and is later sent whole.
    if (sequence.size() < 3 || sequence.compare(0, 2, "\x1b[") != 0 || sequence.back() != 'm') return false;
    const std::string_view inside(sequence.data() + 2, sequence.size() - 3);
    if (!std::all_of(inside.begin(), inside.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; }))
        return false;
    // An SGR without parameters means 0, but once joined with others it must say so: "\x1b[m" has
    // to become the "0" of "0;1;33". On a false return the caller's string is left untouched.
    parameters = inside.empty() ? "0" : std::string(inside);
    return true;
}

}  // namespace

ScreenWriter::Code ScreenWriter::sgr_code(std::string parameters) {
    Code code;
    // The sequence is built before the parameters are moved into text; the other way round it
    // would be empty between the brackets.
    code.sequence = "\x1b[" + parameters + "m";
    code.text = std::move(parameters);
    code.parameters = true;
    return code;
}

ScreenWriter::ScreenWriter(TerminalStrings strings, ColourValues values)
    : strings_(std::move(strings)), values_(values) {
    // For a plain SGR text holds the bare parameters, which can be joined with others; for any
    // other form it repeats the whole sequence, so that text.size() is still a usable cost. A
    // missing capability leaves the sequence empty, and append_pen skips it.
    const auto code_of = [](const std::string& sequence) {
        Code code;
        if (sequence.empty()) return code;
        code.parameters = sgr_parameters(sequence, code.text);
        if (!code.parameters) code.text = sequence;
        code.sequence = sequence;
        return code;
    };
    reset_ = code_of(strings_.sgr0);
    bold_ = code_of(strings_.bold);
    reverse_ = code_of(strings_.rev);
    // setaf/setab take what the cells hold only when both speak of the same kind of colour; otherwise
    // (indexes for a direct-colour entry, or RGB forced on an indexed one) the standard SGR forms go out.
    colours_by_terminfo_ =
        !strings_.setaf.empty() && !strings_.setab.empty() && strings_.rgb == (values_ == ColourValues::direct);
    // Kept as one string because the pair reaches column 0 of the next row whether or not a line
    // feed returns the carriage, so it needs no line_feed_keeps_column.
    if (!strings_.cr.empty() && !strings_.cud1.empty()) cr_cud1_ = strings_.cr + strings_.cud1;
}

// Works out both codes of a colour once and keeps them. Callers pass only colours of 0 and up; a
// negative one stands for the terminal's default and has no code. append_pen holds a pointer to
// one colour's code while looking up another, so the cache must be a container whose elements stay
// put when it grows.
const ScreenWriter::ColourCodes& ScreenWriter::colour_codes(std::int32_t colour) {
    const auto found = colour_codes_.find(colour);
    if (found != colour_codes_.end()) return found->second;
    ColourCodes codes;
    // Direct-colour entries give values below 8 as palette colours: black goes out in the SGR form.
    const bool by_terminfo = colours_by_terminfo_ && !(values_ == ColourValues::direct && colour < 8);
    if (by_terminfo) {
        for (auto [format, code] :
             {std::pair{&strings_.setaf, &codes.foreground}, {&strings_.setab, &codes.background}}) {
            code->sequence = expand(*format, colour);
            code->parameters = sgr_parameters(code->sequence, code->text);
            if (!code->parameters) code->text = code->sequence;
        }
    } else if (values_ == ColourValues::direct) {
        // Takes the colour apart as 0xRRGGBB: 0xAA5500 gives "170;85;0".
        const std::string rgb = std::to_string(colour >> 16 & 0xFF) + ";" + std::to_string(colour >> 8 & 0xFF) + ";" +
                                std::to_string(colour & 0xFF);
        codes = {sgr_code("38;2;" + rgb), sgr_code("48;2;" + rgb)};
    } else if (colour < 8) {
        // The first eight indexes have short codes: colour 3 is 33 as foreground and 43 as
        // background.
        codes = {sgr_code(std::to_string(30 + colour)), sgr_code(std::to_string(40 + colour))};
    } else if (colour < 16) {
        // The bright eight start again at 90 and 100: colour 11 is 93 and 103. These take fewer
        // bytes than the 38;5;n form used from 16 up.
        codes = {sgr_code(std::to_string(90 + colour - 8)), sgr_code(std::to_string(100 + colour - 8))};
    } else {
        codes = {sgr_code("38;5;" + std::to_string(colour)), sgr_code("48;5;" + std::to_string(colour))};
    }
    return colour_codes_.emplace(colour, std::move(codes)).first->second;
}

// Makes the next draw write the whole frame from an unknown cursor and pen. The tables of moves,
// pens and colour codes stay, since they depend on the terminal's strings and size and not on what
// it shows.
void ScreenWriter::forget() {
    shown_known_ = false;
    state_ = {};
    transitions_.clear();
}

namespace {
std::uint64_t mixed(std::uint64_t value) {
    // splitmix64's finaliser: every bit of the value reaches every bit of the hash.
    value = (value ^ (value >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27U)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31U);
}
}  // namespace

// The place is part of the print, so that the same cell in two places gives two prints and their
// sum tells pictures apart by arrangement too. A bold 'A' at cell 2 packs as 0x41 | 0x200000 | 2
// << 23, which is 0x1200041.
ScreenWriter::Fingerprint ScreenWriter::cell_print(std::size_t at, const TerminalCell& cell) {
    // Every field in bits of its own: the glyph (21 bits), the attributes and the place; the colours
    // (24 bits each at most) in a second word.
    const std::uint64_t place = static_cast<std::uint64_t>(cell.glyph) | (cell.bold ? 1ULL << 21U : 0) |
                                (cell.reverse ? 1ULL << 22U : 0) | static_cast<std::uint64_t>(at) << 23U;
    // The step through 32 unsigned bits stops a negative default colour from extending its sign
    // over the other half of the word.
    const std::uint64_t colours = static_cast<std::uint64_t>(static_cast<std::uint32_t>(cell.foreground)) << 32U |
                                  static_cast<std::uint32_t>(cell.background);
    const std::uint64_t a = mixed(place ^ mixed(colours));
    return {a, mixed(a ^ 0x9E3779B97F4A7C15ULL)};
}

// The print of a picture is the sum of its cells' prints, so replacing one cell takes one addition
// and one subtraction instead of a pass over the frame. The sums are unsigned and may wrap; the
// result still equals a sum made afresh.
void ScreenWriter::change_print(std::size_t at, const TerminalCell& cell) {
    const Fingerprint now = cell_print(at, cell);
    shown_print_.a += now.a - shown_prints_[at].a;
    shown_print_.b += now.b - shown_prints_[at].b;
    shown_prints_[at] = now;
}

// The state must match as well as both pictures, because the kept bytes start with moves and pen
// changes relative to the cursor and pen of that time. The pointer leads into transitions_ and
// lasts only until that list changes.
const ScreenWriter::Transition* ScreenWriter::known_transition(const Fingerprint& from, const Fingerprint& to) const {
    for (const Transition& transition : transitions_) {
        if (transition.from == from && transition.to == to && transition.before == state_) return &transition;
    }
    return nullptr;
}

// To be called once state_ holds the state after the bytes in best_, since both are copied from
// the members; the state before them has to be passed in.
void ScreenWriter::keep_transition(const Fingerprint& from, const Fingerprint& to, const State& before) {
    if (best_.size() > longest_kept_transition) return;
    Transition kept{from, to, before, state_, best_};
    if (transitions_.size() < kept_transitions) {
        transitions_.push_back(std::move(kept));
        return;
    }
    // Once the list is full its slots are overwritten in turn. With the limit on the length of
    // each entry this bounds the memory used.
    transitions_[next_transition_] = std::move(kept);
    next_transition_ = (next_transition_ + 1) % kept_transitions;
}

// Expands the moves for one terminal size ahead of time, so that pricing a move is a table lookup.
// The tables by column or row run from 0 to the size inclusive, as the same index serves for a
// position and for a distance.
void ScreenWriter::prepare_moves(int columns, int rows) {
    // There is one cup string per cell, so these are only expanded when cup first asks for them.
    // The slices are offsets into cup_text_, which is why both are reset together.
    cup_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), CupSlice{});
    cup_text_.clear();
    hpa_.clear();
    cuf_.clear();
    cub_.clear();
    for (int n = 0; n <= columns; ++n) {
        hpa_.push_back(expand(strings_.hpa, n));
        cuf_.push_back(expand(strings_.cuf, n));
        cub_.push_back(expand(strings_.cub, n));
    }
    vpa_.clear();
    cud_.clear();
    cuu_.clear();
    for (int n = 0; n <= rows; ++n) {
        vpa_.push_back(expand(strings_.vpa, n));
        cud_.push_back(expand(strings_.cud, n));
        cuu_.push_back(expand(strings_.cuu, n));
    }
}

// With no ranges given, their number does not match the rows and every cell is compared.
void ScreenWriter::draw(std::span<const TerminalCell> frame, int columns, int rows, std::string& out) {
    draw(frame, columns, rows, {}, out);
}

// Appends to out without clearing it. Each entry of changes is a half-open range of columns for
// its row and must cover every cell that differs: one outside it is not compared, so neither the
// terminal nor shown_ would get it.
void ScreenWriter::draw(std::span<const TerminalCell> frame, int columns, int rows,
                        std::span<const ChangedColumns> changes, std::string& out) {
    // Afresh means that shown_ says nothing about the terminal, so each cell counts as changed and
    // neither replaying nor keeping a transition makes sense.
    const bool afresh = !shown_known_ || columns != columns_ || rows != rows_ || frame.size() != shown_.size();
    if (columns != columns_ || rows != rows_ || cup_.empty()) {
        prepare_moves(columns, rows);
        transitions_.clear();
    }
    // Has to be taken here: change_print moves shown_print_ on to the new picture during the
    // comparison below.
    const Fingerprint from = shown_print_;
    if (afresh) {
        // A terminal of another size may have moved the cursor into it: its place is unknown.
        if (columns != columns_ || rows != rows_) state_.row = -1;
        shown_.assign(frame.begin(), frame.end());
        columns_ = columns;
        rows_ = rows;
        shown_known_ = true;
    }
    // The pens seen stay known from frame to frame; there are few (the display has 16 colours).
    if (pens_.size() > 4096) {
        pens_.clear();
        pen_costs_.clear();
        pen_ids_.clear();
        last_pen_id_ = 0;
        pen_cache_.fill({});
        smallest_pen_change_ = std::numeric_limits<std::size_t>::max() / 4;
    }
    const bool every_cell = afresh || changes.size() != static_cast<std::size_t>(rows);
    const std::size_t cells = frame.size();
    changed_.assign(cells, 0);
    // Only the entries of cells changed in this frame are filled in. The others may hold old ids
    // and must not be read.
    cell_pens_.resize(cells);
    changed_cells_.clear();
    for (int row = 0; row < rows; ++row) {
        int first = 0;
        int end = columns;
        if (!every_cell) {
            first = std::clamp(changes[static_cast<std::size_t>(row)].first, 0, columns);
            end = std::clamp(changes[static_cast<std::size_t>(row)].end, first, columns);
        }
        const std::size_t row_start = index(row, 0);
        const std::size_t stop = index(row, end);
        // shown_ must keep the old cells throughout these loops, because the counts below subtract
        // what the old neighbours contributed. It is brought up to date only at the end of draw.
        for (std::size_t at = index(row, first); at < stop; ++at) {
            if (!afresh && shown_[at] == frame[at]) continue;
            changed_[at] = 1;
            cell_pens_[at] = pen_id(pen_of(frame[at]));
            changed_cells_.push_back(static_cast<std::uint32_t>(at));
            if (afresh) continue;
            change_print(at, frame[at]);
            // What a repaint costs at least changes with the cell and its pairs of neighbours: the
            // pair on its left here, the one on its right where the right one stays as it was.
            repaint_glyphs_ += strings_.glyphs.length(drawn_glyph(frame[at]));
            repaint_glyphs_ -= strings_.glyphs.length(drawn_glyph(shown_[at]));
            if (at > row_start) {
                repaint_pen_changes_ += pens_differ(frame[at - 1], frame[at]);
                repaint_pen_changes_ -= pens_differ(shown_[at - 1], shown_[at]);
            }
            // This way each pair is counted once. If cells 3 and 4 change, cell 3 takes the pair
            // 2-3 and leaves 3-4 to cell 4, which also takes 4-5 because cell 5 stayed the same or
            // lies beyond the range.
            if (at + 1 < row_start + static_cast<std::size_t>(columns) &&
                (at + 1 >= stop || shown_[at + 1] == frame[at + 1])) {
                repaint_pen_changes_ += pens_differ(frame[at], frame[at + 1]);
                repaint_pen_changes_ -= pens_differ(shown_[at], shown_[at + 1]);
            }
        }
    }
    // After a fresh start the running totals have nothing to build on and are counted over the
    // whole frame. Pairs across the end of a row are left out here, just as in the updates above.
    if (afresh) {
        repaint_glyphs_ = 0;
        repaint_pen_changes_ = 0;
        shown_print_ = {};
        shown_prints_.resize(cells);
        for (std::size_t at = 0; at < cells; ++at) {
            shown_prints_[at] = cell_print(at, frame[at]);
            shown_print_.a += shown_prints_[at].a;
            shown_print_.b += shown_prints_[at].b;
            repaint_glyphs_ += strings_.glyphs.length(drawn_glyph(frame[at]));
            if (at % static_cast<std::size_t>(columns) != 0)
                repaint_pen_changes_ += pens_differ(frame[at - 1], frame[at]);
        }
    }
    // There the terminal would scroll the whole picture up a line: that cell stays as it is.
    if (strings_.last_cell_scrolls && cells > 0 && changed_[cells - 1] != 0) changed_[cells - 1] = 0;
    const std::size_t count = changed_cells_.size();
    if (count == 0) return;
    // A picture drawn before from this one, cursor and pen: the same bytes again.
    if (!afresh) {
        // The bytes end with the cursor and pen recorded with them, so state_ can jump there.
        // shown_print_ already stands for the new picture.
        if (const Transition* known = known_transition(from, shown_print_)) {
            out += known->bytes;
            state_ = known->after;
            for (const std::uint32_t at : changed_cells_) shown_[at] = frame[at];
            return;
        }
    }
    const State before = state_;

    // Colour by colour over the whole frame: one colour change serves every row.
    todo_ = changed_;
    State state = state_;
    best_.clear();
    encode_by_pen(frame, state, best_);
    // Never more than writing every cell in order from here, as a repaint does: tried where the
    // bytes come near what that costs at least, every glyph and an SGR wherever the pen changes.
    if (best_.size() >= repaint_glyphs_ + smallest_pen_change_ * repaint_pen_changes_) {
        todo_.assign(cells, 1);
        if (strings_.last_cell_scrolls) todo_[cells - 1] = 0;
        State repaint_state = state_;
        trial_.clear();
        for (int row = 0; row < rows_; ++row) encode_in_order(frame, row, repaint_state, trial_);
        // The state has to change hands with the bytes. Swapping rather than copying keeps both
        // buffers for the next frame.
        if (trial_.size() < best_.size()) {
            std::swap(trial_, best_);
            state = repaint_state;
        }
    }
    out += best_;
    state_ = state;
    for (const std::uint32_t at : changed_cells_) shown_[at] = frame[at];
    // A fresh drawing is not kept, since the print taken at the start does not describe what the
    // terminal showed.
    if (!afresh) keep_transition(from, shown_print_, before);
}

// Gives equal pens the same small number, and on first sight of a pen works out what changing to
// it costs. Ids last until draw empties the list of pens.
std::uint16_t ScreenWriter::pen_id(const Pen& pen) {
    // Cells side by side mostly share their pen.
    if (!pens_.empty() && pens_[last_pen_id_] == pen) return last_pen_id_;
    // Adding 1 turns the default colour -1 into 0. The two flags take bits 0 and 1, the background
    // bits 2 to 33 and the foreground those from 34 up. Foreground 7 on the default background in
    // bold is 8 << 34 | 2.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pen.foreground + 1)) << 34) |
                              (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pen.background + 1)) << 2) |
                              (pen.bold ? 2U : 0U) | (pen.reverse ? 1U : 0U);
    // A small cache in front of the map, by a hash of the key.
    PenCacheEntry& cached = pen_cache_[(key * 0x9E3779B97F4A7C15ULL) >> 56];
    if (cached.key == key + 1) {
        last_pen_id_ = cached.id;
        return cached.id;
    }
    const auto [found, added] = pen_ids_.try_emplace(key, static_cast<std::uint16_t>(pens_.size()));
    if (added) {
        pens_.push_back(pen);
        // The length of each piece of its SGR with its separator, and of the whole after a reset.
        PenCost cost;
        if (pen.foreground >= 0) cost.foreground = colour_codes(pen.foreground).foreground.text.size() + 1;
        if (pen.background >= 0) cost.background = colour_codes(pen.background).background.text.size() + 1;
        // Each piece counts its text and one separator, and 2 more make up the whole: n pieces
        // have n - 1 separators, and the frame around them takes 3 bytes. For "0", "33" and "44"
        // that is 2 + 3 + 3 + 2 = 10, the length of "\x1b[0;33;44m".
        cost.all = reset_.text.size() + 1 + cost.foreground + cost.background + 2;
        if (pen.bold) cost.all += bold_.text.size() + 1;
        if (pen.reverse) cost.all += reverse_.text.size() + 1;
        pen_costs_.push_back(cost);
        // The shortest change to it: one of its pieces in a sequence of its own, or the reset alone
        // for a pen of nothing but the terminal's defaults.
        const auto alone = [](const Code& code) {
            return code.parameters ? code.text.size() + 3 : code.sequence.size();
        };
        std::size_t shortest = reset_.sequence.size();
        if (pen.bold || pen.reverse || pen.foreground >= 0 || pen.background >= 0) {
            shortest = cost.all;
            if (pen.foreground >= 0) shortest = std::min(shortest, alone(colour_codes(pen.foreground).foreground));
            if (pen.background >= 0) shortest = std::min(shortest, alone(colour_codes(pen.background).background));
            if (pen.bold) shortest = std::min(shortest, alone(bold_));
            if (pen.reverse) shortest = std::min(shortest, alone(reverse_));
        }
        // The least over all pens seen so far, not only those in this frame, which makes it a low
        // estimate for the repaint test in draw.
        smallest_pen_change_ = std::min(smallest_pen_change_, shortest);
    }
    last_pen_id_ = found->second;
    cached = {key + 1, found->second};
    return found->second;
}

// write_run gives back the last column it wrote, and the loop's increment goes on from there, so a
// repeated run is not visited again.
void ScreenWriter::encode_in_order(std::span<const TerminalCell> frame, int row, State& state, std::string& out) {
    for (int column = 0; column < columns_; ++column) {
        if (todo_[index(row, column)] == 0) continue;
        reach(frame, row, column, state, out);
        column = write_run(frame, row, column, state, out);
    }
}

// Writes the cell at column and, where the terminal's repeat is shorter, the equal cells after it.
// Returns the last column written. The cursor must already stand on the cell.
int ScreenWriter::write_run(std::span<const TerminalCell> frame, int row, int column, State& state, std::string& out) {
    const TerminalCell& cell = frame[index(row, column)];
    write_cell(cell, row, column, state, out);
    const std::size_t run = repeat_run(frame, row, column);
    if (run == 0) return column;
    // A run of one glyph in one pen: the terminal's repeat instead of the glyph written.
    out.pop_back();
    out += expand(strings_.rep, static_cast<int>(cell.glyph), static_cast<int>(run));
    const int last = column + static_cast<int>(run) - 1;
    for (int c = column; c <= last; ++c) todo_[index(row, c)] = 0;
    // Twenty dashes from column 10 fill columns 10 to 29 and leave the cursor at 30. A run that
    // ends in the last column leaves it unknown, as in write_cell.
    state.column = last + 1;
    state.row = state.column < columns_ ? row : -1;
    return last;
}

// Groups the cells by pen with a counting sort, then takes the pens one after another, each time a
// cheap one to go to from where the last left off. This is a greedy choice and not the shortest
// order overall; draw compares it with a repaint when it comes out long.
void ScreenWriter::encode_by_pen(std::span<const TerminalCell> frame, State& state, std::string& out) {
    // The pens of the cells to write, and their cells in lists row by row, one list after another.
    pen_starts_.assign(pens_.size() + 1, 0);
    band_pens_.clear();
    for (const std::uint32_t at : changed_cells_) {
        if (todo_[at] == 0) continue;
        const std::uint16_t id = cell_pens_[at];
        if (pen_starts_[id]++ == 0) band_pens_.push_back(id);
    }
    // Turns the counts into offsets: pens with 3 and 2 cells start at 0 and 3. pen_ends_ begins as
    // a copy and moves on with each cell placed, to 3 and 5. As changed_cells_ is in rising order,
    // so is each pen's list.
    std::uint32_t start = 0;
    for (const std::uint16_t id : band_pens_) {
        const std::uint32_t n = pen_starts_[id];
        pen_starts_[id] = start;
        start += n;
    }
    band_cells_.resize(start);
    pen_ends_.assign(pen_starts_.begin(), pen_starts_.end());
    for (const std::uint32_t at : changed_cells_) {
        if (todo_[at] != 0) band_cells_[pen_ends_[cell_pens_[at]]++] = at;
    }
    // Each next pen the one cheapest to change to and to reach the first cell of.
    choices_.clear();
    for (const std::uint16_t id : band_pens_) {
        const std::uint32_t first_cell = band_cells_[pen_starts_[id]];
        const PenCost& cost = pen_costs_[id];
        choices_.push_back({pens_[id], first_cell, static_cast<int>(first_cell / static_cast<std::uint32_t>(columns_)),
                            static_cast<int>(first_cell % static_cast<std::uint32_t>(columns_)),
                            static_cast<std::uint16_t>(cost.foreground), static_cast<std::uint16_t>(cost.background),
                            static_cast<std::uint16_t>(cost.all), id});
    }
    // A pen that keeps the foreground or the background changes only one of them, which costs least:
    // those are looked for first, in lists of the choices by foreground and by background.
    const std::size_t count = choices_.size();
    alive_.assign(count, 1);
    by_foreground_.resize(count);
    by_background_.resize(count);
    for (std::size_t i = 0; i < count; ++i) by_foreground_[i] = by_background_[i] = static_cast<std::uint16_t>(i);
    const auto foreground_of = [this](std::uint16_t i) { return choices_[i].pen.foreground; };
    const auto background_of = [this](std::uint16_t i) { return choices_[i].pen.background; };
    const auto sort_by = [](std::vector<std::uint16_t>& list, const auto& key) {
        std::sort(list.begin(), list.end(), [&](std::uint16_t a, std::uint16_t b) { return key(a) < key(b); });
    };
    sort_by(by_foreground_, foreground_of);
    sort_by(by_background_, background_of);
    std::size_t best = 0;
    std::size_t best_cost = unreachable;
    // A pen sharing both colours comes by here twice, which changes nothing. Pens already written
    // stay in the sorted lists and are passed over by their alive_ mark.
    const auto consider = [&](std::uint16_t i) {
        if (alive_[i] == 0) return;
        // Among equals the pen whose cells come first.
        const std::size_t cost = choice_cost(state, choices_[i]);
        if (cost < best_cost || (cost == best_cost && choices_[i].first_cell < choices_[best].first_cell)) {
            best = i;
            best_cost = cost;
        }
    };
    const auto consider_sharing = [&](const std::vector<std::uint16_t>& list, const auto& key, std::int32_t colour) {
        auto at = std::lower_bound(list.begin(), list.end(), colour,
                                   [&](std::uint16_t i, std::int32_t value) { return key(i) < value; });
        for (; at != list.end() && key(*at) == colour; ++at) consider(*at);
    };
    for (std::size_t left = count; left > 0; --left) {
        best_cost = unreachable;
        if (state.pen_known) {
            consider_sharing(by_foreground_, foreground_of, state.pen.foreground);
            consider_sharing(by_background_, background_of, state.pen.background);
        }
        // Only when no remaining pen shares a colour, or the pen in force is unknown, are all of
        // them compared.
        if (best_cost == unreachable) {
            for (std::size_t i = 0; i < count; ++i) consider(static_cast<std::uint16_t>(i));
        }
        alive_[best] = 0;
        const std::uint16_t id = choices_[best].id;
        for (std::uint32_t i = pen_starts_[id]; i < pen_ends_[id]; ++i) {
            const std::uint32_t at = band_cells_[i];
            // A repeat in write_run may already have written later cells of this list.
            if (todo_[at] == 0) continue;
            const int row = static_cast<int>(at / static_cast<std::uint32_t>(columns_));
            const int column = static_cast<int>(at % static_cast<std::uint32_t>(columns_));
            reach(frame, row, column, state, out);
            write_run(frame, row, column, state, out);
        }
    }
}

// An estimate for ordering the pens only; the bytes sent are decided by reach and append_pen. From
// row 5, column 10 to row 6, column 12 with a new foreground "31" it gives 3 + 2 for the SGR and 1
// + 1 for the move, 7 in all.
std::size_t ScreenWriter::choice_cost(const State& state, const PenChoice& choice) const {
    // The SGR to the pen, as pen_change_length counts it, and about what the move to its first cell
    // costs, without working it out: nothing in place, a line feed a row down, a few bytes along a
    // row, more for anything else.
    std::size_t change = choice.all;
    if (state.pen_known) {
        const Pen& from = state.pen;
        const Pen& to = choice.pen;
        const bool reset = (from.bold && !to.bold) || (from.reverse && !to.reverse) ||
                           (from.foreground >= 0 && to.foreground < 0) || (from.background >= 0 && to.background < 0);
        if (!reset) {
            change = (to.foreground >= 0 && to.foreground != from.foreground ? choice.foreground : 0U) +
                     (to.background >= 0 && to.background != from.background ? choice.background : 0U) +
                     (to.bold && !from.bold ? bold_.text.size() + 1 : 0U) +
                     (to.reverse && !from.reverse ? reverse_.text.size() + 1 : 0U);
            if (change > 0) change += 2;
        }
    }
    if (state.row < 0) return change + 8;
    const int along = choice.column == state.column                                      ? 0
                      : choice.column > state.column && choice.column - state.column < 4 ? 1
                                                                                         : 4;
    if (choice.row == state.row) return change + static_cast<std::size_t>(along);
    if (choice.row > state.row && choice.row - state.row < 4) {
        return change + static_cast<std::size_t>(choice.row - state.row + along);
    }
    return change + 8;
}

// Counts by the same rules as append_pen and has to change with it. From "33" on "44" to "31" on
// "44" it is 3 + 2 = 5, the length of "\x1b[31m"; taking bold away costs the full sequence with
// its reset.
std::size_t ScreenWriter::pen_change_length(std::uint16_t from_id, std::uint16_t to_id) const {
    if (from_id == to_id) return 0;
    const PenCost& to = pen_costs_[to_id];
    const Pen& a = pens_[from_id];
    const Pen& b = pens_[to_id];
    const bool reset = (a.bold && !b.bold) || (a.reverse && !b.reverse) || (a.foreground >= 0 && b.foreground < 0) ||
                       (a.background >= 0 && b.background < 0);
    if (reset) return to.all;
    std::size_t length = 0;
    if (b.bold && !a.bold) length += bold_.text.size() + 1;
    if (b.reverse && !a.reverse) length += reverse_.text.size() + 1;
    if (b.foreground >= 0 && b.foreground != a.foreground) length += to.foreground;
    if (b.background >= 0 && b.background != a.background) length += to.background;
    return length == 0 ? 0 : length + 2;
}

// Returns the number of equal cells, the first included, or 0 where plain glyphs are no longer
// than the repeat. The first cell's own mark is not looked at, since write_cell has just cleared
// it; the run ends at a cell that is not to be written or differs in any field.
std::size_t ScreenWriter::repeat_run(std::span<const TerminalCell> frame, int row, int column) const {
    if (strings_.rep.empty()) return 0;
    const TerminalCell& first = frame[index(row, column)];
    // The repeat capability takes its glyph as one byte.
    if (first.glyph < U' ' || first.glyph >= 0x7F) return 0;
    int end = column + 1;
    while (end < columns_ && todo_[index(row, end)] != 0 && frame[index(row, end)] == first) ++end;
    const auto run = static_cast<std::size_t>(end - column);
    const std::size_t repeat = expand(strings_.rep, static_cast<int>(first.glyph), static_cast<int>(run)).size();
    return repeat < run ? run : 0;
}

// Brings the cursor to a cell by the cheaper of a move and writing over a short gap, and updates
// the state to match. A gap of two plain letters takes 2 bytes where "\x1b[2C" takes 4, so the
// letters go out.
void ScreenWriter::reach(std::span<const TerminalCell> frame, int row, int column, State& state, std::string& out) {
    if (state.row == row && state.column == column) return;
    const MovePlan plan = plan_move(state, row, column);
    const std::size_t move = plan.length;
    // Writing the cells in between moves the cursor too: again where they already show their look
    // in the pen in force, or a blank where a cell is still to be written (it is written later).
    const int gap = column - state.column;
    // The pen must be known, as the glyphs of the gap go out in whatever pen is in force.
    if (state.row == row && state.pen_known && gap > 0 && gap <= longest_rewrite) {
        std::size_t rewrite = 0;
        bool possible = true;
        for (int c = state.column; c < column && possible && rewrite < move; ++c) {
            const std::size_t at = index(row, c);
            if (todo_[at] != 0) {
                ++rewrite;
                continue;
            }
            possible = pen_of(frame[at]) == state.pen;
            rewrite += strings_.glyphs.length(drawn_glyph(frame[at]));
        }
        if (possible && rewrite < move) {
            for (int c = state.column; c < column; ++c) {
                const std::size_t at = index(row, c);
                strings_.glyphs.append(todo_[at] != 0 ? U' ' : drawn_glyph(frame[at]), out);
            }
            state.column = column;
            return;
        }
    }
    append_move(plan, state, row, column, out);
    state.row = row;
    state.column = column;
}

// The pen goes out before the glyph, which takes its look from it. append_pen compares with the
// old state, so the new pen is recorded only afterwards.
void ScreenWriter::write_cell(const TerminalCell& cell, int row, int column, State& state, std::string& out) {
    const Pen pen = pen_of(cell);
    append_pen(state, pen, out);
    state.pen = pen;
    state.pen_known = true;
    strings_.glyphs.append(drawn_glyph(cell), out);
    todo_[index(row, column)] = 0;
    // After the last column terminals differ (a pending wrap or not): the cursor is unknown there.
    state.row = column + 1 < columns_ ? row : -1;
    state.column = column + 1;
}

// Works on state_ itself, so that the next draw starts from the place the cursor was left at. As
// that state is part of a kept transition, a picture change seen before is replayed only from the
// same place.
void ScreenWriter::move_cursor(int row, int column, std::string& out) {
    if (state_.row == row && state_.column == column) return;
    append_move(state_, row, column, out);
    state_.row = row;
    state_.column = column;
}

// The view returned lasts only until the next call: an expansion appended to cup_text_ may move
// its storage, and other_cup_ is overwritten.
std::string_view ScreenWriter::cup(int row, int column) const {
    // A move outside the size drawn (the notice of a terminal too small) is expanded every time.
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_ || index(row, column) >= cup_.size()) {
        other_cup_ = expand(strings_.cup, row, column);
        return other_cup_;
    }
    CupSlice& slice = cup_[index(row, column)];
    if (slice.length == 0) {
        const std::string expansion = expand(strings_.cup, row, column);
        if (expansion.empty()) return {};  // no cup: never reached this way
        slice = {static_cast<std::uint32_t>(cup_text_.size()), static_cast<std::uint32_t>(expansion.size())};
        cup_text_ += expansion;
    }
    return std::string_view(cup_text_).substr(slice.start, slice.length);
}

// The cheaper of one parametrised move and the single step repeated. With "\x1b[C" for a step, one
// column takes 3 bytes against 4 for "\x1b[1C", but two take 6 against 4.
std::size_t ScreenWriter::forward_length(int distance) const {
    if (distance <= 0) return 0;
    std::size_t best = unreachable;
    const auto d = static_cast<std::size_t>(distance);
    if (d < cuf_.size() && !cuf_[d].empty()) best = cuf_[d].size();
    if (!strings_.cuf1.empty()) best = std::min(best, strings_.cuf1.size() * d);
    return best;
}

// Makes the same choice as forward_length, and must be called only where that found a way: with
// neither capability nothing would go out.
void ScreenWriter::append_forward(int distance, std::string& out) const {
    if (distance <= 0) return;
    const auto d = static_cast<std::size_t>(distance);
    if (d < cuf_.size() && !cuf_[d].empty() && (strings_.cuf1.empty() || cuf_[d].size() <= strings_.cuf1.size() * d)) {
        out += cuf_[d];
        return;
    }
    for (std::size_t i = 0; i < d; ++i) out += strings_.cuf1;
}

// Going right, only the absolute column and the forward moves count. Going left, there are also
// steps back, and a carriage return followed by a forward move from column 0, which pays near the
// left edge.
std::size_t ScreenWriter::horizontal_length(int from, int to) const {
    if (from == to) return 0;
    const auto c = static_cast<std::size_t>(to);
    std::size_t best = c < hpa_.size() && !hpa_[c].empty() ? hpa_[c].size() : unreachable;
    if (to > from) return std::min(best, forward_length(to - from));
    const auto back = static_cast<std::size_t>(from - to);
    if (back < cub_.size() && !cub_[back].empty()) best = std::min(best, cub_[back].size());
    if (!strings_.cub1.empty()) best = std::min(best, strings_.cub1.size() * back);
    if (!strings_.cr.empty()) best = std::min(best, strings_.cr.size() + forward_length(to));
    return best;
}

// Finds the way again by comparing each length with the best one; the order of the tests settles
// ties. The return to column 0 is reached by elimination, so a way added to horizontal_length
// needs a branch here too, or it would go out as a carriage return.
void ScreenWriter::append_horizontal(int from, int to, std::string& out) const {
    const std::size_t best = horizontal_length(from, to);
    if (best == 0) return;
    const auto c = static_cast<std::size_t>(to);
    const auto back = static_cast<std::size_t>(std::max(0, from - to));
    if (to > from && forward_length(to - from) == best) {
        append_forward(to - from, out);
    } else if (c < hpa_.size() && !hpa_[c].empty() && hpa_[c].size() == best) {
        out += hpa_[c];
    } else if (back < cub_.size() && !cub_[back].empty() && cub_[back].size() == best) {
        out += cub_[back];
    } else if (!strings_.cub1.empty() && strings_.cub1.size() * back == best) {
        for (std::size_t i = 0; i < back; ++i) out += strings_.cub1;
    } else {
        out += strings_.cr;
        append_forward(to, out);
    }
}

// to_row must be below from_row. cud1 is commonly a bare line feed, which the terminal driver may
// turn into a carriage return and line feed; it counts only where the column is kept, because the
// horizontal part of the move is worked out from the old column.
std::size_t ScreenWriter::down_length(int from_row, int to_row) const {
    const auto d = static_cast<std::size_t>(to_row - from_row);
    const auto r = static_cast<std::size_t>(to_row);
    std::size_t best = r < vpa_.size() && !vpa_[r].empty() ? vpa_[r].size() : unreachable;
    if (d < cud_.size() && !cud_[d].empty()) best = std::min(best, cud_[d].size());
    if (strings_.line_feed_keeps_column && !strings_.cud1.empty()) best = std::min(best, strings_.cud1.size() * d);
    return best;
}

void ScreenWriter::append_down(int from_row, int to_row, std::string& out) const {
    const std::size_t best = down_length(from_row, to_row);
    const auto d = static_cast<std::size_t>(to_row - from_row);
    const auto r = static_cast<std::size_t>(to_row);
    if (strings_.line_feed_keeps_column && !strings_.cud1.empty() && strings_.cud1.size() * d == best) {
        for (std::size_t i = 0; i < d; ++i) out += strings_.cud1;
    } else if (d < cud_.size() && !cud_[d].empty() && cud_[d].size() == best) {
        out += cud_[d];
    } else {
        // By elimination the absolute row move was the best. This relies on down_length having
        // found a way at all, which plan_move sees to by never choosing an unreachable one.
        out += vpa_[r];
    }
}

// The counterpart of down_length, for a row above from_row. Stepping up with cuu1 needs no
// condition on line feeds.
std::size_t ScreenWriter::up_length(int from_row, int to_row) const {
    const auto d = static_cast<std::size_t>(from_row - to_row);
    const auto r = static_cast<std::size_t>(to_row);
    std::size_t best = r < vpa_.size() && !vpa_[r].empty() ? vpa_[r].size() : unreachable;
    if (d < cuu_.size() && !cuu_[d].empty()) best = std::min(best, cuu_[d].size());
    if (!strings_.cuu1.empty()) best = std::min(best, strings_.cuu1.size() * d);
    return best;
}

void ScreenWriter::append_up(int from_row, int to_row, std::string& out) const {
    const std::size_t best = up_length(from_row, to_row);
    const auto d = static_cast<std::size_t>(from_row - to_row);
    const auto r = static_cast<std::size_t>(to_row);
    if (!strings_.cuu1.empty() && strings_.cuu1.size() * d == best) {
        for (std::size_t i = 0; i < d; ++i) out += strings_.cuu1;
    } else if (d < cuu_.size() && !cuu_[d].empty() && cuu_[d].size() == best) {
        out += cuu_[d];
    } else {
        out += vpa_[r];
    }
}

// Prices each way to the cell and returns the cheapest, the earlier one on a tie. With the
// cursor's row unknown only cup and home are left, as they do not depend on where it stands. One
// row straight down by a line feed takes 1 byte against 7 for "\x1b[6;11H".
ScreenWriter::MovePlan ScreenWriter::plan_move(const State& state, int row, int column) const {
    if (state.row == row && state.column == column) return {MovePlan::Kind::none, 0};
    const std::size_t cup_length = cup(row, column).size();
    MovePlan best{MovePlan::Kind::cup, cup_length > 0 ? cup_length : unreachable};
    const auto consider = [&best](MovePlan::Kind kind, std::size_t length) {
        if (length < best.length) best = {kind, length};
    };
    if (row == 0 && column == 0 && !strings_.home.empty()) consider(MovePlan::Kind::home, strings_.home.size());
    if (state.row == row) {
        consider(MovePlan::Kind::along, horizontal_length(state.column, column));
    } else if (state.row >= 0 && row > state.row) {
        if (row == state.row + 1 && !cr_cud1_.empty()) {
            consider(MovePlan::Kind::next_row, cr_cud1_.size() + forward_length(column));
        }
        consider(MovePlan::Kind::down, down_length(state.row, row) + horizontal_length(state.column, column));
    } else if (state.row >= 0) {
        consider(MovePlan::Kind::up, up_length(state.row, row) + horizontal_length(state.column, column));
    }
    return best;
}

void ScreenWriter::append_move(const State& state, int row, int column, std::string& out) const {
    append_move(plan_move(state, row, column), state, row, column, out);
}

// Sends the plan worked out for this same state and target. The state is not changed here; reach
// and move_cursor record the new place afterwards.
void ScreenWriter::append_move(const MovePlan& plan, const State& state, int row, int column, std::string& out) const {
    switch (plan.kind) {
    case MovePlan::Kind::none: break;
    case MovePlan::Kind::cup: out += cup(row, column); break;
    case MovePlan::Kind::home: out += strings_.home; break;
    case MovePlan::Kind::along: append_horizontal(state.column, column, out); break;
    case MovePlan::Kind::next_row:
        // The cursor is at column 0 after this pair, so the way along the row is counted from
        // there and not from state.column.
        out += cr_cud1_;
        append_forward(column, out);
        break;
    case MovePlan::Kind::down:
        // The vertical moves keep the column, so the horizontal part may start from state.column.
        append_down(state.row, row, out);
        append_horizontal(state.column, column, out);
        break;
    case MovePlan::Kind::up:
        append_up(state.row, row, out);
        append_horizontal(state.column, column, out);
        break;
    }
}

// Sends the shortest plain SGR that turns the pen in force into the wanted one and leaves it to
// write_cell to record it. From an unknown pen to bold "33" on "44" this is "\x1b[0;1;33;44m".
void ScreenWriter::append_pen(const State& state, const Pen& to, std::string& out) {
    if (state.pen_known && state.pen == to) return;
    const Pen& from = state.pen;
    // An attribute or colour can only be taken back by resetting all of them.
    const bool reset = !state.pen_known || (from.bold && !to.bold) || (from.reverse && !to.reverse) ||
                       (from.foreground >= 0 && to.foreground < 0) || (from.background >= 0 && to.background < 0);
    std::array<const Code*, 5> codes{};
    std::size_t count = 0;
    const auto add = [&](const Code& code) {
        if (!code.sequence.empty()) codes[count++] = &code;
    };
    // The reset is added first because the parameters of an SGR take effect in order; later in the
    // list it would undo the pieces before it.
    if (reset) add(reset_);
    if (to.bold && (reset || !from.bold)) add(bold_);
    if (to.reverse && (reset || !from.reverse)) add(reverse_);
    if (to.foreground >= 0 && (reset || to.foreground != from.foreground)) {
        add(colour_codes(to.foreground).foreground);
    }
    if (to.background >= 0 && (reset || to.background != from.background)) {
        add(colour_codes(to.background).background);
    }
    // A reset that is not a plain SGR goes first; then every plain piece in one sequence; then the rest.
    const auto span = std::span(codes).first(count);
    if (reset && !reset_.parameters) out += reset_.sequence;
    const auto plain = std::count_if(span.begin(), span.end(), [](const Code* code) { return code->parameters; });
    bool open = false;
    for (const Code* code : span) {
        if (!code->parameters) continue;
        if (plain == 1) {
            // A single piece goes out in the form the terminal's entry gave it, for example
            // "\x1b[m" rather than "\x1b[0m".
            out += code->sequence;
            break;
        }
        out += open ? ";" : "\x1b[";
        out += code->text;
        open = true;
    }
    if (open) out += 'm';
    for (const Code* code : span) {
        // These must follow the joined sequence, since a reset in it would wipe them out. A reset
        // of another form has already been sent above and is recognised by its address.
        if (code->parameters || code == &reset_) continue;
        out += code->sequence;
    }
}

}  // namespace flipreel
