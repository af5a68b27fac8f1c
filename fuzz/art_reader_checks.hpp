#pragma once
// What every art reader must do with any bytes: keep within the kept area, give screens of the right
// size, and give screens that its kind's writer writes and the reader reads back as they were.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "screenfile/art.hpp"

namespace flipreel::fuzzing {

inline void check_art_reader(std::span<const std::uint8_t> file, art::ArtKind kind) {
    using namespace flipreel::art;
    const KeptArea kept{80, 8 * screen_rows};
    std::optional<ArtRead> read;
    try {
        read = read_art(file, kind, kept);
    } catch (const ArtError&) {
        check(kind == ArtKind::xbin, "only an XBin can be refused whole");
        return;
    }
    check(read->kind == kind, "read as another kind than asked");
    check(read->image.width == std::min(read->art_width, kept.columns), "the image is not the kept columns");
    check(read->image.height == std::min(read->art_height, kept.rows), "the image is not the kept rows");
    check(read->image.cells.size() == read->image.index(read->image.height, 0), "the cells do not fill the image");

    const ImportedArt imported = import_art(file, ImportOptions{kind, std::nullopt, 8});
    const int width = imported.screen_width;
    check(width == 40 || width == 80, "a screen neither 40 nor 80 wide");
    check(!imported.screens.empty() && imported.screens.size() <= 8, "not 1 to 8 screens");
    for (const std::vector<std::uint8_t>& screen : imported.screens) {
        check(screen.size() == static_cast<std::size_t>(width) * screen_rows * 2, "a screen of the wrong size");
    }

    // The kind's own writer, read back without being told the kind, gives the same screens.
    const ExportOptions options{"FUZZ", "20261221"};
    const ArtExport exported = kind == ArtKind::ansi  ? write_ansi(imported.screens, width, options)
                               : kind == ArtKind::bin ? write_bin(imported.screens, width, options)
                                                      : write_xbin(imported.screens, width, options);
    check(exported.warnings.empty(), "what was read cannot be written");
    const ImportedArt again = import_art(exported.bytes, ImportOptions{});
    check(again.kind == kind, "a written file is known as another kind");
    check(again.screen_width == width, "a written file comes back at another width");
    check(again.screens == imported.screens, "a written file comes back with other screens");
}

}  // namespace flipreel::fuzzing
