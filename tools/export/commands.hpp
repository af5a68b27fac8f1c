#pragma once
// The picture commands of flipreel-screen: render one screen file, export a played screen set.
// Each writes its output whole or not at all and says on standard output what it wrote.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/picture.hpp"
#include "export/set_player.hpp"
#include "host/terminal/palette.hpp"

namespace flipreel::exporting {

struct RenderRequest {
    std::filesystem::path input;
    std::filesystem::path output;
    std::optional<int> width;  // else from the name: .S8? is 80 columns
    PictureOptions picture;
    bool characters_blink_on = true;
};

struct ExportRequest {
    SetToPlay set;
    std::filesystem::path output;
    PictureOptions picture;
    std::optional<int> plays;  // else for ever (GIF) or once (cast)
    ColourDepth depth = ColourDepth::xterm256;
    bool autoplay = false;      // a page: start on the set's first page instead of its help page
    std::optional<int> screen;  // an art file: only the screen file of this number (1-8)
};

enum class OutputKind : std::uint8_t { gif, cast, png_series, html };
// From the output's name: .gif, .cast, .html, or .png with a number field; nothing for anything else.
[[nodiscard]] std::optional<OutputKind> output_kind(const std::filesystem::path& output);

// A file name with one printf-style number field (%d, %3d, %03d; %% is a percent sign).
class NumberedName {
public:
    // Nothing when pattern has no number field, more than one, or another conversion.
    [[nodiscard]] static std::optional<NumberedName> parse(std::string_view pattern);
    [[nodiscard]] std::string name(int number) const;

private:
    std::string prefix_;
    std::string suffix_;
    int width_ = 0;
    bool zeros_ = false;
};

// 40 or 80 columns for a screen file's name (.S8? is 80).
[[nodiscard]] int width_for_name(std::string_view name);

// Throw ExportError on failure, leaving no output file behind.
void render_page(const RenderRequest& request);
// The page as PNG bytes, for standard output (the request's output is not used).
[[nodiscard]] std::vector<std::byte> render_page_png(const RenderRequest& request);
void export_set(const ExportRequest& request);

}  // namespace flipreel::exporting
