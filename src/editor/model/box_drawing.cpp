#include "editor/model/box_drawing.hpp"

#include <array>
#include <span>
#include <utility>

namespace flipreel::editor {

namespace {

constexpr LineStyle o = LineStyle::none;
constexpr LineStyle s = LineStyle::single;
constexpr LineStyle d = LineStyle::twin;

struct BoxCharacter {
    std::uint8_t code = 0;
    Arms arms;  // up, down, left, right
};

// clang-format off
constexpr std::array<BoxCharacter, 40> box_characters{{
    // single lines
    {0xC4, {o, o, s, s}}, {0xB3, {s, s, o, o}}, {0xDA, {o, s, o, s}}, {0xBF, {o, s, s, o}},
    {0xC0, {s, o, o, s}}, {0xD9, {s, o, s, o}}, {0xC3, {s, s, o, s}}, {0xB4, {s, s, s, o}},
    {0xC2, {o, s, s, s}}, {0xC1, {s, o, s, s}}, {0xC5, {s, s, s, s}},
    // double lines
    {0xCD, {o, o, d, d}}, {0xBA, {d, d, o, o}}, {0xC9, {o, d, o, d}}, {0xBB, {o, d, d, o}},
    {0xC8, {d, o, o, d}}, {0xBC, {d, o, d, o}}, {0xCC, {d, d, o, d}}, {0xB9, {d, d, d, o}},
    {0xCB, {o, d, d, d}}, {0xCA, {d, o, d, d}}, {0xCE, {d, d, d, d}},
    // double across, single up and down
    {0xD5, {o, s, o, d}}, {0xB8, {o, s, d, o}}, {0xD4, {s, o, o, d}}, {0xBE, {s, o, d, o}},
    {0xC6, {s, s, o, d}}, {0xB5, {s, s, d, o}}, {0xD1, {o, s, d, d}}, {0xCF, {s, o, d, d}},
    {0xD8, {s, s, d, d}},
    // single across, double up and down
    {0xD6, {o, d, o, s}}, {0xB7, {o, d, s, o}}, {0xD3, {d, o, o, s}}, {0xBD, {d, o, s, o}},
    {0xC7, {d, d, o, s}}, {0xB6, {d, d, s, o}}, {0xD2, {o, d, s, s}}, {0xD0, {d, o, s, s}},
    {0xD7, {d, d, s, s}},
}};

// Characters other than lines and boxes that a mirror turns into each other.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 10> left_right_partners{{
    {0xDD, 0xDE},  // left and right half blocks
    {'(', ')'}, {'[', ']'}, {'{', '}'}, {'<', '>'}, {'/', '\\'},
    {0x10, 0x11},  // pointers right and left
    {0x1A, 0x1B},  // arrows right and left
    {0xA9, 0xAA},  // reversed not, not
    {0xAE, 0xAF},  // guillemets
}};
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 5> up_down_partners{{
    {0xDF, 0xDC},  // upper and lower half blocks
    {0x1E, 0x1F},  // pointers up and down
    {0x18, 0x19},  // arrows up and down
    {0xF4, 0xF5},  // integral halves
    {'/', '\\'},
}};
// clang-format on

std::uint8_t partner_in(std::span<const std::pair<std::uint8_t, std::uint8_t>> pairs, std::uint8_t character) {
    for (const auto& [one, other] : pairs) {
        if (character == one) return other;
        if (character == other) return one;
    }
    return character;
}

// One style for an axis whose two arms are given: the one drawn, or prefer where both are drawn
// and differ.
LineStyle axis_style(LineStyle first, LineStyle second, LineStyle prefer) {
    if (first == o) return second;
    if (second == o || first == second) return first;
    return prefer;
}

}  // namespace

std::optional<Arms> arms_of(std::uint8_t character) {
    for (const BoxCharacter& box : box_characters) {
        if (box.code == character) return box.arms;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> character_for(Arms arms, LineStyle prefer) {
    const LineStyle across = axis_style(arms.left, arms.right, prefer);
    const LineStyle along = axis_style(arms.up, arms.down, prefer);
    if (across == o && along == o) return std::nullopt;
    // A lone arm is its axis's whole line.
    if (along == o) return across == s ? 0xC4 : 0xCD;
    if (across == o) return along == s ? 0xB3 : 0xBA;
    const Arms wanted{arms.up == o ? o : along, arms.down == o ? o : along, arms.left == o ? o : across,
                      arms.right == o ? o : across};
    for (const BoxCharacter& box : box_characters) {
        if (box.arms == wanted) return box.code;
    }
    return std::nullopt;  // not reached: every joined pair of axes has its character
}

std::uint8_t with_arms(std::uint8_t character, Arms added, LineStyle style) {
    Arms arms = arms_of(character).value_or(Arms{});
    for (const auto& [arm, add] : {std::pair{&arms.up, added.up}, std::pair{&arms.down, added.down},
                                   std::pair{&arms.left, added.left}, std::pair{&arms.right, added.right}}) {
        if (add != o) *arm = style;
    }
    return character_for(arms, style).value_or(character);
}

std::uint8_t with_arm(std::uint8_t character, Direction direction, LineStyle style) {
    Arms added;
    switch (direction) {
    case Direction::up: added.up = style; break;
    case Direction::down: added.down = style; break;
    case Direction::left: added.left = style; break;
    case Direction::right: added.right = style; break;
    }
    return with_arms(character, added, style);
}

std::uint8_t mirrored_left_right(std::uint8_t character) {
    if (const std::optional<Arms> arms = arms_of(character)) {
        return character_for({arms->up, arms->down, arms->right, arms->left}).value_or(character);
    }
    return partner_in(left_right_partners, character);
}

std::uint8_t mirrored_up_down(std::uint8_t character) {
    if (const std::optional<Arms> arms = arms_of(character)) {
        return character_for({arms->down, arms->up, arms->left, arms->right}).value_or(character);
    }
    return partner_in(up_down_partners, character);
}

}  // namespace flipreel::editor
