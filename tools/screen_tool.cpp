// flipreel-screen: makes a screen file from a text file and shows what a screen file holds, for
// people who do not have the editor at hand.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/cp437.hpp"
#include "screenset/screen_file.hpp"

namespace {

constexpr std::string_view usage_text = R"(usage:
  flipreel-screen make [--width 40|80] [--fg N] [--bg N] [--title-fg N] INPUT.txt OUTPUT.S41
  flipreel-screen show [--width 40|80] FILE

make   turns a UTF-8 text file into a screen file: line n of the text is row n of the screen.
       Every character must exist in code page 437 (box drawing, blocks and accented letters
       do). Lines longer than the width and lines after the 25th are cut, with a warning.
       Tabs stop every 8 columns.
       --width     40 or 80; by default 80 for an output name ending in .S8?, else 40
       --fg        colour of the text, 0-15 (16-31 blinking); default 15 (white)
       --bg        background colour, 0-7; default 1 (blue)
       --title-fg  colour of the first line; default 14 (yellow)
show   prints the header fields, the length and the page as text. The width comes from the
       name (.S8? is 80 columns) unless --width says otherwise.
)";

// A failure that ends the tool with a one-line message.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int rows_per_screen = 25;

std::string read_file(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("cannot open " + path);
    std::string bytes;
    bytes.resize(limit);
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    if (in.bad()) throw ToolError("cannot read " + path);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

int parse_number(std::string_view option, const std::string& text, int low, int high) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < low || value > high) {
        throw ToolError(std::string(option) + " wants a number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not '" + text + "'");
    }
    return value;
}

bool ends_with_80_column_extension(std::string_view name) {
    const std::size_t point = name.rfind('.');
    if (point == std::string_view::npos || name.size() - point != 4) return false;
    return (name[point + 1] == 'S' || name[point + 1] == 's') && name[point + 2] == '8';
}

// Decodes one UTF-8 sequence at text[at], advancing at; nothing for a malformed sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || text.size() - at <= static_cast<std::size_t>(extra)) return std::nullopt;
    char32_t code = extra == 0 ? lead : lead & (0x3FU >> static_cast<unsigned>(extra));
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0U) != 0x80U) return std::nullopt;
        code = (code << 6U) | (next & 0x3FU);
    }
    at += static_cast<std::size_t>(extra) + 1;
    return code;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

struct MakeOptions {
    std::optional<int> width;
    int fg = 15;
    int bg = 1;
    int title_fg = 14;
    std::string input;
    std::string output;
};

std::uint8_t attribute(int fg, int bg) {
    return static_cast<std::uint8_t>((fg >= 16 ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15));
}

// The lines of the text, each as code page 437 codes; tabs expanded.
std::vector<std::vector<std::uint8_t>> text_to_cp437(const std::string& input_name, std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::vector<std::uint8_t>> lines(1);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string where = input_name + ":" + std::to_string(lines.size());
        const std::optional<char32_t> code = next_code_point(text, at);
        if (!code) throw ToolError(where + ": the text is not valid UTF-8");
        std::vector<std::uint8_t>& line = lines.back();
        if (*code == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.emplace_back();
        } else if (*code == '\t') {
            do line.push_back(' ');
            while (line.size() % 8 != 0);
        } else if (*code == '\r') {
            line.push_back('\r');  // dropped again when a line feed follows
        } else if (const std::optional<std::uint8_t> byte = flipreel::unicode_to_cp437(*code); byte) {
            line.push_back(*byte);
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(*code));
            throw ToolError(where + ": character " + hex + " has no code page 437 glyph");
        }
    }
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

std::vector<std::uint8_t> compose_page(const MakeOptions& options, int width,
                                       const std::vector<std::vector<std::uint8_t>>& lines) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * rows_per_screen * 2);
    for (std::size_t cell = 0; cell < image.size() / 2; ++cell) {
        const bool title_row = cell < static_cast<std::size_t>(width);
        image[2 * cell] = ' ';
        image[2 * cell + 1] = attribute(title_row ? options.title_fg : options.fg, options.bg);
    }
    int long_lines = 0;
    for (std::size_t row = 0; row < lines.size() && row < rows_per_screen; ++row) {
        if (lines[row].size() > static_cast<std::size_t>(width)) ++long_lines;
        for (std::size_t column = 0; column < lines[row].size() && column < static_cast<std::size_t>(width); ++column) {
            image[2 * (row * static_cast<std::size_t>(width) + column)] = lines[row][column];
        }
    }
    if (long_lines > 0) {
        std::fprintf(stderr, "flipreel-screen: warning: %d line(s) longer than %d columns were cut\n", long_lines,
                     width);
    }
    if (lines.size() > rows_per_screen) {
        std::fprintf(stderr, "flipreel-screen: warning: %zu line(s) after row 25 were left out\n",
                     lines.size() - rows_per_screen);
    }
    return image;
}

int make(const std::vector<std::string>& args) {
    MakeOptions options;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--width" || arg == "--fg" || arg == "--bg" || arg == "--title-fg") {
            if (i + 1 >= args.size()) throw ToolError(arg + " wants a value");
            const std::string& value = args[++i];
            if (arg == "--width") {
                options.width = parse_number(arg, value, 40, 80);
                if (*options.width != 40 && *options.width != 80) throw ToolError("--width is 40 or 80, not " + value);
            } else if (arg == "--fg") {
                options.fg = parse_number(arg, value, 0, 31);
            } else if (arg == "--bg") {
                options.bg = parse_number(arg, value, 0, 7);
            } else {
                options.title_fg = parse_number(arg, value, 0, 31);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw ToolError("unknown option " + arg + " (see --help)");
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() != 2) throw ToolError("make wants INPUT.txt and OUTPUT (see --help)");
    options.input = names[0];
    options.output = names[1];
    const int width = options.width.value_or(ends_with_80_column_extension(options.output) ? 80 : 40);

    const std::string text = read_file(options.input, 1U << 20U);
    const std::vector<std::uint8_t> file =
        flipreel::make_screen_file(compose_page(options, width, text_to_cp437(options.input, text)));
    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) throw ToolError("cannot write " + options.output);
    return 0;
}

int show(const std::vector<std::string>& args) {
    std::optional<int> width;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--width") {
            if (i + 1 >= args.size()) throw ToolError("--width wants a value");
            width = parse_number("--width", args[++i], 40, 80);
            if (*width != 40 && *width != 80) throw ToolError("--width is 40 or 80");
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            throw ToolError("unknown option " + args[i] + " (see --help)");
        } else {
            names.push_back(args[i]);
        }
    }
    if (names.size() != 1) throw ToolError("show wants one FILE (see --help)");
    const std::string& name = names[0];
    const std::string bytes = read_file(name, flipreel::screen_header_size + 0xFFFF + 1);
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::optional<flipreel::ScreenFileHeader> header = flipreel::parse_screen_header(data);
    if (!header) {
        if (data.empty()) throw ToolError(name + ": not a screen file (empty)");
        if (data[0] != flipreel::screen_file_marker) {
            char first[8];
            std::snprintf(first, sizeof first, "0x%02X", data[0]);
            throw ToolError(name + ": not a screen file (first byte " + first + ", not 0xFD)");
        }
        throw ToolError(name + ": the header is cut short");
    }
    const int columns = width.value_or(ends_with_80_column_extension(name) ? 80 : 40);
    const std::size_t present = data.size() - flipreel::screen_header_size;
    std::printf("%s\nsegment 0x%04X  offset 0x%04X  length %u bytes  (%d columns: a page holds %d)\n", name.c_str(),
                header->segment, header->offset, header->length, columns, columns == 80 ? 4096 : 2048);
    if (present < header->length) {
        std::printf("warning: the file ends %zu bytes before the announced length\n", header->length - present);
    } else if (present > header->length) {
        std::printf("%zu bytes after the image are ignored\n", present - header->length);
    }
    const std::size_t shown = std::min<std::size_t>(present, header->length);
    const auto row_bytes = static_cast<std::size_t>(columns) * 2;
    for (std::size_t row = 0; row < rows_per_screen && row * row_bytes < shown; ++row) {
        std::string line;
        for (std::size_t cell = row * row_bytes; cell < (row + 1) * row_bytes && cell < shown; cell += 2) {
            append_utf8(line, data[flipreel::screen_header_size + cell] == 0
                                  ? U' '
                                  : flipreel::cp437_to_unicode(data[flipreel::screen_header_size + cell]));
        }
        std::printf("%2zu|%s\n", row + 1, line.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(usage_text.data(), args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (args[0] == "make") return make(rest);
        if (args[0] == "show") return show(rest);
        throw ToolError("unknown command " + args[0] + " (make or show; see --help)");
    } catch (const ToolError& error) {
        std::fprintf(stderr, "flipreel-screen: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "flipreel-screen: %s\n", error.what());
    }
    return 1;
}
