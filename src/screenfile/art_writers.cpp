// Screens out as the art world's files. ANSI: every row written cell by cell with the renditions
// that give each cell its attribute exactly (bold for the bright foregrounds, blink for bit 7), a
// row's trailing blanks left to a carriage return and line feed, the last row written whole so that
// every reader sees the art's full height. BIN: the cells as they are. XBin: a header and the cells,
// uncompressed, without palette or font. Each ends with byte 26 and a SAUCE record.

#include <array>
#include <stdexcept>

#include "screenfile/art.hpp"

namespace flipreel::art {

namespace {

constexpr std::uint8_t end_of_file = 26;
constexpr std::string_view font_name = "IBM VGA";

// Character codes that ANSI.SYS takes as controls, never as glyphs.
constexpr bool ansi_cannot_carry(std::uint8_t code) {
    return code == 9 || code == 10 || code == 13 || code == 26 || code == 27;
}

struct Art {
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> cells;  // every screen's, from the first down
};

Art join(std::span<const std::vector<std::uint8_t>> screens, int width) {
    if (width != 40 && width != 80) throw std::invalid_argument("a screen is 40 or 80 columns wide");
    if (screens.empty()) throw std::invalid_argument("no screens to write");
    Art art;
    art.width = width;
    const std::size_t screen_size = static_cast<std::size_t>(width) * screen_rows * 2;
    for (const std::vector<std::uint8_t>& screen : screens) {
        if (screen.size() != screen_size) throw std::invalid_argument("a screen of another size than its width's");
        art.cells.insert(art.cells.end(), screen.begin(), screen.end());
        art.rows += screen_rows;
    }
    return art;
}

Sauce sauce_for(const Art& art, const ExportOptions& options, SauceDataType type, std::size_t data_size) {
    Sauce sauce;
    sauce.title = options.title;
    sauce.date = options.date;
    sauce.file_size = static_cast<std::uint32_t>(data_size);
    sauce.data_type = static_cast<std::uint8_t>(type);
    sauce.font = font_name;
    sauce.flags = 0;  // iCE colours off: bit 7 blinks
    switch (type) {
    case SauceDataType::character:
        sauce.file_type = sauce_file_ansi;
        sauce.type_info[0] = static_cast<std::uint16_t>(art.width);
        sauce.type_info[1] = static_cast<std::uint16_t>(art.rows);
        break;
    case SauceDataType::binary_text: sauce.file_type = static_cast<std::uint8_t>(art.width / 2); break;
    case SauceDataType::xbin:
        sauce.type_info[0] = static_cast<std::uint16_t>(art.width);
        sauce.type_info[1] = static_cast<std::uint16_t>(art.rows);
        break;
    case SauceDataType::none: break;
    }
    return sauce;
}

void finish(std::vector<std::uint8_t>& bytes, const Art& art, const ExportOptions& options, SauceDataType type) {
    const std::size_t data_size = bytes.size();
    bytes.push_back(end_of_file);
    const std::vector<std::uint8_t> record = make_sauce(sauce_for(art, options, type, data_size));
    bytes.insert(bytes.end(), record.begin(), record.end());
}

void append(std::vector<std::uint8_t>& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// The SGR colour of each display colour (the display numbers blue first, SGR red first).
constexpr std::array<int, 8> sgr_colour{0, 4, 2, 6, 1, 5, 3, 7};

// The renditions from one attribute to the next: a reset first when bold or blink must go off.
class RenditionWriter {
public:
    void to(std::uint8_t attribute, std::vector<std::uint8_t>& bytes) {
        if (attribute == current_) return;
        const bool bold = (attribute & 0x08) != 0;
        const bool blink = (attribute & 0x80) != 0;
        const int foreground = attribute & 0x07;
        const int background = (attribute >> 4) & 0x07;
        std::string codes;
        const auto add = [&codes](int code) {
            if (!codes.empty()) codes += ';';
            codes += std::to_string(code);
        };
        const bool reset = ((current_ & 0x08) != 0 && !bold) || ((current_ & 0x80) != 0 && !blink);
        std::uint8_t now = current_;
        if (reset) {
            add(0);
            now = blank_attribute;
        }
        if (bold && (now & 0x08) == 0) add(1);
        if (blink && (now & 0x80) == 0) add(5);
        if (foreground != (now & 0x07)) add(30 + sgr_colour[static_cast<std::size_t>(foreground)]);
        if (background != ((now >> 4) & 0x07)) add(40 + sgr_colour[static_cast<std::size_t>(background)]);
        append(bytes, "\x1b[" + codes + "m");
        current_ = attribute;
    }

private:
    std::uint8_t current_ = blank_attribute;  // after the reset that begins the file
};

}  // namespace

ArtExport write_ansi(std::span<const std::vector<std::uint8_t>> screens, int width, const ExportOptions& options) {
    const Art art = join(screens, width);
    ArtExport out;
    append(out.bytes, "\x1b[0m");
    RenditionWriter pen;
    int replaced = 0;
    for (int row = 0; row < art.rows; ++row) {
        const std::size_t row_start = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 2;
        int end = width;
        if (row + 1 < art.rows) {
            while (end > 0 && art.cells[row_start + 2 * static_cast<std::size_t>(end - 1)] == blank_character &&
                   art.cells[row_start + 2 * static_cast<std::size_t>(end - 1) + 1] == blank_attribute) {
                --end;
            }
        }
        for (int column = 0; column < end; ++column) {
            const std::size_t at = row_start + 2 * static_cast<std::size_t>(column);
            std::uint8_t character = art.cells[at];
            if (ansi_cannot_carry(character)) {
                character = blank_character;
                ++replaced;
            }
            pen.to(art.cells[at + 1], out.bytes);
            out.bytes.push_back(character);
        }
        // A whole row has already moved the cursor to the next one.
        if (end < width) append(out.bytes, "\r\n");
    }
    append(out.bytes, "\x1b[0m");
    if (replaced > 0) {
        out.warnings.push_back(std::to_string(replaced) +
                               " cell(s) hold the codes 9, 10, 13, 26 or 27, which ANSI takes as controls; they are "
                               "written as blanks (BIN and XBin keep them)");
    }
    finish(out.bytes, art, options, SauceDataType::character);
    return out;
}

ArtExport write_bin(std::span<const std::vector<std::uint8_t>> screens, int width, const ExportOptions& options) {
    const Art art = join(screens, width);
    ArtExport out;
    out.bytes = art.cells;
    finish(out.bytes, art, options, SauceDataType::binary_text);
    return out;
}

ArtExport write_xbin(std::span<const std::vector<std::uint8_t>> screens, int width, const ExportOptions& options) {
    const Art art = join(screens, width);
    ArtExport out;
    const auto rows = static_cast<std::uint16_t>(art.rows);
    out.bytes = {'X',
                 'B',
                 'I',
                 'N',
                 end_of_file,
                 static_cast<std::uint8_t>(width),
                 0,
                 static_cast<std::uint8_t>(rows & 0xFF),
                 static_cast<std::uint8_t>(rows >> 8),
                 16,  // the font height, were a font there
                 0};  // no palette, no font, uncompressed, bit 7 blinks
    out.bytes.insert(out.bytes.end(), art.cells.begin(), art.cells.end());
    finish(out.bytes, art, options, SauceDataType::xbin);
    return out;
}

}  // namespace flipreel::art
