#pragma once
// The art world's files in and out: ANSI art (code page 437 with the escape sequences of ANSI.SYS),
// BIN (character/attribute pairs as in display memory), XBin (a header with width and height, an
// optional palette and font, optionally compressed) and plain text (code page 437 or UTF-8), each
// with or without a SAUCE record. Reading turns a file into screens of 25 rows; writing turns
// screens into a file that ansilove and the art world's editors open. Nothing here touches a
// console or a user interface: what went wrong or was left out comes back as text.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "screenfile/sauce.hpp"

namespace flipreel::art {

inline constexpr int screen_rows = 25;
// Files larger than this are refused before they are read: no art file of the art world comes
// near it, and what is read stays bounded whatever a path names.
inline constexpr std::uintmax_t max_art_file_bytes = 16U << 20U;
// A cell no art has drawn: a blank in light grey on black, as after clearing the screen.
inline constexpr std::uint8_t blank_character = 32;
inline constexpr std::uint8_t blank_attribute = 0x07;

// A file that cannot be read as art at all.
struct ArtError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ArtKind : std::uint8_t { ansi, bin, xbin, text };

// "ans", "bin", "xb", "txt" and back.
[[nodiscard]] std::optional<ArtKind> art_kind_named(std::string_view name);
[[nodiscard]] std::string_view art_kind_name(ArtKind kind);

// Cells as display memory holds them: character code, then attribute, row after row.
struct ArtImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> cells;

    ArtImage() = default;
    ArtImage(int columns, int rows);  // every cell blank
    [[nodiscard]] std::size_t index(int row, int column) const {
        return 2 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column));
    }
};

// How much of an art is kept: the columns and rows beyond are read past and counted, never stored.
struct KeptArea {
    int columns = 80;
    int rows = 8 * screen_rows;
};

struct ArtRead {
    ArtKind kind = ArtKind::ansi;
    int art_width = 0;       // the art's own columns (where ANSI wraps)
    int art_height = 0;      // the rows the art reaches, also beyond those kept
    bool cut_right = false;  // something was drawn beyond the kept columns
    ArtImage image;          // the kept area, no larger than the art
    std::optional<Sauce> sauce;
    std::vector<std::string> warnings;
};

// The kind of a file from its SAUCE record and its content (an XBin header, escape sequences, the
// share of control codes).
[[nodiscard]] ArtKind detect_art_kind(std::span<const std::uint8_t> file);

// The art of a file, read as the given kind or as the kind detected. Throws ArtError for a file that
// cannot be that kind at all (an XBin without its header, a width of 0).
[[nodiscard]] ArtRead read_art(std::span<const std::uint8_t> file, std::optional<ArtKind> kind, KeptArea kept);

struct ImportOptions {
    std::optional<ArtKind> kind;      // else detected
    std::optional<int> screen_width;  // 40 or 80; else 40 when the art says it is at most 40 wide, else 80
    int max_screens = 8;              // 1-8: a taller art is cut
};

struct ImportedArt {
    ArtKind kind = ArtKind::ansi;
    int screen_width = 80;
    int art_width = 0;
    int art_height = 0;
    // Page images of screen_width x 25 cells, from the top of the art down.
    std::vector<std::vector<std::uint8_t>> screens;
    std::vector<std::string> warnings;
};

// The art cut into screens: an art taller than 25 rows fills screen after screen, up to max_screens;
// one wider than the screen is cut at the right. Throws ArtError as read_art does.
[[nodiscard]] ImportedArt import_art(std::span<const std::uint8_t> file, const ImportOptions& options);

// The bytes of a file for reading as art; throws ArtError for a file that is not a regular file or
// is larger than max_art_file_bytes.
[[nodiscard]] std::vector<std::uint8_t> read_art_file(const std::filesystem::path& path);

struct ExportOptions {
    std::string title;  // the SAUCE title, such as the set's name
    std::string date;   // the SAUCE date, CCYYMMDD
};

struct ArtExport {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
};

// Screens of one width (40 or 80, each width x 25 cells) as one art of 25 rows a screen, from the
// first screen down, with a SAUCE record: its width and height, the font "IBM VGA", iCE colours
// off (attribute bit 7 blinks). Throws std::invalid_argument for a screen of another size.
[[nodiscard]] ArtExport write_ansi(std::span<const std::vector<std::uint8_t>> screens, int width,
                                   const ExportOptions& options);
[[nodiscard]] ArtExport write_bin(std::span<const std::vector<std::uint8_t>> screens, int width,
                                  const ExportOptions& options);
[[nodiscard]] ArtExport write_xbin(std::span<const std::vector<std::uint8_t>> screens, int width,
                                   const ExportOptions& options);

}  // namespace flipreel::art
