#include "host/terminal/glyph_encoding.hpp"

#include <langinfo.h>

#include <array>
#include <climits>
#include <cstring>
#include <cwchar>

#include "console/cp437.hpp"

namespace flipreel {
namespace {

// Both ends of the range belong to it; a single glyph has first equal to last.
struct StandIn {
    char32_t first;
    char32_t last;
    char ascii;
};

// clang-format off
// Ranges of code page 437's glyphs beyond ASCII and what stands for them; the first range that holds
// a glyph wins.
constexpr std::array<StandIn, 44> stand_ins{{
    {U'═', U'═', '='}, {U'─', U'─', '-'}, {U'│', U'│', '|'}, {U'║', U'║', '|'},
    {U'┌', U'╬', '+'},                                    // corners, tees and crosses, single and double
    {U'░', U'░', '.'}, {U'▒', U'▒', ':'}, {U'▓', U'▓', '#'}, {U'█', U'█', '#'},
    {U'▀', U'▀', '"'}, {U'▄', U'▄', '_'}, {U'▌', U'▌', '['}, {U'▐', U'▐', ']'}, {U'■', U'■', '#'},
    {U'▬', U'▬', '-'}, {U'▲', U'▲', '^'}, {U'►', U'►', '>'}, {U'▼', U'▼', 'v'}, {U'◄', U'◄', '<'},
    {U'↑', U'↑', '^'}, {U'↓', U'↓', 'v'}, {U'→', U'→', '>'}, {U'←', U'←', '<'}, {U'↔', U'↔', '-'},
    {U'↕', U'↕', '|'}, {U'↨', U'↨', '|'}, {U'•', U'•', '*'}, {U'∙', U'∙', '.'}, {U'·', U'·', '.'},
    {U'√', U'√', 'v'}, {U'≈', U'≈', '~'}, {U'≡', U'≡', '='}, {U'±', U'±', '+'}, {U'≥', U'≥', '>'},
    {U'≤', U'≤', '<'}, {U'÷', U'÷', '/'}, {U'°', U'°', 'o'}, {U'ß', U'ß', 'B'}, {U'µ', U'µ', 'u'},
    {U'Ç', U'Ç', 'C'}, {U'ç', U'ç', 'c'}, {U'ñ', U'ñ', 'n'}, {U'Ñ', U'Ñ', 'N'}, {U'\u00A0', U'\u00A0', ' '},
}};
// clang-format on

// The letter under an accented Latin letter of the code page (é is e, Ä is A).
char base_letter(char32_t glyph) {
    static constexpr std::u32string_view a = U"àáâäåæ", e = U"èéêë", i = U"ìíîï", o = U"òóôöø", u = U"ùúûü";
    static constexpr std::u32string_view big_a = U"ÄÅÆ", big_e = U"É", big_o = U"Ö", big_u = U"Ü", y = U"ÿ";
    for (const auto& [letters, ascii] : {std::pair{a, 'a'},
                                         {e, 'e'},
                                         {i, 'i'},
                                         {o, 'o'},
                                         {u, 'u'},
                                         {big_a, 'A'},
                                         {big_e, 'E'},
                                         {big_o, 'O'},
                                         {big_u, 'U'},
                                         {y, 'y'}}) {
        if (letters.find(glyph) != std::u32string_view::npos) return ascii;
    }
    // No letter matched; the caller then falls back to a space or a question mark.
    return 0;
}

// The VT100 line-drawing character (acsc's first of a pair) for the glyphs of the code page that it
// draws; double lines are drawn single.
// clang-format off
constexpr std::array<std::pair<char, std::u32string_view>, 20> vt100_glyphs{{
    {'q', U"─═"}, {'x', U"│║"}, {'l', U"┌╔╒╓"}, {'k', U"┐╗╕╖"}, {'m', U"└╚╘╙"}, {'j', U"┘╝╛╜"},
    {'t', U"├╠╞╟"}, {'u', U"┤╣╡╢"}, {'v', U"┴╩╧╨"}, {'w', U"┬╦╤╥"}, {'n', U"┼╬╪╫"}, {'a', U"▒"},
    {'0', U"█▓"}, {'f', U"°"}, {'g', U"±"}, {'y', U"≤"}, {'z', U"≥"}, {'~', U"∙·"}, {'`', U"♦"}, {'h', U"░"},
}};
// clang-format on

// The bytes that draw glyph from the line-drawing set, or nothing when the terminal lacks it there.
std::string in_line_drawing(char32_t glyph, const GlyphEncoding::LineDrawing& set) {
    // Both switches are needed: without rmacs the terminal would stay in the line-drawing set and
    // garble the text that follows.
    if (set.smacs.empty() || set.rmacs.empty()) return {};
    for (const auto& [vt100, glyphs] : vt100_glyphs) {
        if (glyphs.find(glyph) == std::u32string_view::npos) continue;
        // acsc is a run of pairs, the VT100 name and then the byte this terminal wants for it; the
        // bound skips an unpaired last character. With the pair "qD", ═ is found under 'q' and
        // goes out as smacs, D, rmacs.
        for (std::size_t at = 0; at + 1 < set.acsc.size(); at += 2) {
            if (set.acsc[at] == vt100) return std::string(set.smacs) + set.acsc[at + 1] + std::string(set.rmacs);
        }
    }
    return {};
}

}  // namespace

char ascii_stand_in(char32_t glyph) {
    if (glyph >= 0x20 && glyph < 0x7F) return static_cast<char>(glyph);
    // Order matters: ═ (U+2550) also lies between ┌ (U+250C) and ╬ (U+256C), so its own entry has
    // to come earlier or it would turn into '+'.
    for (const StandIn& range : stand_ins) {
        if (glyph >= range.first && glyph <= range.last) return range.ascii;
    }
    if (const char letter = base_letter(glyph); letter != 0) return letter;
    return glyph == 0 ? ' ' : '?';
}

GlyphEncoding GlyphEncoding::for_current_locale(LineDrawing line_drawing) {
    GlyphEncoding encoding;
    const char* codeset = ::nl_langinfo(CODESET);
    encoding.codeset_ = codeset != nullptr ? codeset : "";
    encoding.utf8_ = encoding.codeset_ == "UTF-8";
    if (encoding.utf8_) return encoding;
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(code));
        std::array<char, MB_LEN_MAX> bytes{};
        // A fresh state for each glyph makes its bytes stand alone, whatever was converted before.
        std::mbstate_t state{};
        const std::size_t length = std::wcrtomb(bytes.data(), static_cast<wchar_t>(glyph), &state);
        const auto first = static_cast<unsigned char>(bytes[0]);
        // Rejects glyphs the locale cannot encode and those whose first byte is a control code. In
        // windows-1252 • encodes as 0x95, a C1 control, so it is refused; the line-drawing table
        // has no row for it either, and it ends up as '*'.
        const bool usable = length != static_cast<std::size_t>(-1) && length > 0 && !(first >= 0x80 && first < 0xA0) &&
                            first >= 0x20 && first != 0x7F;
        std::string drawn = usable ? std::string(bytes.data(), length) : in_line_drawing(glyph, line_drawing);
        encoding.bytes_[glyph] = drawn.empty() ? std::string(1, ascii_stand_in(glyph)) : std::move(drawn);
    }
    return encoding;
}

std::string_view GlyphEncoding::bytes_of(char32_t glyph) const {
    const auto found = bytes_.find(glyph);
    if (found != bytes_.end()) return found->second;
    // Static because the function returns a view, which needs storage that outlives the call. It
    // serves glyphs outside the table, one string for each character from 0x20 to 0x7F.
    static const std::array<std::string, 96> ascii = [] {
        std::array<std::string, 96> table;
        for (std::size_t c = 0; c < table.size(); ++c) table[c] = std::string(1, static_cast<char>(0x20 + c));
        return table;
    }();
    const char stand_in = ascii_stand_in(glyph);
    // A '?' is 0x3F, so it picks entry 0x3F - 0x20 = 31.
    return ascii[static_cast<std::size_t>(static_cast<unsigned char>(stand_in) - 0x20) % ascii.size()];
}

void GlyphEncoding::append(char32_t glyph, std::string& out) const {
    if (utf8_) {
        append_utf8(glyph, out);
    } else {
        out += bytes_of(glyph);
    }
}

// Counts bytes, not columns: ─ (U+2500) is 3 in UTF-8, and a line-drawing glyph includes its smacs
// and rmacs, so 3 + 1 + 3 = 7 when each of those is three bytes long.
std::size_t GlyphEncoding::length(char32_t glyph) const {
    if (!utf8_) return bytes_of(glyph).size();
    return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4;
}

}  // namespace flipreel
