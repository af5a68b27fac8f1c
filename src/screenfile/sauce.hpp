#pragma once
// SAUCE, the record of 128 bytes that art files carry at their end (after an end-of-file byte 26 and
// an optional block of comment lines): title, author, the kind of data, its width and height, iCE
// colours and the font the art was drawn for. Readers take it off before they look at the art, so
// that it never shows as text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace flipreel::art {

inline constexpr std::size_t sauce_record_size = 128;
inline constexpr std::size_t sauce_comment_line_size = 64;

// SAUCE data types and the file types this system knows.
enum class SauceDataType : std::uint8_t { none = 0, character = 1, binary_text = 5, xbin = 6 };
inline constexpr std::uint8_t sauce_file_ascii = 0;
inline constexpr std::uint8_t sauce_file_ansi = 1;
inline constexpr std::uint8_t sauce_file_ansimation = 2;
inline constexpr std::uint8_t sauce_flag_ice_colours = 0x01;

struct Sauce {
    std::string title;   // at most 35 characters
    std::string author;  // at most 20
    std::string group;   // at most 20
    std::string date;    // CCYYMMDD
    std::uint32_t file_size = 0;
    std::uint8_t data_type = 0;
    std::uint8_t file_type = 0;
    std::uint16_t type_info[4] = {0, 0, 0, 0};  // for character data: width, height, 0, 0
    std::uint8_t comment_lines = 0;
    std::uint8_t flags = 0;
    std::string font;  // at most 22, such as "IBM VGA"

    [[nodiscard]] bool ice_colours() const { return (flags & sauce_flag_ice_colours) != 0; }
    // The art's width in columns as the record gives it; 0 when it gives none.
    [[nodiscard]] int width() const;
};

// A file's art and its record, apart.
struct SauceSplit {
    std::span<const std::uint8_t> content;  // the art, without the end-of-file byte, comments and record
    std::optional<Sauce> sauce;
    std::vector<std::string> warnings;  // a record cut short, comments announced but missing
};

[[nodiscard]] SauceSplit split_sauce(std::span<const std::uint8_t> file);

// The 128 bytes of a record (comment lines are not written: comment_lines must be 0). Texts are cut
// to their fields and padded with spaces (the font with zeros).
[[nodiscard]] std::vector<std::uint8_t> make_sauce(const Sauce& sauce);

}  // namespace flipreel::art
