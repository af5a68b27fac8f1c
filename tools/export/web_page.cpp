/*
 * Builds one HTML page that carries everything it needs to play a screen set. find_web_player
 * looks for the player script and the WebAssembly file beside it; web_page reads both, fills in
 * the fields of page_head and appends the set as JSON, the WebAssembly in Base64 and the script.
 * Names and script text are escaped by escaped, json_string or script_text, according to where
 * they land. page_head ends inside an open script element, so the text of set_data must follow it
 * directly.
 */
#include "export/web_page.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "export/export_error.hpp"
#include "render/font.hpp"

#ifndef FLIPREEL_WEB_PLAYER_DIR
#error "FLIPREEL_WEB_PLAYER_DIR names the folder flipreel-web.js is installed to"
#endif

namespace flipreel::exporting {

namespace {

constexpr const char* player_name = "flipreel-web.js";
constexpr const char* player_wasm_name = "flipreel-web.wasm";
// What every player script built here defines.
constexpr std::string_view player_mark = "createFlipreel";

// The page's picture: the frame with its border (384 pixels wide at both widths on the screen) in
// the 4:3 screen's proportions, as the window shows it.
constexpr int picture_width = 384;
// The 640x400 picture without its border fills a 4:3 screen; the border makes it 768/640 times as
// wide and 496/400 times as tall. That is 4.8 to 3.72, about 1.2903.
constexpr double screen_aspect = (768.0 / 640.0 * 4.0) / (496.0 / 400.0 * 3.0);

std::string base64(const std::uint8_t* data, std::size_t size) {
    static constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // Three bytes make 24 bits, read out as four digits of 6 bits. Bytes missing at the end
        // count as zero bits, and their digits become '=': the single byte 0x4D gives TQ==.
        const std::uint32_t chunk = static_cast<std::uint32_t>(data[i]) << 16U |
                                    (i + 1 < size ? static_cast<std::uint32_t>(data[i + 1]) << 8U : 0U) |
                                    (i + 2 < size ? static_cast<std::uint32_t>(data[i + 2]) : 0U);
        text += digits[chunk >> 18U & 63U];
        text += digits[chunk >> 12U & 63U];
        text += i + 1 < size ? digits[chunk >> 6U & 63U] : '=';
        text += i + 2 < size ? digits[chunk & 63U] : '=';
    }
    return text;
}

std::string glyph_table(render::Font font) {
    std::vector<std::uint8_t> table;
    // The glyphs follow one another in code order without separators, so a reader finds one by its
    // code and the number of rows in a glyph.
    for (int code = 0; code < 256; ++code) {
        const std::span<const std::uint8_t> rows = render::glyph_rows(font, static_cast<std::uint8_t>(code));
        table.insert(table.end(), rows.begin(), rows.end());
    }
    return base64(table.data(), table.size());
}

// Text inside an HTML element or attribute.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
    return out;
}

// A JSON string inside a script element: "<" escaped, so that nothing in it can end the element.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '<') {
            out += "\\u003c";
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(ch));
            out += code;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// A script's text inside <script>: "</script" would end the element, "<!--" start a comment.
std::string script_text(std::string text) {
    for (const std::string_view danger : {std::string_view("</script"), std::string_view("<!--")}) {
        // Only the '<' is replaced, and the escape means the same character inside a JavaScript
        // string or regular expression, not in other code. The search resumes within the escape
        // just written, where the same match cannot occur again.
        for (std::size_t at = text.find(danger); at != std::string::npos; at = text.find(danger, at + 2)) {
            text.replace(at, 1, "\\x3C");
        }
    }
    return text;
}

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    std::string bytes = std::move(content).str();
    // An empty file leaves the input stream in good state, so it needs a test of its own.
    if (!in || bytes.empty()) throw ExportError("cannot read the page's player " + path.string());
    return bytes;
}

std::string read_player(const std::filesystem::path& path) {
    std::string text = read_whole(path);
    if (text.find(player_mark) == std::string::npos) {
        throw ExportError(path.string() + " is not the page's player (it does not define " + std::string(player_mark) +
                          ")");
    }
    return text;
}

std::string set_data(const WebPageSettings& settings, const std::vector<SetFile>& files) {
    // The glyphs and file contents go in without json_string: Base64 has no quote, backslash or
    // '<' that would need escaping.
    std::string json =
        "{\"name\":" + json_string(settings.set_name) + ",\"speed\":" + std::to_string(settings.frame_delay) +
        ",\"font\":\"" + (settings.font == render::Font::vga ? "vga" : "cga") +
        "\",\"autoplay\":" + (settings.autoplay ? "true" : "false") + ",\"loops\":" + std::to_string(settings.loops) +
        ",\"glyphs\":\"" + glyph_table(settings.font) + "\",\"files\":{";
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The comma goes before every entry but the first, so an empty list gives "files":{} and
        // the text stays valid JSON.
        json += (i == 0 ? "" : ",") + json_string(files[i].name) + ":\"" +
                base64(files[i].bytes.data(), files[i].bytes.size()) + "\"";
    }
    return json + "}}";
}

constexpr std::string_view page_head = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<title>@TITLE@</title>
<style>
body { margin: 0; background: #202020; color: #d8d8d8; font: 15px/1.4 system-ui, sans-serif; }
#flipreel { max-width: @WIDTH@px; margin: 1.5em auto; padding: 0 1em; }
#flipreel h1 { font-size: 1.2em; font-weight: normal; margin: 0 0 0.6em; }
.flipreel-screen { position: relative; width: 100%; aspect-ratio: @ASPECT@; background: #000; }
.flipreel-screen canvas { display: block; width: 100%; height: 100%; image-rendering: pixelated; }
.flipreel-start { position: absolute; inset: 0; display: flex; flex-direction: column; align-items: center;
  justify-content: center; gap: 1em; background: #0000aa; color: #ffff55; font-size: 1.6em; }
.flipreel-start[hidden] { display: none; }
.flipreel-start button { font: inherit; font-size: 0.8em; padding: 0.3em 1.6em; color: #000; background: #aaaaaa;
  border: 2px solid #ffffff; cursor: pointer; }
.flipreel-message { color: #ff5555; }
.flipreel-keys { color: #a8a8a8; }
kbd { border: 1px solid #777; border-radius: 3px; padding: 0 0.3em; }
</style>
</head>
<body>
<div id="flipreel">
<h1>@TITLE@</h1>
<div class="flipreel-screen">
<canvas width="384" height="248" aria-label="The screen set playing"></canvas>
<div class="flipreel-start" hidden><div>@NAME@</div><button type="button" class="flipreel-play">Play</button></div>
</div>
<p class="flipreel-message" hidden></p>
<noscript><p class="flipreel-message">This page plays the screen set with JavaScript and WebAssembly; turn JavaScript on to see it.</p></noscript>
<p class="flipreel-keys"><kbd>Enter</kbd> on the help page plays the set. <kbd>Up</kbd>/<kbd>Down</kbd> change the
speed, <kbd>F2</kbd> switches to stepping (<kbd>Up</kbd>/<kbd>Down</kbd> then step), <kbd>F1</kbd> shows the help
page, <kbd>F9</kbd> asks whether to quit. Sound plays once you have clicked on the page or pressed a key on it:
browsers let a page make sound only after that.</p>
</div>
<script type="application/json" id="flipreel-set">)";

}  // namespace

std::optional<std::filesystem::path> find_web_player(std::string& looked_in) {
    std::vector<std::filesystem::path> places;
    std::error_code error;
    // The folder of the running executable comes first, so a player beside it is preferred to the
    // installed one. If the link cannot be read, only the installed place is tried.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) places.push_back(self.parent_path() / player_name);
    places.push_back(std::filesystem::path(FLIPREEL_WEB_PLAYER_DIR) / player_name);
    // Collects the places that were passed over, so that a caller who gets nothing back can name
    // them.
    looked_in.clear();
    for (const std::filesystem::path& place : places) {
        if (std::filesystem::is_regular_file(place, error) &&
            std::filesystem::is_regular_file(place.parent_path() / player_wasm_name, error)) {
            return place;
        }
        looked_in += (looked_in.empty() ? "" : ", ") + place.string();
    }
    return std::nullopt;
}

std::string web_page(const std::filesystem::path& player_script, const WebPageSettings& settings,
                     const std::vector<SetFile>& files) {
    const std::string player = read_player(player_script);
    const std::string wasm = read_whole(player_script.parent_path() / player_wasm_name);
    // The length is given because the literal begins with a zero byte, which would otherwise end
    // it at once. A file shorter than four bytes compares unequal too and is refused.
    if (wasm.compare(0, 4, std::string_view("\0asm", 4)) != 0) {
        throw ExportError((player_script.parent_path() / player_wasm_name).string() + " is not WebAssembly");
    }
    std::string head(page_head);
    const auto put = [&head](std::string_view field, const std::string& value) {
        // Replaces each occurrence, as @TITLE@ stands in the head twice. The search goes on behind
        // the inserted value, so a value that contains the field's own name cannot make it loop.
        for (std::size_t at = head.find(field); at != std::string::npos; at = head.find(field, at + value.size())) {
            head.replace(at, field.size(), value);
        }
    };
    char aspect[32];
    std::snprintf(aspect, sizeof aspect, "%.4f", screen_aspect);
    put("@TITLE@", escaped("Flipreel: screen set " + settings.set_name));
    put("@NAME@", escaped(settings.set_name));
    put("@WIDTH@", std::to_string(picture_width * settings.scale));
    put("@ASPECT@", aspect);
    // The two data elements come before the player's script, so they are already in the document
    // when the browser runs it.
    return head + set_data(settings, files) +
           "</script>\n<script type=\"application/octet-stream\" id=\"flipreel-wasm\">" +
           base64(reinterpret_cast<const std::uint8_t*>(wasm.data()), wasm.size()) + "</script>\n<script>\n" +
           script_text(player) + "\n</script>\n</body>\n</html>\n";
}

}  // namespace flipreel::exporting
