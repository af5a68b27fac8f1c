#pragma once
// A screen set as one web page that plays it with the player itself: the player compiled for the
// browser (flipreel-web.js and flipreel-web.wasm), the glyph table and the set's screen files all in
// the one HTML file, so that the page asks for nothing beyond itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/render.hpp"

namespace flipreel::exporting {

struct WebPageSettings {
    std::string set_name;  // as typed into the entry field
    int frame_delay = 512;
    render::Font font = render::Font::cga;
    int scale = 2;          // the picture's width on the page: scale times 384 pixels
    bool autoplay = false;  // start on the set's first page instead of its help page
    int loops = 0;          // play the set this often, then back to the start screen; 0: for ever
};

// A screen file as the page's drive holds it: its 8 + 3 name and its bytes.
struct SetFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The player's page script (flipreel-web.js, with flipreel-web.wasm beside it): beside the running
// program (the build tree), else where it is installed. Nothing when it is not there; looked_in then
// names the places.
[[nodiscard]] std::optional<std::filesystem::path> find_web_player(std::string& looked_in);

// The page. Throws ExportError when the player's files cannot be read or are not the player's.
[[nodiscard]] std::string web_page(const std::filesystem::path& player_script, const WebPageSettings& settings,
                                   const std::vector<SetFile>& files);

}  // namespace flipreel::exporting
