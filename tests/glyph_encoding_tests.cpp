// How glyphs go out to a terminal: UTF-8 in a UTF-8 locale; in another, never a byte a terminal
// takes as a C1 control, the locale's own characters where it has them and ASCII stand-ins else.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "console/cp437.hpp"
#include "host/terminal/glyph_encoding.hpp"

namespace flipreel {
namespace {

// Sets LC_CTYPE for one test and puts the old one back.
class CharacterLocale {
public:
    explicit CharacterLocale(const char* name) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CharacterLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
    CharacterLocale(const CharacterLocale&) = delete;
    CharacterLocale& operator=(const CharacterLocale&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

std::string encoded(const GlyphEncoding& encoding, std::u32string_view glyphs) {
    std::string out;
    for (const char32_t glyph : glyphs) encoding.append(glyph, out);
    return out;
}

TEST(GlyphEncoding, TheCLocaleGetsAsciiStandInsForEveryGlyph) {
    const CharacterLocale c("C");
    ASSERT_TRUE(c.ok());
    const GlyphEncoding encoding = GlyphEncoding::for_current_locale();
    EXPECT_FALSE(encoding.utf8());
    EXPECT_EQ(encoded(encoding, U"╔══╗║A─┼│╝░▒▓█é£"), "+==+|A-+|+.:##e?");
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(code));
        std::string out;
        encoding.append(glyph, out);
        ASSERT_EQ(out.size(), 1U) << code;
        EXPECT_EQ(encoding.length(glyph), 1U) << code;
        const auto byte = static_cast<unsigned char>(out[0]);
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "code " << code << " went out as " << int{byte};
    }
}

TEST(GlyphEncoding, LinesAndBlocksComeFromTheTerminalsLineDrawingSet) {
    const CharacterLocale c("C");
    ASSERT_TRUE(c.ok());
    // xterm's.
    const GlyphEncoding::LineDrawing xterm{"``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B"};
    const GlyphEncoding encoding = GlyphEncoding::for_current_locale(xterm);
    EXPECT_EQ(encoded(encoding, U"╔═A"), "\x1b(0l\x1b(B\x1b(0q\x1b(BA");
    EXPECT_EQ(encoding.length(U'╔'), 7U);
    // A set without the block: its stand-in.
    const GlyphEncoding lines_only = GlyphEncoding::for_current_locale({"qqxx", "\x0e", "\x0f"});
    EXPECT_EQ(encoded(lines_only, U"─│█┼"), "\x0eq\x0f\x0ex\x0f#+");
}

TEST(GlyphEncoding, ALatinOneLocaleKeepsItsOwnCharacters) {
    const CharacterLocale latin1("en_US.ISO-8859-1");
    if (!latin1.ok()) GTEST_SKIP() << "no en_US.ISO-8859-1 locale here";
    const GlyphEncoding encoding = GlyphEncoding::for_current_locale();
    EXPECT_FALSE(encoding.utf8());
    EXPECT_EQ(encoded(encoding, U"é£╔"), "\xE9\xA3+");
}

TEST(GlyphEncoding, AUtf8LocaleGetsUtf8) {
    const CharacterLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    const GlyphEncoding encoding = GlyphEncoding::for_current_locale();
    EXPECT_TRUE(encoding.utf8());
    EXPECT_EQ(encoded(encoding, U"╔é"), "\xE2\x95\x94\xC3\xA9");
    EXPECT_EQ(encoding.length(U'╔'), 3U);
}

}  // namespace
}  // namespace flipreel
