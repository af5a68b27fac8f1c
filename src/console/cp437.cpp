#include "console/cp437.hpp"

#include <array>
#include <string_view>

namespace flipreel {
namespace {

// clang-format off
constexpr std::u32string_view glyphs =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"    // 0x00
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"    // 0x10
    U" !\"#$%&'()*+,-./"   // 0x20
    U"0123456789:;<=>?"   // 0x30
    U"@ABCDEFGHIJKLMNO"   // 0x40
    U"PQRSTUVWXYZ[\\]^_"  // 0x50
    U"`abcdefghijklmno"   // 0x60
    U"pqrstuvwxyz{|}~⌂"   // 0x70
    U"ÇüéâäàåçêëèïîìÄÅ"   // 0x80
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"   // 0x90
    U"áíóúñÑªº¿⌐¬½¼¡«»"   // 0xA0
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"   // 0xB0
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"   // 0xC0
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"   // 0xD0
    U"αßΓπΣσµτΦΘΩδ∞φε∩"   // 0xE0
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"; // 0xF0
static_assert(glyphs.size() == 256);

// Other spellings of the same glyphs that text from elsewhere may use.
struct Alias { char32_t ch; std::uint8_t code; };
constexpr std::array<Alias, 8> aliases{{
    {U'\0', 0x00},
    {U'β', 0xE1}, {U'μ', 0xE6}, {U'Ω', 0xEA}, {U'∑', 0xE4},
    {U'ϕ', 0xED}, {U'∅', 0xED}, {U'∈', 0xEE},
}};
// clang-format on

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) { return glyphs[code]; }

std::optional<std::uint8_t> unicode_to_cp437(char32_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
    for (const Alias& alias : aliases) {
        if (alias.ch == ch) return alias.code;
    }
    // Code 0 shares the blank with 32; the search starts at 1 so that a space maps to 32 (above).
    for (std::size_t code = 1; code < glyphs.size(); ++code) {
        if (glyphs[code] == ch) return static_cast<std::uint8_t>(code);
    }
    return std::nullopt;
}

void append_utf8(char32_t glyph, std::string& out) {
    const auto c = static_cast<std::uint32_t>(glyph);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace flipreel
