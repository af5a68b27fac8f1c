// The art world's files: the ANSI, BIN, XBin and text readers, SAUCE records, the cut into screens,
// and the writers read back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "screenfile/art.hpp"
#include "temp_folder.hpp"

namespace flipreel::art {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Byte 26 separates the art from the record. split_sauce has to drop it along with the record,
// which the tests below check by comparing the content with what went in.
std::vector<std::uint8_t> with_sauce(std::vector<std::uint8_t> content, const Sauce& sauce) {
    content.push_back(26);
    const std::vector<std::uint8_t> record = make_sauce(sauce);
    content.insert(content.end(), record.begin(), record.end());
    return content;
}

// Suits the types that keep their width in the first type_info word. Binary text keeps half the
// width in file_type instead, so the BIN tests build their Sauce by hand.
Sauce sauce_of(SauceDataType type, std::uint8_t file_type, int width, int height = 0) {
    Sauce sauce;
    sauce.data_type = static_cast<std::uint8_t>(type);
    sauce.file_type = file_type;
    sauce.type_info[0] = static_cast<std::uint16_t>(width);
    sauce.type_info[1] = static_cast<std::uint16_t>(height);
    return sauce;
}

// At width 80 the file goes in without a record, so the reader's own default is tested. Any other
// width reaches the reader through a SAUCE record. The kept area of 80 by 200 is large enough for
// the cells that the case tables name.
ArtRead read_ansi_text(std::string_view text, int art_width = 80) {
    std::vector<std::uint8_t> file = bytes_of(text);
    if (art_width != 80) file = with_sauce(file, sauce_of(SauceDataType::character, sauce_file_ansi, art_width));
    return read_art(file, ArtKind::ansi, KeptArea{80, 200});
}

// Rows and columns count from 0, while ANSI positions count from 1: the sequence for row 3, column
// 5 is expected at {2, 4}.
struct Cell {
    int row;
    int column;
    std::uint8_t character;
    std::uint8_t attribute;
};

::testing::AssertionResult has_cell(const ArtRead& read, const Cell& cell) {
    // The bounds come first, so a picture that is too small gives a readable failure and not a
    // read outside the cells.
    if (cell.row >= read.image.height || cell.column >= read.image.width) {
        return ::testing::AssertionFailure() << "no cell at row " << cell.row << " column " << cell.column
                                             << " in an image of " << read.image.width << " x " << read.image.height;
    }
    const std::size_t at = read.image.index(cell.row, cell.column);
    // The bytes are widened to int so that the failure message prints them as numbers and not as
    // raw characters.
    const int character = read.image.cells[at];
    const int attribute = read.image.cells[at + 1];
    if (character == cell.character && attribute == cell.attribute) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << cell.row << " column " << cell.column << " holds " << character
                                         << "/0x" << std::hex << attribute << ", not " << std::dec
                                         << int{cell.character} << "/0x" << std::hex << int{cell.attribute};
}

// Looks for a part of the message, so a test fixes the fact that was reported and leaves the rest
// of the wording free.
bool warned(const std::vector<std::string>& warnings, std::string_view part) {
    for (const std::string& warning : warnings) {
        if (warning.find(part) != std::string::npos) return true;
    }
    return false;
}

// art_width serves twice: it is handed to the reader and then expected back. The cells name just
// the places that matter to the case, not the whole picture.
struct AnsiCase {
    const char* what;
    std::string input;
    int art_width;
    int height;  // rows the art reaches
    std::vector<Cell> cells;
};

// In the attributes, bits 0 to 2 are the foreground, bit 3 its brightness, bits 4 to 6 the
// background and bit 7 blink. ANSI numbers red 1 and blue 4, the display the other way round, so
// blue on red (34;41) becomes 0x41. Blinking default text on blue (5;44) is 0x80 + 0x10 + 0x07 =
// 0x97. Inverse swaps the colours but leaves bit 3 in place: 0x69 turns into 0x1E.
TEST(AnsiReader, DrawsAsAnsiSysDoes) {
    // Fills a row exactly. The cursor wraps straight after the 80th character, so a line end that
    // follows moves down once more and leaves row 1 blank; this is why the X of that case is
    // expected in row 2.
    const std::string a80(80, 'a');
    const std::string a40(40, 'a');
    // clang-format off
    const std::vector<AnsiCase> cases{
        {"plain characters", "AB", 80, 1, {{0, 0, 'A', 0x07}, {0, 1, 'B', 0x07}, {0, 2, 32, 0x07}}},
        {"bold is the bright foreground", "\x1b[1;31mR", 80, 1, {{0, 0, 'R', 0x0C}}},
        {"SGR colours are red first, the display's blue first", "\x1b[34;41mX", 80, 1, {{0, 0, 'X', 0x41}}},
        {"blink is attribute bit 7", "\x1b[5;44mB", 80, 1, {{0, 0, 'B', 0x97}}},
        {"reset", "\x1b[1;33;45mA\x1b[0mB", 80, 1, {{0, 0, 'A', 0x5E}, {0, 1, 'B', 0x07}}},
        {"22 ends bold, 25 blink", "\x1b[1;5;32mA\x1b[22mB\x1b[25mC", 80, 1,
         {{0, 0, 'A', 0x8A}, {0, 1, 'B', 0x82}, {0, 2, 'C', 0x02}}},
        {"bold set before the colour", "\x1b[1m\x1b[36mC", 80, 1, {{0, 0, 'C', 0x0B}}},
        {"inverse keeps the intensity on the foreground", "\x1b[1;34;43m\x1b[7mI\x1b[27mJ", 80, 1,
         {{0, 0, 'I', 0x1E}, {0, 1, 'J', 0x69}}},
        {"bright foregrounds 90-97", "\x1b[93mY", 80, 1, {{0, 0, 'Y', 0x0E}}},
        {"an empty rendition resets", "\x1b[1;31m\x1b[mA", 80, 1, {{0, 0, 'A', 0x07}}},
        {"an empty parameter is 0", "\x1b[31m\x1b[;1mA", 80, 1, {{0, 0, 'A', 0x0F}}},
        {"256 colours skipped, the rest taken", "\x1b[38;5;196;1mA", 80, 1, {{0, 0, 'A', 0x0F}}},
        {"39 and 49 are the default colours", "\x1b[32;44m\x1b[39;49mA", 80, 1, {{0, 0, 'A', 0x07}}},
        {"cursor position", "\x1b[3;5HX", 80, 3, {{2, 4, 'X', 0x07}}},
        {"cursor position without numbers is home", "ab\x1b[HX", 80, 1, {{0, 0, 'X', 0x07}, {0, 1, 'b', 0x07}}},
        {"cursor position with the column only", "\x1b[;5HX", 80, 1, {{0, 4, 'X', 0x07}}},
        {"cursor position 0 is 1", "\x1b[0;0HX", 80, 1, {{0, 0, 'X', 0x07}}},
        {"a column past the edge is the last", "\x1b[1;200HXY", 80, 2, {{0, 79, 'X', 0x07}, {1, 0, 'Y', 0x07}}},
        {"forward", "AB\x1b[3CX", 80, 1, {{0, 5, 'X', 0x07}}},
        {"forward stops at the last column", "\x1b[200CXY", 80, 2, {{0, 79, 'X', 0x07}, {1, 0, 'Y', 0x07}}},
        {"back", "ABC\x1b[2DX", 80, 1, {{0, 1, 'X', 0x07}, {0, 2, 'C', 0x07}}},
        {"back stops at column 1", "A\x1b[5DX", 80, 1, {{0, 0, 'X', 0x07}}},
        {"up", "\r\n\r\n\x1b[AX", 80, 2, {{1, 0, 'X', 0x07}}},
        {"up stops at row 1", "\x1b[5AX", 80, 1, {{0, 0, 'X', 0x07}}},
        {"down, 0 meaning 1", "\x1b[2BX\x1b[0BY", 80, 4, {{2, 0, 'X', 0x07}, {3, 1, 'Y', 0x07}}},
        {"save and restore", "\x1b[5;5H\x1b[s\x1b[1;1HA\x1b[uB", 80, 5, {{0, 0, 'A', 0x07}, {4, 4, 'B', 0x07}}},
        {"a full row wraps", a80 + "b", 80, 2, {{0, 79, 'a', 0x07}, {1, 0, 'b', 0x07}}},
        {"a full row and a line end leave a blank row", a80 + "\r\nX", 80, 3, {{2, 0, 'X', 0x07}}},
        {"wrapping at the SAUCE width", a40 + "b", 40, 2, {{0, 39, 'a', 0x07}, {1, 0, 'b', 0x07}}},
        {"a line feed alone starts a new line", "AB\nC", 80, 2, {{1, 0, 'C', 0x07}}},
        {"a carriage return alone goes back", "AB\rC", 80, 1, {{0, 0, 'C', 0x07}, {0, 1, 'B', 0x07}}},
        {"tabs stop every 8 columns", "\tX\r\nABC\tY", 80, 2, {{0, 8, 'X', 0x07}, {1, 8, 'Y', 0x07}}},
        {"byte 26 ends the art", std::string("A\x1a") + "B\r\nC", 80, 1, {{0, 0, 'A', 0x07}, {0, 1, 32, 0x07}}},
        {"2J clears and goes home", "AAA\r\nA\x1b[2JB", 80, 1, {{0, 0, 'B', 0x07}, {0, 1, 32, 0x07}}},
        {"K erases to the end of the row in the pen's colours", "\x1b[44mABC\x1b[2D\x1b[K", 80, 1,
         {{0, 0, 'A', 0x17}, {0, 1, 32, 0x17}, {0, 79, 32, 0x17}}},
        {"modes and unknown sequences draw nothing", "\x1b[?7h\x1b[5n\x1b[=1;2tA", 80, 1, {{0, 0, 'A', 0x07}}},
        {"control codes are glyphs", "\x01\x07\x08", 80, 1, {{0, 0, 1, 0x07}, {0, 1, 7, 0x07}, {0, 2, 8, 0x07}}},
        {"an escape without a sequence is dropped", "\x1b" "A", 80, 1, {{0, 0, 'A', 0x07}}},
        {"a broken sequence gives its byte back", "\x1b[12\x01" "A", 80, 1, {{0, 0, 1, 0x07}, {0, 1, 'A', 0x07}}},
        {"huge numbers stay bounded", "\x1b[99999999999999999999CX", 80, 1, {{0, 79, 'X', 0x07}}},
    };
    // clang-format on
    for (const AnsiCase& c : cases) {
        // Names the case in the output of a failure, since the checks of the whole table share the
        // same source lines.
        SCOPED_TRACE(c.what);
        const ArtRead read = read_ansi_text(c.input, c.art_width);
        // Height counts the rows the art reaches, including rows passed over by cursor moves: a
        // lone X at row 3 makes a height of 3.
        EXPECT_EQ(read.art_height, c.height);
        EXPECT_EQ(read.art_width, c.art_width);
        for (const Cell& cell : c.cells) EXPECT_TRUE(has_cell(read, cell));
    }
}

// Damaged sequences must lead to a warning and a finished read, not to an exception. The last part
// checks that cursor moves cannot make the picture or the counted height grow without limit.
TEST(AnsiReader, BadInputWarnsAndEnds) {
    struct WarningCase {
        const char* what;
        std::string input;
        const char* warning;
    };
    // The million digits check that an endless parameter is read through to the end of the file
    // and reported like any other unfinished sequence.
    const std::vector<WarningCase> cases{
        {"a sequence that runs to the end", "AB\x1b[1;2;3", "never ends"},
        {"a sequence of a million digits", "A\x1b[" + std::string(1'000'000, '1'), "never ends"},
        {"a sequence broken off", "\x1b[1\x01", "break"},
        {"PabloDraw's 24-bit colours", "\x1b[1;255;0;0tA", "outside the display's 16"},
        {"a sequence ANSI.SYS does not know", "\x1b[5nA", "does not know"},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ArtRead read = read_ansi_text(c.input);
        // A case may give several warnings and any of them may match; on failure the first one is
        // printed as a hint.
        EXPECT_TRUE(warned(read.warnings, c.warning)) << (read.warnings.empty() ? "no warning" : read.warnings[0]);
    }
    // Far down, far right: what is kept stays the kept area, what is counted stays bounded.
    std::string far;
    // The moves add up to 100,000 * 9,999 = 999,900,000 rows, far beyond the 16,777,216 (1 << 24)
    // at which the height is expected to stop.
    for (int i = 0; i < 100'000; ++i) far += "\x1b[9999B";
    far += "X";
    const ArtRead read = read_art(bytes_of(far), ArtKind::ansi, KeptArea{80, 50});
    EXPECT_EQ(read.art_height, 1 << 24);
    // The stored image is bound by the kept area alone, so its 50 rows do not depend on how far
    // down the art claims to go.
    EXPECT_EQ(read.image.height, 50);
}

// Three files with the same art: one with a plain record, one with a comment block before the
// record, and one whose record announces comments that are not there. The content must come back
// as "art" from all three.
TEST(Sauce, SplitAndRecordFields) {
    Sauce sauce = sauce_of(SauceDataType::character, sauce_file_ansi, 40, 59);
    sauce.title = "Title";
    sauce.author = "Someone";
    sauce.date = "20261221";
    sauce.flags = sauce_flag_ice_colours;
    sauce.font = "IBM VGA";
    const std::vector<std::uint8_t> file = with_sauce(bytes_of("art"), sauce);
    // Three bytes of art, the separator and a record of 128 bytes. This is asserted first because
    // the splitting below makes sense only for a file of that shape.
    ASSERT_EQ(file.size(), 3 + 1 + 128U);
    const SauceSplit split = split_sauce(file);
    ASSERT_TRUE(split.sauce.has_value());
    EXPECT_EQ(std::string(split.content.begin(), split.content.end()), "art");
    EXPECT_EQ(split.sauce->title, "Title");
    EXPECT_EQ(split.sauce->author, "Someone");
    EXPECT_EQ(split.sauce->date, "20261221");
    EXPECT_EQ(split.sauce->width(), 40);
    EXPECT_EQ(split.sauce->type_info[1], 59);
    EXPECT_TRUE(split.sauce->ice_colours());
    EXPECT_EQ(split.sauce->font, "IBM VGA");
    EXPECT_TRUE(split.warnings.empty());

    // Comment lines before the record are art no more.
    std::vector<std::uint8_t> commented = bytes_of("art");
    commented.push_back(26);
    // A comment block is the mark "COMNT" followed by 64 bytes for each line, placed between byte
    // 26 and the record.
    const std::string comment = "COMNT" + std::string(64, 'c');
    commented.insert(commented.end(), comment.begin(), comment.end());
    sauce.comment_lines = 1;
    std::vector<std::uint8_t> record = make_sauce(sauce);
    // Byte 104 of the record holds the number of comment lines, from which the reader works out
    // how far before the record the block begins.
    record[104] = 1;  // make_sauce writes none; this file has one
    commented.insert(commented.end(), record.begin(), record.end());
    const SauceSplit with_comments = split_sauce(commented);
    EXPECT_EQ(std::string(with_comments.content.begin(), with_comments.content.end()), "art");
    EXPECT_TRUE(with_comments.warnings.empty());

    // Comments announced but not there: a warning, and the art is what comes before the record.
    record[104] = 3;
    // Neither byte 26 nor a comment block is added here, so the art ends directly at the record
    // and nothing of it may be lost in the search for comments.
    std::vector<std::uint8_t> missing = bytes_of("art");
    missing.insert(missing.end(), record.begin(), record.end());
    const SauceSplit without = split_sauce(missing);
    EXPECT_EQ(std::string(without.content.begin(), without.content.end()), "art");
    EXPECT_TRUE(warned(without.warnings, "3 comment lines"));
}

// A damaged record must be removed from the art even though none of its fields can be used.
TEST(Sauce, ARecordCutShortIsNeverArt) {
    const std::vector<std::uint8_t> whole = with_sauce(bytes_of("AB"), sauce_of(SauceDataType::character, 1, 80));
    // The cuts keep 7, 60 and 127 of the 128 bytes: little more than the five-letter mark, about
    // half, and all but the last byte.
    for (const std::size_t cut : {7U, 60U, 127U}) {
        SCOPED_TRACE(cut);
        // The 3 stands for "AB" and byte 26, so cut counts bytes of the record itself.
        const std::vector<std::uint8_t> file(whole.begin(), whole.begin() + 3 + static_cast<std::ptrdiff_t>(cut));
        const SauceSplit split = split_sauce(file);
        EXPECT_FALSE(split.sauce.has_value());
        EXPECT_EQ(std::string(split.content.begin(), split.content.end()), "AB");
        EXPECT_TRUE(warned(split.warnings, "cut short"));
        // Read as text, the record's letters show nowhere.
        const ArtRead read = read_art(file, ArtKind::text, KeptArea{});
        // The width of a text is that of its longest line, so leftover letters of the record would
        // make it more than 2.
        EXPECT_EQ(read.art_width, 2);
    }
    // A file without a record is the normal case and must not cause a warning.
    EXPECT_FALSE(split_sauce(bytes_of("plain")).sauce.has_value());
    EXPECT_TRUE(split_sauce(bytes_of("plain")).warnings.empty());
}

// With 81 characters the fallback width shows in the height: 80 fill the first row and one goes to
// the second. No kind is given, so the record still has to identify the file as ANSI.
TEST(Sauce, AWidthOfZeroReadsAs80) {
    const std::vector<std::uint8_t> file =
        with_sauce(bytes_of(std::string(81, 'a')), sauce_of(SauceDataType::character, sauce_file_ansi, 0));
    const ArtRead read = read_art(file, std::nullopt, KeptArea{});
    EXPECT_EQ(read.kind, ArtKind::ansi);
    EXPECT_EQ(read.art_width, 80);
    EXPECT_EQ(read.art_height, 2);
    EXPECT_TRUE(warned(read.warnings, "width of 0"));
}

// Codes count up and wrap after 255, attributes run from 0x80 to 0xFF and start again.
// Neighbouring cells therefore differ, and a reader that is off by a byte or a row gets the wrong
// pair.
std::vector<std::uint8_t> cells_of(std::size_t count, std::uint8_t first_code = 0) {
    std::vector<std::uint8_t> cells;
    for (std::size_t i = 0; i < count; ++i) {
        cells.push_back(static_cast<std::uint8_t>(first_code + i));
        cells.push_back(static_cast<std::uint8_t>(0x80 + i % 128));
    }
    return cells;
}

// Without a record the width is guessed from the number of cells: 320 make two whole rows of 160,
// while 2,000 do not divide by 160 and are read as 25 rows of 80. Leftovers are warned about and
// not refused.
TEST(BinReader, WidthFromSauceElseByWholeRows) {
    struct BinCase {
        const char* what;
        std::vector<std::uint8_t> file;
        int width;
        int height;
        const char* warning;  // or nullptr
    };
    Sauce forty;
    forty.data_type = static_cast<std::uint8_t>(SauceDataType::binary_text);
    // Binary text stores half its width here, so 20 means 40 columns.
    forty.file_type = 20;
    const std::vector<BinCase> cases{
        {"the width from SAUCE", with_sauce(cells_of(80), forty), 40, 2, nullptr},
        {"whole rows of 160 without SAUCE", cells_of(320), 160, 2, "read as 160"},
        {"a screen dump of 80 x 25", cells_of(2000), 80, 25, "read as 80"},
        {"a last row cut short", cells_of(90), 80, 2, "10 of 80 cells"},
        {"an odd byte at the end",
         [] {
             std::vector<std::uint8_t> file = cells_of(80);
             file.push_back(1);
             return file;
         }(),
         80, 1, "no attribute"},
    };
    for (const BinCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The kept area is 80 columns wide, so the 160-column case keeps the left half of its rows
        // while art_width still reports 160.
        const ArtRead read = read_art(c.file, ArtKind::bin, KeptArea{80, 200});
        EXPECT_EQ(read.art_width, c.width);
        EXPECT_EQ(read.art_height, c.height);
        if (c.warning != nullptr) {
            EXPECT_TRUE(warned(read.warnings, c.warning));
        }
        // Cell 1 of cells_of has code 1 and attribute 0x81, so this fails if characters and
        // attributes are swapped or shifted.
        EXPECT_TRUE(has_cell(read, {0, 1, 1, 0x81}));
        // The first cell of the second row is cell number width of the file. At width 40 that is
        // code 40 with attribute 0x80 + 40 = 0xA8, which proves that rows break at the right
        // place.
        if (c.width <= 80 && c.height > 1) {
            EXPECT_TRUE(has_cell(
                read, {1, 0, static_cast<std::uint8_t>(c.width), static_cast<std::uint8_t>(0x80 + c.width % 128)}));
        }
    }
}

// Eleven bytes: the mark, byte 26, width and height with the low byte first, the font height and
// the flags. The flags used below are 0x01 for a palette, 0x02 for a font, 0x04 for compressed
// cells and 0x08 for bright backgrounds in place of blink.
std::vector<std::uint8_t> xbin_header(int width, int height, std::uint8_t flags, std::uint8_t font_height = 16) {
    return {'X',
            'B',
            'I',
            'N',
            26,
            static_cast<std::uint8_t>(width),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(height),
            static_cast<std::uint8_t>(height >> 8),
            font_height,
            flags};
}

TEST(XbinReader, HeaderPaletteFontAndRuns) {
    // Uncompressed, with a palette and a font: both reported, the cells after them read.
    std::vector<std::uint8_t> file = xbin_header(2, 2, 0x01 | 0x02, 8);
    // The palette takes 16 colours of 3 bytes. Palette and font stand before the cells, so
    // skipping either by a wrong length would shift what is read after them.
    file.insert(file.end(), 48, 0x3F);
    // The font holds 256 characters of 8 bytes, matching the font height of 8 in the header.
    file.insert(file.end(), 8 * 256, 0x55);
    const std::vector<std::uint8_t> cells{'a', 0x1F, 'b', 0x2E, 'c', 0x3D, 'd', 0x4C};
    file.insert(file.end(), cells.begin(), cells.end());
    ArtRead read = read_art(file, std::nullopt, KeptArea{});
    EXPECT_EQ(read.kind, ArtKind::xbin);
    EXPECT_EQ(read.art_width, 2);
    EXPECT_EQ(read.art_height, 2);
    EXPECT_TRUE(warned(read.warnings, "palette of its own"));
    EXPECT_TRUE(warned(read.warnings, "font of its own"));
    // The last cell is checked because it comes out right only if the palette and font were
    // skipped exactly.
    EXPECT_TRUE(has_cell(read, {1, 1, 'd', 0x4C}));

    // Each of the four kinds of run.
    file = xbin_header(4, 3, 0x04 | 0x08);
    // The top two bits of a run's first byte choose its kind and the low six hold the count less
    // one: 0xC5 is kind 3 with 5 + 1 = 6 cells. The runs give 2 + 2 + 2 + 6 = 12 cells, the whole
    // 4 by 3 picture. The last one starts in the middle of row 1 and goes on through row 2, so
    // runs must be able to cross a row end.
    const std::vector<std::uint8_t> runs{
        0x01, 'a',  0x11, 'b',  0x12,  // two cells as they are
        0x41, 'c',  0x21, 0x22,        // the character twice
        0x81, 0x33, 'd',  'e',         // the attribute twice
        0xC5, 'f',  0x44,              // six times the same cell
    };
    file.insert(file.end(), runs.begin(), runs.end());
    read = read_art(file, std::nullopt, KeptArea{});
    EXPECT_TRUE(warned(read.warnings, "iCE colours"));
    for (const Cell& cell : std::vector<Cell>{{0, 0, 'a', 0x11},
                                              {0, 1, 'b', 0x12},
                                              {0, 2, 'c', 0x21},
                                              {0, 3, 'c', 0x22},
                                              {1, 0, 'd', 0x33},
                                              {1, 1, 'e', 0x33},
                                              {1, 2, 'f', 0x44},
                                              {2, 3, 'f', 0x44}}) {
        EXPECT_TRUE(has_cell(read, cell));
    }
}

// A header that cannot describe a picture is refused with ArtError, whereas a sound header with
// too few cells behind it is read as far as it goes.
TEST(XbinReader, BadFiles) {
    EXPECT_THROW(static_cast<void>(read_art(bytes_of("XBIN"), ArtKind::xbin, KeptArea{})), ArtError);
    EXPECT_THROW(static_cast<void>(read_art(xbin_header(0, 25, 0), ArtKind::xbin, KeptArea{})), ArtError);
    EXPECT_THROW(static_cast<void>(read_art(xbin_header(80, 0, 0), ArtKind::xbin, KeptArea{})), ArtError);
    // The font flag is set but the font height is 0, so no size can be worked out for the font.
    EXPECT_THROW(static_cast<void>(read_art(xbin_header(80, 25, 0x02, 0), ArtKind::xbin, KeptArea{})), ArtError);
    // A font announced and cut short.
    std::vector<std::uint8_t> file = xbin_header(80, 25, 0x02);
    // A font of height 16 needs 16 * 256 = 4,096 bytes, and 100 are there.
    file.resize(file.size() + 100);
    EXPECT_THROW(static_cast<void>(read_art(file, ArtKind::xbin, KeptArea{})), ArtError);

    // A picture cut short: the rows that are there, the rest blank.
    file = xbin_header(2, 65535, 0);
    // Five cells fill rows 0 and 1 and the first cell of row 2. The warning counts whole rows,
    // hence 2, but the single cell 'e' of the third row is still kept.
    const std::vector<std::uint8_t> cells = cells_of(5, 'a');
    file.insert(file.end(), cells.begin(), cells.end());
    const ArtRead read = read_art(file, ArtKind::xbin, KeptArea{80, 200});
    EXPECT_TRUE(warned(read.warnings, "ends after 2 of 65535 rows"));
    EXPECT_EQ(read.art_height, 65535);
    // The header's height is reported unchanged, while the image is held to the 200 kept rows, so
    // a small file cannot ask for 65,535 rows of storage.
    EXPECT_EQ(read.image.height, 200);
    EXPECT_TRUE(has_cell(read, {2, 0, 'e', 0x84}));
    EXPECT_TRUE(has_cell(read, {2, 1, blank_character, blank_attribute}));

    // A run that ends inside its cell.
    file = xbin_header(4, 1, 0x04);
    // 0xC3 announces four equal cells, but the file ends after the character and before the
    // attribute. The read must finish without an exception.
    file.insert(file.end(), {0xC3, 'x'});
    EXPECT_NO_THROW(static_cast<void>(read_art(file, ArtKind::xbin, KeptArea{})));
}

// Both encodings must end as code page 437 codes: the UTF-8 form of the double corner and the
// single byte 0xC9 give the same cell. The bytes of the third case are not valid UTF-8, which
// tells the two apart. A character the code page lacks, such as the euro sign, becomes a question
// mark and still takes one cell.
TEST(TextReader, Utf8AndCodePage437) {
    struct TextCase {
        const char* what;
        std::string input;
        int width;
        int height;
        std::vector<Cell> cells;
    };
    // clang-format off
    const std::vector<TextCase> cases{
        {"UTF-8 box drawing", "\xE2\x95\x94\xE2\x95\x90\r\n\xE2\x96\x88", 2, 2, {{0, 0, 0xC9, 0x07}, {0, 1, 0xCD, 0x07}, {1, 0, 0xDB, 0x07}}},
        {"a byte order mark is no character", "\xEF\xBB\xBF" "A", 1, 1, {{0, 0, 'A', 0x07}}},
        {"code page 437 bytes", "\xC9\xCD\n\xDB", 2, 2, {{0, 0, 0xC9, 0x07}, {1, 0, 0xDB, 0x07}}},
        {"tabs", "\tX", 9, 1, {{0, 8, 'X', 0x07}}},
        {"byte 26 ends a code page 437 text", std::string("A\x1a") + "B", 1, 1, {{0, 0, 'A', 0x07}}},
        {"characters without a glyph", "\xE2\x82\xAC", 1, 1, {{0, 0, '?', 0x07}}},
    };
    // clang-format on
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ArtRead read = read_art(bytes_of(c.input), ArtKind::text, KeptArea{});
        // Text has no width of its own, so the longest line sets it: a tab moves to column 8 and
        // the X after it makes the width 9.
        EXPECT_EQ(read.art_width, c.width);
        EXPECT_EQ(read.art_height, c.height);
        for (const Cell& cell : c.cells) EXPECT_TRUE(has_cell(read, cell));
    }
}

// A record wins over the content, which is why "plain" can be ANSI, BIN or XBin here and a file
// with an escape sequence can be text. The cases without a record test the guess from the bytes.
TEST(ArtKinds, KnownBySauceAndContent) {
    struct KindCase {
        const char* what;
        std::vector<std::uint8_t> file;
        ArtKind kind;
    };
    Sauce bin;
    bin.data_type = static_cast<std::uint8_t>(SauceDataType::binary_text);
    // Half the width of 80 columns, as binary text stores it.
    bin.file_type = 40;
    const std::vector<KindCase> cases{
        {"SAUCE says ANSI", with_sauce(bytes_of("plain"), sauce_of(SauceDataType::character, sauce_file_ansi, 80)),
         ArtKind::ansi},
        {"SAUCE says ASCII", with_sauce(bytes_of("\x1b[1m"), sauce_of(SauceDataType::character, sauce_file_ascii, 80)),
         ArtKind::text},
        {"SAUCE says BIN", with_sauce(bytes_of("plain"), bin), ArtKind::bin},
        {"SAUCE says XBin", with_sauce(bytes_of("plain"), sauce_of(SauceDataType::xbin, 0, 80)), ArtKind::xbin},
        {"an XBin header", xbin_header(80, 25, 0), ArtKind::xbin},
        {"escape sequences", bytes_of("hello \x1b[1mworld"), ArtKind::ansi},
        {"attribute bytes of colours on black",
         bytes_of(std::string(100, 'a').replace(1, 1, "\x07") + std::string(60, '\x0F')), ArtKind::bin},
        {"cells without line ends", cells_of(100, 'a'), ArtKind::bin},
        {"text", bytes_of("hello\r\n\tworld\r\n"), ArtKind::text},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(detect_art_kind(c.file), c.kind);
    }
    EXPECT_EQ(art_kind_named("xb"), ArtKind::xbin);
    // An unknown name gives no value and does not throw, so the caller has to test the result.
    EXPECT_EQ(art_kind_named("png"), std::nullopt);
}

// Puts one letter in each row, going round after Z, so a cell tells which art row it came from:
// row 58 holds 'A' + 58 % 26, a G.
std::string rows_of(int count, char first = 'A') {
    std::string text;
    for (int row = 0; row < count; ++row) text += std::string(1, static_cast<char>(first + row % 26)) + "\r\n";
    return text;
}

TEST(ImportArt, ScreenAfterScreenAndCuts) {
    // 59 rows fill three screens; the third holds 9 and then blanks.
    ImportedArt imported = import_art(bytes_of(rows_of(59)), ImportOptions{ArtKind::ansi, std::nullopt, 8});
    // Asserted and not just expected, since the lines below index the second and third screens.
    ASSERT_EQ(imported.screens.size(), 3U);
    EXPECT_EQ(imported.screen_width, 80);
    // The second screen starts with art row 25, the 26th, which holds a Z.
    EXPECT_EQ(imported.screens[1][0], 'A' + 25);
    // Two bytes per cell and 80 cells per row make this row 8 of the third screen, art row 2 * 25
    // + 8 = 58, the last one drawn. The next line checks that row 9 is blank.
    EXPECT_EQ(imported.screens[2][2 * 80 * 8], 'A' + (58 % 26));
    EXPECT_EQ(imported.screens[2][2 * 80 * 9], blank_character);
    EXPECT_TRUE(imported.warnings.empty());

    // One screen: cut at 25 rows, said so.
    imported = import_art(bytes_of(rows_of(59)), ImportOptions{ArtKind::ansi, std::nullopt, 1});
    EXPECT_EQ(imported.screens.size(), 1U);
    EXPECT_TRUE(warned(imported.warnings, "59 rows; those after row 25"));

    // An 80-column art on 40-column screens is cut at the right, said so; blanks beyond are no cut.
    imported = import_art(bytes_of(std::string(50, 'x')), ImportOptions{ArtKind::ansi, 40, 8});
    ASSERT_EQ(imported.screens.size(), 1U);
    // 40 columns by 25 rows by 2 bytes. The screen has its full size although the art has one row.
    EXPECT_EQ(imported.screens[0].size(), 2000U);
    EXPECT_TRUE(warned(imported.warnings, "cut at column 40"));
    EXPECT_TRUE(
        import_art(bytes_of("\x1b[44m" + std::string(40, 'x')), ImportOptions{ArtKind::ansi, 40, 8}).warnings.empty());

    // A 40-column art by its SAUCE record goes on 40-column screens; the name's width wins over it.
    const std::vector<std::uint8_t> forty =
        with_sauce(bytes_of(std::string(41, 'x')), sauce_of(SauceDataType::character, sauce_file_ansi, 40));
    imported = import_art(forty, ImportOptions{});
    EXPECT_EQ(imported.screen_width, 40);
    // The 41st character wraps at the record's width of 40 and so starts the second row, at byte 2
    // * 40.
    EXPECT_EQ(imported.screens[0][2 * 40], 'x');
    EXPECT_EQ(import_art(forty, ImportOptions{std::nullopt, 80, 8}).screen_width, 80);

    // Nothing drawn: one blank screen, said so.
    imported = import_art(bytes_of("\x1b[0m"), ImportOptions{});
    // Art that draws nothing still gives a screen, so a caller can count on screens[0] here.
    ASSERT_EQ(imported.screens.size(), 1U);
    EXPECT_TRUE(warned(imported.warnings, "no characters"));
}

// Screens of every attribute and of every character ANSI can carry.
std::vector<std::vector<std::uint8_t>> random_screens(int width, int count, unsigned seed) {
    // The generator is seeded by the caller, so a failing combination gives the same screens on
    // the next run.
    std::mt19937 random(seed);
    std::vector<std::vector<std::uint8_t>> screens;
    for (int s = 0; s < count; ++s) {
        std::vector<std::uint8_t> cells(static_cast<std::size_t>(width) * 25 * 2);
        // i runs over bytes in steps of a cell, so i / 2 is the cell number. The blanks cover the
        // last 7 columns of a row, and rows 3, 10, 17 and 24 as a whole.
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            // Runs of blanks at row ends, to be left to line ends, and blank rows now and then.
            const bool blank = (i / 2) % static_cast<std::size_t>(width) > static_cast<std::size_t>(width) - 8 ||
                               (i / 2) / static_cast<std::size_t>(width) % 7 == 3;
            // Tab, line feed, carriage return, byte 26 and escape are drawn again until another
            // code comes. The ANSI reader acts on these and does not draw them, so a screen
            // holding one could not come back unchanged.
            std::uint8_t code = 0;
            do code = static_cast<std::uint8_t>(random() & 0xFF);
            while (code == 9 || code == 10 || code == 13 || code == 26 || code == 27);
            cells[i] = blank ? blank_character : code;
            cells[i + 1] = blank ? blank_attribute : static_cast<std::uint8_t>(random() & 0xFF);
        }
        screens.push_back(std::move(cells));
    }
    return screens;
}

// Writes the same screens in three formats and imports them with default options, so the kind and
// width must be found from the file itself. Up to eight screens have to come back as they were,
// without warnings in either direction.
TEST(ArtWriters, ReadBackAsTheSameScreens) {
    for (const int width : {40, 80}) {
        for (const int count : {1, 3, 8}) {
            SCOPED_TRACE(std::to_string(width) + " columns, " + std::to_string(count) + " screens");
            // The seed differs for each combination, for example 80 * 10 + 3 = 803 for three
            // screens of 80 columns.
            const auto screens = random_screens(width, count, static_cast<unsigned>(width * 10 + count));
            for (const ArtKind kind : {ArtKind::ansi, ArtKind::bin, ArtKind::xbin}) {
                SCOPED_TRACE(art_kind_name(kind));
                const ArtExport exported = kind == ArtKind::ansi  ? write_ansi(screens, width, {"T", "20261221"})
                                           : kind == ArtKind::bin ? write_bin(screens, width, {"T", "20261221"})
                                                                  : write_xbin(screens, width, {"T", "20261221"});
                EXPECT_TRUE(exported.warnings.empty());
                // Known as what it is, at its width, without being told.
                const ImportedArt imported = import_art(exported.bytes, ImportOptions{});
                EXPECT_EQ(imported.kind, kind);
                EXPECT_EQ(imported.screen_width, width);
                EXPECT_TRUE(imported.warnings.empty()) << imported.warnings.front();
                // Compares every byte, so attributes with the blink bit and the blank rows at the
                // end of a screen must survive as well.
                EXPECT_EQ(imported.screens, screens);
            }
        }
    }
}

TEST(ArtWriters, SauceAndWhatAnsiCannotCarry) {
    // Code 0 with attribute 0 fills the screen. It differs from the reader's blank cell, so the
    // cells are real content to the writers.
    std::vector<std::uint8_t> screen(80 * 25 * 2, 0);
    // Bytes 0, 2 and 4 are the characters of the first three cells. Escape and line feed cannot be
    // drawn through ANSI and make up the two cells of the warning; 200 is an ordinary glyph and
    // must pass.
    screen[0] = 27;
    screen[2] = 10;
    screen[4] = 200;
    const std::vector<std::vector<std::uint8_t>> one{screen};
    const ArtExport ansi = write_ansi(one, 80, {"DEMO", "20261221"});
    EXPECT_TRUE(warned(ansi.warnings, "2 cell(s)"));
    const SauceSplit split = split_sauce(ansi.bytes);
    ASSERT_TRUE(split.sauce.has_value());
    EXPECT_EQ(split.sauce->title, "DEMO");
    EXPECT_EQ(split.sauce->data_type, 1);
    EXPECT_EQ(split.sauce->file_type, 1);
    EXPECT_EQ(split.sauce->type_info[0], 80);
    // The record gives the height in rows, 25 for a single screen.
    EXPECT_EQ(split.sauce->type_info[1], 25);
    EXPECT_EQ(split.sauce->font, "IBM VGA");
    EXPECT_FALSE(split.sauce->ice_colours());
    const ImportedArt imported = import_art(ansi.bytes, ImportOptions{});
    // The cell that could not be carried comes back as a blank, so the cells after it keep their
    // places.
    EXPECT_EQ(imported.screens[0][0], blank_character);
    EXPECT_EQ(imported.screens[0][4], 200);

    // BIN and XBin keep every code.
    for (const ArtExport& exported : {write_bin(one, 80, {}), write_xbin(one, 80, {})}) {
        EXPECT_TRUE(exported.warnings.empty());
        EXPECT_EQ(import_art(exported.bytes, ImportOptions{}).screens[0], screen);
    }
    // 40 is half the width of 80, the form in which binary text records it.
    EXPECT_EQ(split_sauce(write_bin(one, 80, {}).bytes).sauce->file_type, 40);
    // A screen of 80 columns needs 80 * 25 * 2 = 4,000 bytes. One of 100 is a mistake of the
    // caller and is reported as std::invalid_argument, not as ArtError.
    const std::vector<std::vector<std::uint8_t>> short_screen{std::vector<std::uint8_t>(100)};
    EXPECT_THROW(static_cast<void>(write_ansi(short_screen, 80, {})), std::invalid_argument);
}

// Four paths that must end in ArtError: a file that is too large, a FIFO, a folder and a name that
// does not exist.
TEST(ArtFile, RefusedBeforeReading) {
    const testing_support::TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    // 100 MB, sparse: refused by its size, nothing read.
    const std::filesystem::path big = folder / "big.ans";
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Growing the file this way sets its size without writing data, so the test stays quick and
    // needs hardly any disk space.
    ASSERT_EQ(::ftruncate(fd, 100'000'000), 0);
    ::close(fd);
    EXPECT_THROW(static_cast<void>(read_art_file(big)), ArtError);
    // A FIFO with no writer would block an open for reading: refused at once.
    const std::filesystem::path fifo = folder / "fifo.ans";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(static_cast<void>(read_art_file(fifo)), ArtError);
    EXPECT_THROW(static_cast<void>(read_art_file(folder)), ArtError);
    EXPECT_THROW(static_cast<void>(read_art_file(folder / "missing.ans")), ArtError);
}

}  // namespace
}  // namespace flipreel::art
