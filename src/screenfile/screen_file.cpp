/*
 * Reads and builds screen files, whose header words are stored low byte first. Parsing copies
 * nothing: the parts are views into the caller's bytes, and trouble is reported in the result's
 * problem field. Building returns a new vector and throws when the image is too long for the
 * length field.
 */
#include "screenfile/screen_file.hpp"

#include <algorithm>
#include <stdexcept>

namespace flipreel {

namespace {

std::uint16_t read_le_word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
}

void append_le_word(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFFU));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8U));
}

}  // namespace

std::optional<ScreenFileHeader> parse_screen_header(std::span<const std::uint8_t> bytes) {
    // The size is checked before the first byte is read, so empty input is fine here.
    if (bytes.size() < screen_header_size || bytes[0] != screen_file_marker) return std::nullopt;
    return ScreenFileHeader{read_le_word(bytes, 1), read_le_word(bytes, 3), read_le_word(bytes, 5)};
}

ScreenFileParts parse_screen_file(std::span<const std::uint8_t> bytes) {
    ScreenFileParts parts;
    // An empty file has no marker either.
    if (bytes.empty() || bytes[0] != screen_file_marker) {
        parts.problem = ErrorCode::bad_file_mode;
        return parts;
    }
    const std::optional<ScreenFileHeader> header = parse_screen_header(bytes);
    // The marker has already matched, so a missing header can only mean fewer than seven bytes.
    if (!header) {
        parts.problem = ErrorCode::input_past_end;
        return parts;
    }
    parts.header = *header;
    const std::span<const std::uint8_t> rest = bytes.subspan(screen_header_size);
    // With a length of 4000, 4096 bytes after the header give an image of 4000 and 96 after it;
    // 3000 bytes give an image of 3000, nothing after it and a problem.
    const std::size_t image_size = std::min<std::size_t>(header->length, rest.size());
    parts.image = rest.first(image_size);
    parts.after = rest.subspan(image_size);
    if (image_size < header->length) parts.problem = ErrorCode::input_past_end;
    return parts;
}

std::vector<std::uint8_t> make_screen_file(std::span<const std::uint8_t> image, std::uint16_t segment,
                                           std::uint16_t offset, std::span<const std::uint8_t> after) {
    // The length field is 16 bits wide; without this check 65536 bytes would be recorded as 0.
    if (image.size() > 0xFFFF) throw std::length_error("a screen image holds at most 65535 bytes");
    std::vector<std::uint8_t> file;
    file.reserve(screen_header_size + image.size() + after.size());
    file.push_back(screen_file_marker);
    append_le_word(file, segment);
    append_le_word(file, offset);
    append_le_word(file, static_cast<std::uint16_t>(image.size()));
    file.insert(file.end(), image.begin(), image.end());
    file.insert(file.end(), after.begin(), after.end());
    return file;
}

}  // namespace flipreel
