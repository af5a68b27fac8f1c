#pragma once
// Screen files, as both programs of the package know them: a seven-byte header (0xFD, then the
// little-endian words segment, offset and length) followed by the image of one text page as it
// lies in display memory, and anything after that image, which no reader looks at.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/errors.hpp"

namespace flipreel {

inline constexpr std::uint8_t screen_file_marker = 0xFD;
inline constexpr std::size_t screen_header_size = 7;
// Where the page images are taken from: the colour text display's memory.
inline constexpr std::uint16_t screen_file_segment = 0xB800;

// The page image's geometry: 25 rows of cells of two bytes (character, attribute), row after row.
inline constexpr int screen_rows = 25;
// The bytes of the 25 rows the display shows: 2000 at 40 columns, 4000 at 80.
constexpr std::size_t visible_image_size(int columns) {
    return 2 * static_cast<std::size_t>(columns) * static_cast<std::size_t>(screen_rows);
}
// A page of display memory: the visible rows and the spare bytes after them (2048, 4096).
constexpr std::size_t page_image_size(int columns) { return columns == 80 ? 4096 : 2048; }
// Where page p (from 0) starts in display memory, the offset a screen file of that page records.
constexpr std::uint16_t page_offset(int columns, int page) {
    return static_cast<std::uint16_t>(static_cast<std::size_t>(page) * page_image_size(columns));
}
// The character byte of the cell at row, column (both from 0); its attribute follows it.
constexpr std::size_t cell_byte_offset(int columns, int row, int column) {
    return 2 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column));
}

struct ScreenFileHeader {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
};

// The header at the start of bytes, or nothing when there are fewer than seven bytes or the first
// is not the marker.
std::optional<ScreenFileHeader> parse_screen_header(std::span<const std::uint8_t> bytes);

// A whole file taken apart. The spans point into the bytes given.
struct ScreenFileParts {
    ScreenFileHeader header;
    std::span<const std::uint8_t> image;  // the image bytes the file holds, at most header.length
    std::span<const std::uint8_t> after;  // what follows the image
    // Why a reader refuses the file, as the player's load reports it: "Bad file mode" when the
    // first byte is not the marker (the other fields are then empty), "Input past end" when the
    // file ends inside the header or the image (image holds what is there).
    std::optional<ErrorCode> problem;
};
ScreenFileParts parse_screen_file(std::span<const std::uint8_t> bytes);

// A complete screen file for image (at most 65535 bytes; longer throws std::length_error), with
// the length field the image's size and after appended behind it.
std::vector<std::uint8_t> make_screen_file(std::span<const std::uint8_t> image,
                                           std::uint16_t segment = screen_file_segment, std::uint16_t offset = 0,
                                           std::span<const std::uint8_t> after = {});

}  // namespace flipreel
