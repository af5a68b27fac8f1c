#include "render/cell_look.hpp"

#include <bit>
#include <cstring>

namespace flipreel {
namespace {

constexpr char32_t single_line = U'─';
constexpr char32_t double_line = U'═';

// The horizontal stroke that leaves a box-drawing glyph on its right side, if any.
char32_t right_arm(std::uint8_t code) {
    switch (code) {
    // ─ ┌ └ ├ ┬ ┴ ┼ and the double-vertical ones with a single right arm: ╓ ╙ ╟ ╥ ╨ ╫
    case 0xC4:
    case 0xDA:
    case 0xC0:
    case 0xC3:
    case 0xC2:
    case 0xC1:
    case 0xC5:
    case 0xD6:
    case 0xD3:
    case 0xC7:
    case 0xD2:
    case 0xD0:
    case 0xD7: return single_line;
    // ═ ╔ ╚ ╠ ╦ ╩ ╬ and the single-vertical ones with a double right arm: ╒ ╘ ╞ ╤ ╧ ╪
    case 0xCD:
    case 0xC9:
    case 0xC8:
    case 0xCC:
    case 0xCB:
    case 0xCA:
    case 0xCE:
    case 0xD5:
    case 0xD4:
    case 0xC6:
    case 0xD1:
    case 0xCF:
    case 0xD8: return double_line;
    default: return 0;
    }
}

}  // namespace

WideGlyph wide_glyph(std::uint8_t code) {
    const char32_t glyph = cp437_to_unicode(code);
    switch (code) {
    case 0xB0:
    case 0xB1:
    case 0xB2:  // ░ ▒ ▓
    case 0xDB:
    case 0xDC:
    case 0xDF:  // █ ▄ ▀
        return {glyph, glyph};
    case 0xDD: return {U'█', U' '};  // ▌ the cell's left half is the whole left column
    case 0xDE: return {U' ', U'█'};  // ▐
    default: break;
    }
    const char32_t arm = right_arm(code);
    return {glyph, arm != 0 ? arm : U' '};
}

namespace {
constexpr std::int64_t refreshes_per_second = 60;
constexpr std::int64_t refreshes_per_character_phase = 16;
constexpr std::int64_t refreshes_per_cursor_phase = 8;

std::int64_t refresh_at(Nanoseconds time) { return time.count() * refreshes_per_second / 1'000'000'000; }
// The first moment of a refresh.
Nanoseconds refresh_start(std::int64_t refresh) {
    return Nanoseconds{(refresh * 1'000'000'000 + refreshes_per_second - 1) / refreshes_per_second};
}
}  // namespace

BlinkPhases blink_phases_at(Nanoseconds time) {
    const std::int64_t refresh = refresh_at(time);
    return {(refresh / refreshes_per_character_phase) % 2 == 0, (refresh / refreshes_per_cursor_phase) % 2 == 0};
}

Nanoseconds next_blink_change(Nanoseconds time) {
    return refresh_start((refresh_at(time) / refreshes_per_cursor_phase + 1) * refreshes_per_cursor_phase);
}

Nanoseconds next_character_blink_change(Nanoseconds time) {
    return refresh_start((refresh_at(time) / refreshes_per_character_phase + 1) * refreshes_per_character_phase);
}

bool page_blinks(std::span<const std::uint8_t> cells) {
    // Most pages have no blinking attribute at all: eight bytes at a time find that out. The attribute
    // bytes' top bits, wherever the machine keeps the second byte of eight:
    constexpr std::uint64_t blink_bits =
        std::endian::native == std::endian::little ? 0x8000800080008000 : 0x0080008000800080;
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= cells.size(); i += sizeof(std::uint64_t)) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, cells.data() + i, sizeof eight);
        if ((eight & blink_bits) != 0) break;
    }
    for (; i + 1 < cells.size(); i += 2) {
        if (cell_blinks(cells[i], cells[i + 1])) return true;
    }
    return false;
}

ViewBlinking view_blinking(const DisplayView& view) {
    if (view.mode != DisplayMode::text) return {};
    return {page_blinks(view.cells), view.cursor_visible};
}

}  // namespace flipreel
