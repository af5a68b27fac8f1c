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

Utf8Step next_utf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80) return {Utf8Step::Kind::character, lead, 1};
    // C0 and C1 would only start overlong forms, F5-FF code points past U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) return {Utf8Step::Kind::malformed, 0, 1};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t character = lead & (length == 2 ? 0x1FU : length == 3 ? 0x0FU : 0x07U);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) return {Utf8Step::Kind::incomplete, 0, i};
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0U) != 0x80U) return {Utf8Step::Kind::malformed, 0, i};
        character = character << 6U | (next & 0x3FU);
    }
    return {Utf8Step::Kind::character, character, length};
}

}  // namespace flipreel
