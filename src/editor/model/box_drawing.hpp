#pragma once
// The line and box characters of code page 437 as the arms they draw from the middle of a cell
// (up, down, left, right; each none, single or double), and the characters that mirror each other.

#include <cstdint>
#include <optional>

namespace flipreel::editor {

enum class LineStyle : std::uint8_t { none = 0, single = 1, twin = 2 };

struct Arms {
    LineStyle up = LineStyle::none;
    LineStyle down = LineStyle::none;
    LineStyle left = LineStyle::none;
    LineStyle right = LineStyle::none;
    friend bool operator==(const Arms&, const Arms&) = default;
};

enum class Direction : std::uint8_t { up, down, left, right };

// The arms a character draws; nothing for a character that is no line or box character.
std::optional<Arms> arms_of(std::uint8_t character);
// The character that draws arms. Code page 437 joins a single and a double line only across the
// two axes, so each axis takes one style (given by prefer where its two arms differ); a lone arm is
// drawn as the whole line of its axis. Nothing for no arms at all.
std::optional<std::uint8_t> character_for(Arms arms, LineStyle prefer = LineStyle::single);
// The cell's character with one more arm of style toward direction: a line that enters or leaves a
// cell joins what is drawn there (a crossing, a T, a corner); the arm's axis takes its style.
std::uint8_t with_arm(std::uint8_t character, Direction direction, LineStyle style);
// The same with several arms at once (those not none), all of style.
std::uint8_t with_arms(std::uint8_t character, Arms added, LineStyle style);

// The character seen in a mirror: left and right swapped (horizontal), or up and down (vertical).
// Line and box characters, half blocks, arrows and brackets turn into their partners; any other
// character stays.
std::uint8_t mirrored_left_right(std::uint8_t character);
std::uint8_t mirrored_up_down(std::uint8_t character);

}  // namespace flipreel::editor
