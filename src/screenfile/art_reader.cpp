// Which kind a file is, reading it as that kind, and cutting the art into screens.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/posix_io.hpp"
#include "screenfile/art.hpp"
#include "screenfile/art_canvas.hpp"

namespace flipreel::art {

namespace {

// The fallback when neither the caller nor a SAUCE record settles a width: it applies to ANSI, and
// to a BIN whose size does not fit whole rows of the wide kind.
constexpr int default_art_width = 80;
// Art without a SAUCE record that is a BIN of whole rows this wide is taken as this wide, as the art
// world's BIN files are.
constexpr int wide_bin_width = 160;

// The size test stands first and short-circuits, so a shorter file is turned down before its bytes
// are indexed.
bool has_xbin_header(std::span<const std::uint8_t> content) {
    return content.size() >= 5 && content[0] == 'X' && content[1] == 'B' && content[2] == 'I' && content[3] == 'N' &&
           content[4] == 26;
}

bool has_escape_sequence(std::span<const std::uint8_t> content) {
    // Comparing i + 1 with the size, not i with size - 1, keeps an empty file from wrapping the
    // unsigned size around.
    for (std::size_t i = 0; i + 1 < content.size(); ++i) {
        if (content[i] == 27 && content[i + 1] == '[') return true;
    }
    return false;
}

// Text has line ends and hardly any other control codes; the attribute bytes of a BIN are full of
// control codes (every colour on black), and a BIN has no line ends but by chance.
bool looks_binary(std::span<const std::uint8_t> content) {
    std::size_t controls = 0;
    std::size_t line_feeds = 0;
    for (const std::uint8_t byte : content) {
        if (byte == '\n') ++line_feeds;
        // Tab, form feed and byte 26 are let through with the line ends because text files carry
        // them too.
        if (byte < 32 && byte != '\n' && byte != '\r' && byte != '\t' && byte != 26 && byte != 12) ++controls;
    }
    // 160 bytes are one row of 80 character/attribute pairs; an odd size cannot be pairs at all.
    const bool row_of_cells_without_line_end = line_feeds == 0 && content.size() >= 160 && content.size() % 2 == 0;
    // More than one control code in twenty bytes means binary: in 100 bytes, 5 controls give 100 >
    // 100 and stay text, 6 give 120 and do not. An empty file fails both tests and counts as text.
    return controls * 20 > content.size() || row_of_cells_without_line_end;
}

// An empty result means the record does not settle the kind, and the callers then judge by the
// content.
std::optional<ArtKind> kind_from_sauce(const Sauce& sauce) {
    switch (static_cast<SauceDataType>(sauce.data_type)) {
    case SauceDataType::character:
        if (sauce.file_type == sauce_file_ascii) return ArtKind::text;
        if (sauce.file_type == sauce_file_ansi || sauce.file_type == sauce_file_ansimation) return ArtKind::ansi;
        return std::nullopt;
    case SauceDataType::binary_text: return ArtKind::bin;
    case SauceDataType::xbin: return ArtKind::xbin;
    case SauceDataType::none: break;
    }
    return std::nullopt;
}

// The order of the tests matters. XBin cells may hold the two escape bytes by chance, so the
// header is looked for first; the escape byte is itself a control code, so ANSI with many
// sequences would pass for a BIN if looks_binary came earlier.
ArtKind kind_of_content(std::span<const std::uint8_t> content) {
    if (has_xbin_header(content)) return ArtKind::xbin;
    if (has_escape_sequence(content)) return ArtKind::ansi;
    if (looks_binary(content)) return ArtKind::bin;
    return ArtKind::text;
}

// The width an ANSI or BIN is read at: the SAUCE record's, else the kind's usual one.
int art_width_of(ArtKind kind, const SauceSplit& split, std::vector<std::string>& warnings) {
    const int given = split.sauce ? split.sauce->width() : 0;
    if (given > 0) return given;
    int width = default_art_width;
    if (kind == ArtKind::bin) {
        // A row of 160 cells is 320 bytes: 16000 bytes divide evenly and are read 160 wide, 4000
        // leave 160 over and are read 80 wide. The empty check is needed because 0 divides evenly
        // too.
        const bool wide = !split.content.empty() && split.content.size() % (std::size_t{2} * wide_bin_width) == 0;
        width = wide ? wide_bin_width : default_art_width;
    }
    const bool record_has_width =
        split.sauce && static_cast<SauceDataType>(split.sauce->data_type) != SauceDataType::none;
    // An ANSI without a record gets no warning, as 80 columns is its usual width; a BIN does,
    // because a wrong width shears every row.
    if (record_has_width) {
        warnings.push_back("the SAUCE record gives a width of 0; the art is read as " + std::to_string(width) +
                           " columns wide");
    } else if (kind == ArtKind::bin) {
        warnings.push_back("the BIN has no SAUCE record to give its width; it is read as " + std::to_string(width) +
                           " columns wide");
    }
    return width;
}

int screen_width_for(const ImportOptions& options, const ArtRead& read) {
    // A width asked for wins without a check here; import_art has already refused anything but 40
    // and 80.
    if (options.screen_width) return *options.screen_width;
    const bool width_given = (read.sauce && read.sauce->width() > 0) || read.kind == ArtKind::xbin;
    // Narrow art alone does not choose 40 columns; the width must be declared. A SAUCE width of 40
    // gives a 40-column screen, 41 gives 80.
    return width_given && read.art_width <= 40 ? 40 : 80;
}

// Whether a cell right of the given column holds anything but a blank.
bool drawn_beyond(const ArtImage& image, int columns) {
    // A space in another colour counts as drawn, since its background may show. When the image is
    // no wider than the given columns the inner loop never runs and the answer is false.
    for (int row = 0; row < image.height; ++row) {
        for (int column = columns; column < image.width; ++column) {
            const std::size_t at = image.index(row, column);
            if (image.cells[at] != blank_character || image.cells[at + 1] != blank_attribute) return true;
        }
    }
    return false;
}

}  // namespace

ArtImage::ArtImage(int columns, int rows) : width(columns), height(rows) {
    // index reads width, which the initialiser list has set by now. The start of the row after the
    // last is the total size: 80 x 25 gives 4000 bytes, always even, so i + 1 below stays inside.
    cells.resize(index(rows, 0));
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = blank_character;
        cells[i + 1] = blank_attribute;
    }
}

// The match is exact and case-sensitive; an unknown name gives no kind rather than a default.
std::optional<ArtKind> art_kind_named(std::string_view name) {
    if (name == "ans") return ArtKind::ansi;
    if (name == "bin") return ArtKind::bin;
    if (name == "xb") return ArtKind::xbin;
    if (name == "txt") return ArtKind::text;
    return std::nullopt;
}

std::string_view art_kind_name(ArtKind kind) {
    switch (kind) {
    case ArtKind::ansi: return "ans";
    case ArtKind::bin: return "bin";
    case ArtKind::xbin: return "xb";
    case ArtKind::text: return "txt";
    }
    return "?";
}

void finish_read(ArtCanvas& canvas, ArtRead& read) {
    // A reader may set the art's width itself beforehand; only a width still at 0 is taken from
    // the canvas.
    if (read.art_width == 0) read.art_width = canvas.art_width();
    read.art_height = canvas.rows_reached();
    read.cut_right = canvas.cut_right();
    // This moves the cells out, so the canvas must not be drawn on afterwards.
    read.image = canvas.take_image();
}

ArtKind detect_art_kind(std::span<const std::uint8_t> file) {
    const SauceSplit split = split_sauce(file);
    if (split.sauce) {
        if (const std::optional<ArtKind> kind = kind_from_sauce(*split.sauce)) return *kind;
    }
    return kind_of_content(split.content);
}

ArtRead read_art(std::span<const std::uint8_t> file, std::optional<ArtKind> kind, KeptArea kept) {
    SauceSplit split = split_sauce(file);
    ArtRead read;
    read.warnings = std::move(split.warnings);
    // Copied, not moved: split.sauce is still needed for the kind and by art_width_of.
    read.sauce = split.sauce;
    const std::optional<ArtKind> from_sauce = split.sauce ? kind_from_sauce(*split.sauce) : std::nullopt;
    // The caller's kind beats the record's, which beats the content's. The content is examined in
    // every case, as value_or evaluates its argument first.
    read.kind = kind.value_or(from_sauce.value_or(kind_of_content(split.content)));
    if (read.sauce && read.sauce->ice_colours() && read.kind != ArtKind::xbin) {
        read.warnings.push_back("the art uses bright backgrounds (iCE colours); they show here as blinking");
    }
    switch (read.kind) {
    // art_width_of runs before the reader does, so its warning comes ahead of the reader's own.
    case ArtKind::ansi: read_ansi(split.content, art_width_of(read.kind, split, read.warnings), kept, read); break;
    case ArtKind::bin: read_bin(split.content, art_width_of(read.kind, split, read.warnings), kept, read); break;
    case ArtKind::xbin: read_xbin(split.content, kept, read); break;
    case ArtKind::text: read_text(split.content, kept, read); break;
    }
    return read;
}

ImportedArt import_art(std::span<const std::uint8_t> file, const ImportOptions& options) {
    if (options.screen_width && *options.screen_width != 40 && *options.screen_width != 80) {
        throw std::invalid_argument("a screen is 40 or 80 columns wide");
    }
    // Out-of-range counts are pulled in silently: 0 becomes 1, 20 becomes 8.
    const int max_screens = std::clamp(options.max_screens, 1, 8);
    // 80 columns are kept even for a 40-column screen, because the screen's width is only chosen
    // from the result; drawn_beyond then finds what lies in columns 40 to 79.
    ArtRead read = read_art(file, options.kind, KeptArea{80, max_screens * screen_rows});
    ImportedArt imported;
    imported.kind = read.kind;
    imported.screen_width = screen_width_for(options, read);
    imported.art_width = read.art_width;
    imported.art_height = read.art_height;
    imported.warnings = std::move(read.warnings);
    const int width = imported.screen_width;
    if (read.cut_right || drawn_beyond(read.image, width)) {
        imported.warnings.push_back("the art is " + std::to_string(read.art_width) +
                                    " columns wide; it is cut at column " + std::to_string(width));
    }
    if (read.art_height == 0) imported.warnings.push_back("the file holds no characters; the screen is blank");
    // Art without rows still yields one blank screen, so screens is never empty.
    const int rows_wanted = std::max(1, read.art_height);
    // Rounds up: 60 rows give 84 / 25 = 3 screens, 25 give 1, 26 give 2.
    const int screens = std::min(max_screens, (rows_wanted + screen_rows - 1) / screen_rows);
    if (read.art_height > screens * screen_rows) {
        imported.warnings.push_back("the art has " + std::to_string(read.art_height) + " rows; those after row " +
                                    std::to_string(screens * screen_rows) + " are left out");
    }
    for (int screen = 0; screen < screens; ++screen) {
        ArtImage page(width, screen_rows);
        for (int row = 0; row < screen_rows; ++row) {
            const int art_row = screen * screen_rows + row;
            // The page starts out blank, so rows past the end of the art, and columns right of a
            // narrow one, need no filling.
            if (art_row >= read.image.height) break;
            const int columns = std::min(width, read.image.width);
            const std::size_t from = read.image.index(art_row, 0);
            std::copy_n(read.image.cells.begin() + static_cast<std::ptrdiff_t>(from), 2 * columns,
                        page.cells.begin() + static_cast<std::ptrdiff_t>(page.index(row, 0)));
        }
        imported.screens.push_back(std::move(page.cells));
    }
    return imported;
}

std::vector<std::uint8_t> read_art_file(const std::filesystem::path& path) {
    // Not blocking: a FIFO or a device named here must not hold the reader up before it is refused.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) throw ArtError(path.string() + ": " + std::strerror(errno));
    struct stat status {};
    // Asking the open descriptor, not the path again, makes sure the file examined is the one
    // read.
    if (::fstat(file.get(), &status) != 0) throw ArtError(path.string() + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) throw ArtError(path.string() + ": not a regular file");
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    // Tested before the buffer is allocated; a file of exactly the limit passes.
    if (size > max_art_file_bytes) {
        throw ArtError(path.string() + ": " + std::to_string(size) + " bytes; art files of more than " +
                       std::to_string(max_art_file_bytes >> 20U) + " MiB are not read");
    }
    // What fstat said is a bound only: the file may grow meanwhile.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
    // The buffer is one byte larger than the reported size so that growth shows: for 1000 bytes, a
    // read that returns 1001 is refused below.
    const ssize_t got = read_at(file.get(), bytes.data(), bytes.size(), 0);
    if (got < 0) throw ArtError(path.string() + ": " + std::strerror(errno));
    if (static_cast<std::uintmax_t>(got) > size) throw ArtError(path.string() + ": the file grows while it is read");
    // Drops the spare byte, and the unfilled tail if fewer bytes came than fstat reported.
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

}  // namespace flipreel::art
