// BIN and XBin: character/attribute pairs as display memory holds them. A BIN is nothing but the
// pairs, row after row; an XBin begins with "XBIN", byte 26, the width and the height, a font
// height and flags, then an optional palette of 16 RGB colours (6 bits each), an optional font, and
// the pairs, optionally compressed in runs.

#include "screenfile/art_canvas.hpp"

namespace flipreel::art {

namespace {

constexpr std::size_t xbin_header_size = 11;
constexpr std::uint8_t xbin_has_palette = 0x01;
constexpr std::uint8_t xbin_has_font = 0x02;
constexpr std::uint8_t xbin_compressed = 0x04;
constexpr std::uint8_t xbin_no_blink = 0x08;
constexpr std::uint8_t xbin_512_characters = 0x10;
constexpr std::size_t xbin_palette_size = 48;

std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Draws cells one after the other, row after row, up to a number of rows.
class CellStream {
public:
    CellStream(ArtCanvas& canvas, int rows) : canvas_(canvas), rows_(rows) {}
    [[nodiscard]] bool full() const { return row_ >= rows_; }
    [[nodiscard]] int row() const { return row_; }
    void put(std::uint8_t character, std::uint8_t attribute) {
        if (full()) return;
        canvas_.draw(row_, column_, character, attribute);
        if (++column_ == canvas_.art_width()) {
            column_ = 0;
            ++row_;
        }
    }

private:
    ArtCanvas& canvas_;
    int rows_;
    int row_ = 0;
    int column_ = 0;
};

// XBin's runs: a count byte whose top two bits say what repeats (nothing, the character, the
// attribute or both) and whose low six bits are the run's length less one. Returns the bytes used.
std::size_t read_runs(std::span<const std::uint8_t> data, CellStream& cells) {
    std::size_t at = 0;
    while (at < data.size() && !cells.full()) {
        const unsigned kind = data[at] >> 6U;
        const int length = (data[at] & 0x3F) + 1;
        ++at;
        const std::size_t fixed = kind == 0 ? 0 : kind == 3 ? 2 : 1;
        if (data.size() - at < fixed) return data.size();
        const std::uint8_t first = fixed > 0 ? data[at] : 0;
        const std::uint8_t second = fixed > 1 ? data[at + 1] : 0;
        at += fixed;
        for (int i = 0; i < length && !cells.full(); ++i) {
            switch (kind) {
            case 0:
                if (data.size() - at < 2) return data.size();
                cells.put(data[at], data[at + 1]);
                at += 2;
                break;
            case 1:  // the character repeats
                if (at >= data.size()) return data.size();
                cells.put(first, data[at++]);
                break;
            case 2:  // the attribute repeats
                if (at >= data.size()) return data.size();
                cells.put(data[at++], first);
                break;
            default: cells.put(first, second);
            }
        }
    }
    return at;
}

}  // namespace

void read_bin(std::span<const std::uint8_t> file, int art_width, KeptArea kept, ArtRead& read) {
    ArtCanvas canvas(art_width, kept);
    const std::size_t pairs = file.size() / 2;
    const std::size_t row_pairs = static_cast<std::size_t>(art_width);
    CellStream cells(canvas, kept.rows);
    for (std::size_t i = 0; i < pairs && !cells.full(); ++i) cells.put(file[2 * i], file[2 * i + 1]);
    canvas.reach(static_cast<int>(std::min<std::size_t>((pairs + row_pairs - 1) / row_pairs, ArtCanvas::farthest)));
    if (file.size() % 2 != 0) read.warnings.push_back("the last byte has no attribute beside it; it is left out");
    if (pairs % row_pairs != 0) {
        read.warnings.push_back("the last row holds " + std::to_string(pairs % row_pairs) + " of " +
                                std::to_string(art_width) + " cells; the rest is blank");
    }
    finish_read(canvas, read);
}

void read_xbin(std::span<const std::uint8_t> file, KeptArea kept, ArtRead& read) {
    if (file.size() < xbin_header_size || file[0] != 'X' || file[1] != 'B' || file[2] != 'I' || file[3] != 'N' ||
        file[4] != 26) {
        throw ArtError("not an XBin file: it does not begin with \"XBIN\" and byte 26");
    }
    const int width = word_at(file, 5);
    const int height = word_at(file, 7);
    const int font_height = file[9];
    const std::uint8_t flags = file[10];
    if (width == 0 || height == 0) {
        throw ArtError("the XBin header gives a size of " + std::to_string(width) + " x " + std::to_string(height));
    }
    std::size_t at = xbin_header_size;
    if ((flags & xbin_has_palette) != 0) {
        at += xbin_palette_size;
        read.warnings.push_back("the XBin has a palette of its own; it is shown in the display's 16 colours");
    }
    if ((flags & xbin_has_font) != 0) {
        if (font_height < 1 || font_height > 32) {
            throw ArtError("the XBin's font has characters " + std::to_string(font_height) + " lines high");
        }
        const int characters = (flags & xbin_512_characters) != 0 ? 512 : 256;
        at += static_cast<std::size_t>(font_height * characters);
        read.warnings.push_back("the XBin has a font of its own (" + std::to_string(characters) + " characters, " +
                                std::to_string(font_height) + " lines high); it is shown in the display's font");
    }
    if ((flags & xbin_no_blink) != 0) {
        read.warnings.push_back("the XBin uses bright backgrounds (iCE colours); they show here as blinking");
    }
    if (at > file.size()) throw ArtError("the XBin ends inside its palette or font");

    ArtCanvas canvas(width, kept);
    CellStream cells(canvas, std::min(height, kept.rows));
    const std::span<const std::uint8_t> data = file.subspan(at);
    if ((flags & xbin_compressed) != 0) {
        static_cast<void>(read_runs(data, cells));
    } else {
        for (std::size_t i = 0; i + 1 < data.size() && !cells.full(); i += 2) cells.put(data[i], data[i + 1]);
    }
    if (!cells.full()) {
        read.warnings.push_back("the XBin's picture ends after " + std::to_string(cells.row()) + " of " +
                                std::to_string(height) + " rows; the rest is blank");
    }
    canvas.reach(height);
    read.art_width = width;
    finish_read(canvas, read);
}

}  // namespace flipreel::art
