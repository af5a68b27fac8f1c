#pragma once
// flipreel-screen's art commands: an ANSI, BIN, XBin or text file imported as the screen files of a
// set, and a set exported as one such file. Warnings go to standard error, what was written to
// standard output; a failure throws ExportError and leaves no file written.

#include <filesystem>
#include <optional>
#include <string>

#include "export/set_player.hpp"
#include "screenfile/art.hpp"

namespace flipreel::exporting {

struct ImportRequest {
    std::filesystem::path input;
    // NAME.S41 or NAME.S81 (the first screen's number may be another, up to 8), or a set's NAME
    // alone; a folder may go before it.
    std::filesystem::path output;
    std::optional<int> width;  // 40 or 80
    int screens = 8;           // 1-8
    std::optional<art::ArtKind> kind;
};

void import_art_file(const ImportRequest& request);

// The art kind an export's output name asks for: .ans, .bin or .xb.
[[nodiscard]] std::optional<art::ArtKind> art_output_kind(const std::filesystem::path& output);

// The screen files of the set, as files (not as the player shows them), in the order the player
// loads them, written as one art file of 25 rows a screen; or the one screen file of the number
// given (1-8), as one page of art.
void export_set_as_art(const SetToPlay& set, const std::filesystem::path& output, art::ArtKind kind,
                       std::optional<int> screen = std::nullopt);

}  // namespace flipreel::exporting
