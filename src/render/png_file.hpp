#pragma once
// Frames as PNG files (libpng): for screenshots and image exports.

#include <filesystem>
#include <optional>
#include <string>

#include "render/render.hpp"

namespace flipreel::render {

// Writes the image as an 8-bit RGB PNG. The file appears whole or not at all: it is written beside
// the target under another name and renamed into place. An error text on failure, nothing on success.
[[nodiscard]] std::optional<std::string> write_png(const std::filesystem::path& path, const RgbFrame& image);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped); nothing when the file is not such a PNG.
[[nodiscard]] std::optional<RgbFrame> read_png(const std::filesystem::path& path);

}  // namespace flipreel::render
