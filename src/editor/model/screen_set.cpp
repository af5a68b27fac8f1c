/*
 * Turns pen colours into attribute bytes and back, steps them through their cycles, and builds
 * screens and sets as plain values. A screen read from a file starts with a copy of its source's
 * cells and shares the source itself, so edits never reach the source and the two can be compared
 * later.
 */
#include "editor/model/screen_set.hpp"

namespace flipreel::editor {

namespace {

constexpr int foreground_count = 16;
constexpr int background_count = 8;

// The remainder of a negative number is negative in C++, so count is added before the second one:
// for -1 and 16 that gives -1, 15, 15.
int wrapped(int value, int count) { return ((value % count) + count) % count; }

}  // namespace

// The masks keep an out-of-range colour from spilling into other bits. Foreground 14 on background
// 1, blinking, gives 0x80 | 0x10 | 0x0E = 0x9E.
std::uint8_t Colours::attribute() const {
    return static_cast<std::uint8_t>((blink ? 0x80U : 0U) | (static_cast<unsigned>(background) & 7U) << 4U |
                                     (static_cast<unsigned>(foreground) & 15U));
}

Colours Colours::of(std::uint8_t attribute) {
    return {attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80) != 0};
}

Colours next_foreground(Colours colours) {
    colours.foreground = wrapped(colours.foreground + 1, foreground_count);
    return colours;
}

Colours previous_foreground(Colours colours) {
    colours.foreground = wrapped(colours.foreground - 1, foreground_count);
    return colours;
}

Colours next_background(Colours colours) {
    colours.background = wrapped(colours.background + 1, background_count);
    return colours;
}

Colours previous_background(Colours colours) {
    colours.background = wrapped(colours.background - 1, background_count);
    return colours;
}

Colours with_blink_toggled(Colours colours) {
    colours.blink = !colours.blink;
    return colours;
}

Screen::Screen(int columns)
    : columns_(columns),
      cells_(static_cast<std::size_t>(screen_rows) * static_cast<std::size_t>(columns), blank_cell) {}

// Cells of the wrong number are ignored and the page stays blank, but the source is kept all the
// same.
Screen::Screen(std::shared_ptr<const ScreenSource> source, int columns) : Screen(columns) {
    if (source && source->cells.size() == cells_.size()) cells_ = source->cells;
    source_ = std::move(source);
}

std::vector<std::uint8_t> Screen::image() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * cells_.size());
    for (const Cell& cell : cells_) {
        bytes.push_back(cell.character);
        bytes.push_back(cell.attribute);
    }
    return bytes;
}

bool Screen::as_read() const { return source_ && source_->cells == cells_; }

// The number becomes a single digit, so it has to be 0 to 9: drive A, DEMO, 40 columns and 3 give
// "A:DEMO.S43".
std::string SetIdentity::file_name(int number) const {
    std::string file;
    file += drive;
    file += ':';
    file += name;
    file += columns == 80 ? ".S8" : ".S4";
    file += static_cast<char>('0' + number);
    return file;
}

ScreenSet ScreenSet::fresh(SetIdentity identity) {
    ScreenSet set{std::move(identity), {}};
    // The width is read from set.identity because the parameter has been moved from.
    set.screens.emplace_back(set.identity.columns);
    return set;
}

}  // namespace flipreel::editor
