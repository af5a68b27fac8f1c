// Plain text: a line of the file is a row of the art, in light grey on black. The text is UTF-8
// when it is valid UTF-8 with at least one character beyond ASCII, else code page 437 bytes. Tabs
// stop every 8 columns; carriage returns are dropped; byte 26 ends a code page 437 text, as DOS
// ended it.

#include <optional>

#include "console/cp437.hpp"
#include "screenfile/art_canvas.hpp"

namespace flipreel::art {

namespace {

constexpr std::uint8_t end_of_file = 26;

// The length of the UTF-8 sequence at text[at] and its code point; nothing when it is malformed.
std::optional<std::pair<std::size_t, char32_t>> utf8_at(std::span<const std::uint8_t> text, std::size_t at) {
    const std::uint8_t lead = text[at];
    const std::size_t extra = lead < 0x80           ? 0
                              : (lead >> 5) == 0x6  ? 1
                              : (lead >> 4) == 0xE  ? 2
                              : (lead >> 3) == 0x1E ? 3
                                                    : 4;
    if (extra == 4 || text.size() - at <= extra) return std::nullopt;
    char32_t code = extra == 0 ? lead : lead & (0x3FU >> extra);
    for (std::size_t i = 1; i <= extra; ++i) {
        if ((text[at + i] & 0xC0U) != 0x80U) return std::nullopt;
        code = (code << 6U) | (text[at + i] & 0x3FU);
    }
    // Overlong forms and surrogates are not UTF-8.
    constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return std::pair{extra + 1, code};
}

bool is_utf8_beyond_ascii(std::span<const std::uint8_t> text) {
    bool beyond_ascii = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto sequence = utf8_at(text, at);
        if (!sequence) return false;
        beyond_ascii = beyond_ascii || sequence->first > 1;
        at += sequence->first;
    }
    return beyond_ascii;
}

class TextDrawer {
public:
    explicit TextDrawer(KeptArea kept) : canvas_(kept.columns, kept) {}

    void put(std::uint8_t code) {
        if (code == '\n') {
            ++row_;
            column_ = 0;
        } else if (code == '\r') {
            // dropped: a line ends at its line feed
        } else if (code == '\t') {
            column_ = (column_ / 8 + 1) * 8;
        } else {
            canvas_.draw(row_, column_, code, blank_attribute);
            ++column_;
        }
        widest_ = std::max(widest_, column_);
    }
    [[nodiscard]] int widest() const { return widest_; }
    ArtCanvas& canvas() { return canvas_; }

private:
    ArtCanvas canvas_;
    int row_ = 0;
    int column_ = 0;
    int widest_ = 0;
};

}  // namespace

void read_text(std::span<const std::uint8_t> file, KeptArea kept, ArtRead& read) {
    TextDrawer drawer(kept);
    if (file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF) file = file.subspan(3);
    if (is_utf8_beyond_ascii(file)) {
        int without_glyph = 0;
        for (std::size_t at = 0; at < file.size();) {
            const auto [length, code] = *utf8_at(file, at);
            at += length;
            const std::optional<std::uint8_t> byte =
                code < 0x80 ? static_cast<std::uint8_t>(code) : unicode_to_cp437(code);
            if (!byte) ++without_glyph;
            drawer.put(byte.value_or('?'));
        }
        if (without_glyph > 0) {
            read.warnings.push_back(std::to_string(without_glyph) +
                                    " character(s) of the text have no code page 437 glyph; they show as '?'");
        }
    } else {
        for (const std::uint8_t byte : file) {
            if (byte == end_of_file) break;
            drawer.put(byte);
        }
    }
    read.art_width = drawer.widest();
    finish_read(drawer.canvas(), read);
}

}  // namespace flipreel::art
