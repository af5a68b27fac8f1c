#pragma once
// The bytes a glyph goes out as: UTF-8 where the locale says the terminal takes it; otherwise the
// locale's own character set where it has the glyph (ISO-8859-1 has é and £), the terminal's
// line-drawing set (terminfo acsc, between smacs and rmacs) for the lines, corners and blocks it
// has, and an ASCII stand-in for the rest (+ - | for the lines and corners, # for the blocks). Bytes 0x80-0x9F never go
// out there: a terminal that is not in UTF-8 takes them as C1 controls.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace flipreel {

class GlyphEncoding {
public:
    // UTF-8, whatever the locale.
    GlyphEncoding() = default;
    // The terminal's line-drawing set: terminfo's acsc, smacs and rmacs (empty: it has none).
    struct LineDrawing {
        std::string_view acsc;
        std::string_view smacs;
        std::string_view rmacs;
    };
    // For the locale in force (LC_CTYPE as setlocale left it): UTF-8 when its character set is.
    [[nodiscard]] static GlyphEncoding for_current_locale(LineDrawing line_drawing = {});

    [[nodiscard]] bool utf8() const { return utf8_; }
    // The locale's character set ("ANSI_X3.4-1968", "ISO-8859-1"), as the system names it.
    [[nodiscard]] const std::string& codeset() const { return codeset_; }

    void append(char32_t glyph, std::string& out) const;
    [[nodiscard]] std::size_t length(char32_t glyph) const;

private:
    [[nodiscard]] std::string_view bytes_of(char32_t glyph) const;

    bool utf8_ = true;
    std::string codeset_ = "UTF-8";
    std::unordered_map<char32_t, std::string> bytes_;  // not UTF-8: every glyph the display has
};

// The ASCII character that stands for a glyph on a terminal that has no better one.
[[nodiscard]] char ascii_stand_in(char32_t glyph);

}  // namespace flipreel
