#include "host/terminal/cp437.hpp"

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

}  // namespace flipreel
