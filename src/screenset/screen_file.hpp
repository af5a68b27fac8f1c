#pragma once
// Screen files: a seven-byte header (0xFD, then the little-endian words segment, offset and
// length) followed by the image of one text page as it lies in display memory.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/errors.hpp"

namespace flipreel {

class Console;

inline constexpr std::uint8_t screen_file_marker = 0xFD;
inline constexpr std::size_t screen_header_size = 7;

struct ScreenFileHeader {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
};

// The header at the start of bytes, or nothing when there are fewer than seven bytes or the first
// is not the marker.
std::optional<ScreenFileHeader> parse_screen_header(std::span<const std::uint8_t> bytes);

// A complete screen file for image (at most 65535 bytes; longer throws std::length_error).
std::vector<std::uint8_t> make_screen_file(std::span<const std::uint8_t> image, std::uint16_t segment = 0xB800,
                                           std::uint16_t offset = 0);

// Copy the page image of the named screen file ("[d:]NAME.EXT") to memory at segment:offset.
// Errors: 53 no such file; 64 a device name or not a regular file; 54 the first byte is not the
// marker; 62 the file ends before the bytes to copy (those read stay in place); 72 a read failure;
// 5 a destination outside display memory. At most one page of the current width is copied, and
// never past the end of display memory; a length of 0 copies nothing.
void load_memory_image(Console& console, std::string_view file_name, int segment, int offset,
                       const Where& where = Where::current());

}  // namespace flipreel
