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

// The UTF-8 step at a place of the text (the decoder every part of the package uses).
Utf8Step utf8_at(std::span<const std::uint8_t> text, std::size_t at) {
    const auto rest = text.subspan(at);
    return next_utf8(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
}

bool is_utf8_beyond_ascii(std::span<const std::uint8_t> text) {
    bool beyond_ascii = false;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = utf8_at(text, at);
        if (step.kind != Utf8Step::Kind::character) return false;
        beyond_ascii = beyond_ascii || step.length > 1;
        at += step.length;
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
            // The whole text was found valid, so every step is a character.
            const Utf8Step step = utf8_at(file, at);
            const char32_t code = step.character;
            at += step.length;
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
