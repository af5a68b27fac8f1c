/*
 * Takes a file apart into its art and its trailing record, and builds such a record for a writer
 * to append. Reading and writing share one table of field offsets, so a change there moves both
 * together. Reading works backwards from the end: the record, then the comment block it announces,
 * then a single end-of-file byte. A damaged tail gives a warning rather than an exception. The
 * content returned is a view into the caller's bytes, which must outlive it.
 */
#include "screenfile/sauce.hpp"

#include <algorithm>
#include <string_view>

namespace flipreel::art {

namespace {

constexpr std::string_view record_id = "SAUCE";
constexpr std::string_view comment_id = "COMNT";
constexpr std::uint8_t end_of_file = 26;

// Field offsets inside the record.
constexpr std::size_t title_at = 7, title_size = 35;
// Each field starts where the one before it ends: 7 + 35 = 42, 42 + 20 = 62, and so on to 106 + 22
// = 128, the record's size.
constexpr std::size_t author_at = 42, author_size = 20;
constexpr std::size_t group_at = 62, group_size = 20;
constexpr std::size_t date_at = 82, date_size = 8;
constexpr std::size_t file_size_at = 90;
constexpr std::size_t data_type_at = 94;
constexpr std::size_t file_type_at = 95;
constexpr std::size_t type_info_at = 96;
constexpr std::size_t comments_at = 104;
constexpr std::size_t flags_at = 105;
constexpr std::size_t font_at = 106, font_size = 22;

// The size is tested first, so a place too near the end gives false instead of a read past it.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() &&
           std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// A text field without the spaces or zeros that pad it.
std::string field_text(std::span<const std::uint8_t> record, std::size_t at, std::size_t size) {
    std::string text(record.begin() + static_cast<std::ptrdiff_t>(at),
                     record.begin() + static_cast<std::ptrdiff_t>(at + size));
    // Cutting at the first zero comes before trimming spaces, so "ABC", two spaces, a zero and
    // leftover bytes give "ABC".
    const std::size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Low byte first: 0x50 0x00 is 80. There is no bounds check here; the callers pass a whole record
// and fixed offsets.
std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

Sauce parse_record(std::span<const std::uint8_t> record) {
    Sauce sauce;
    sauce.title = field_text(record, title_at, title_size);
    sauce.author = field_text(record, author_at, author_size);
    sauce.group = field_text(record, group_at, group_size);
    sauce.date = field_text(record, date_at, date_size);
    // Two words make the 32-bit size, the low one first; the high one is widened before the shift
    // so that it is done in unsigned 32 bits.
    sauce.file_size = static_cast<std::uint32_t>(word_at(record, file_size_at)) |
                      (static_cast<std::uint32_t>(word_at(record, file_size_at + 2)) << 16);
    sauce.data_type = record[data_type_at];
    sauce.file_type = record[file_type_at];
    for (std::size_t i = 0; i < 4; ++i) sauce.type_info[i] = word_at(record, type_info_at + 2 * i);
    sauce.comment_lines = record[comments_at];
    sauce.flags = record[flags_at];
    sauce.font = field_text(record, font_at, font_size);
    return sauce;
}

// Where a record that was cut short begins inside the last 128 bytes, if one does.
std::optional<std::size_t> cut_record_at(std::span<const std::uint8_t> file) {
    // A cut record is shorter than 128 bytes, so looking further back could only find art. Files
    // smaller than that are searched from their start.
    const std::size_t from = file.size() > sauce_record_size ? file.size() - sauce_record_size : 0;
    for (std::size_t at = from; at + 7 <= file.size(); ++at) {
        if (starts_with(file, at, "SAUCE00")) return at;
    }
    return std::nullopt;
}

// Takes off one byte 26 at most; an earlier one stays part of the art.
std::span<const std::uint8_t> without_end_of_file(std::span<const std::uint8_t> content) {
    if (!content.empty() && content.back() == end_of_file) return content.first(content.size() - 1);
    return content;
}

// Fills the whole field: longer text is cut at size, shorter text padded. Text that fills the
// field gets no terminator, which field_text allows for by stopping at the field's end.
void put_text(std::vector<std::uint8_t>& record, std::size_t at, std::size_t size, std::string_view text,
              std::uint8_t pad) {
    for (std::size_t i = 0; i < size; ++i) record[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : pad;
}

void put_word(std::vector<std::uint8_t>& record, std::size_t at, std::uint16_t value) {
    record[at] = static_cast<std::uint8_t>(value & 0xFF);
    record[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

int Sauce::width() const {
    switch (static_cast<SauceDataType>(data_type)) {
    case SauceDataType::character:
    case SauceDataType::xbin: return type_info[0];
    // Binary text stores half the width in its file type: 40 means 80 columns.
    case SauceDataType::binary_text: return file_type * 2;
    case SauceDataType::none: break;
    }
    return 0;
}

SauceSplit split_sauce(std::span<const std::uint8_t> file) {
    SauceSplit split;
    // The size test must come first, since the subtraction would wrap for a file under 128 bytes.
    if (file.size() < sauce_record_size || !starts_with(file, file.size() - sauce_record_size, record_id)) {
        split.content = file;
        if (const std::optional<std::size_t> at = cut_record_at(file)) {
            split.warnings.push_back("the SAUCE record at the end is cut short (" + std::to_string(file.size() - *at) +
                                     " of 128 bytes); it is left out");
            // The art is kept up to the cut record, and sauce stays empty because the fields can't
            // be relied on to be there.
            split.content = without_end_of_file(file.first(*at));
        }
        return split;
    }
    const std::span<const std::uint8_t> record = file.last(sauce_record_size);
    split.sauce = parse_record(record);
    std::size_t art_size = file.size() - sauce_record_size;
    if (split.sauce->comment_lines > 0) {
        // Two comment lines, for example, take 5 + 2 * 64 = 133 bytes directly before the record.
        const std::size_t block = comment_id.size() + sauce_comment_line_size * split.sauce->comment_lines;
        // The block comes off only if its id stands exactly where the count puts it; otherwise
        // those bytes stay in the art.
        if (art_size >= block && starts_with(file, art_size - block, comment_id)) {
            art_size -= block;
        } else {
            split.warnings.push_back("the SAUCE record announces " + std::to_string(split.sauce->comment_lines) +
                                     " comment lines that are not there");
        }
    }
    split.content = without_end_of_file(file.first(art_size));
    return split;
}

std::vector<std::uint8_t> make_sauce(const Sauce& sauce) {
    std::vector<std::uint8_t> record(sauce_record_size, 0);
    put_text(record, 0, 7, "SAUCE00", 0);
    put_text(record, title_at, title_size, sauce.title, ' ');
    put_text(record, author_at, author_size, sauce.author, ' ');
    put_text(record, group_at, group_size, sauce.group, ' ');
    put_text(record, date_at, date_size, sauce.date, ' ');
    // A size of 70000 (0x11170) is stored as the words 0x1170 and 0x0001, the order parse_record
    // reads.
    put_word(record, file_size_at, static_cast<std::uint16_t>(sauce.file_size & 0xFFFF));
    put_word(record, file_size_at + 2, static_cast<std::uint16_t>(sauce.file_size >> 16));
    record[data_type_at] = sauce.data_type;
    record[file_type_at] = sauce.file_type;
    for (std::size_t i = 0; i < 4; ++i) put_word(record, type_info_at + 2 * i, sauce.type_info[i]);
    // Zero whatever the caller set, because no comment block is written and a reader would look
    // for one.
    record[comments_at] = 0;
    record[flags_at] = sauce.flags;
    put_text(record, font_at, font_size, sauce.font, 0);
    return record;
}

}  // namespace flipreel::art
