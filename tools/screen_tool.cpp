// flipreel-screen: makes a screen file from a text file and shows what a screen file holds, for
// people who do not have the editor at hand.

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "export/art_commands.hpp"
#include "export/commands.hpp"
#include "export/export_error.hpp"
#include "export/output_file.hpp"
#include "player/frame_delay.hpp"
#include "screenfile/screen_file.hpp"

namespace {

// Kept by hand beside long_options and commands, so an option added or changed there needs its
// line here too. It views a string literal, which ends in a null character; main relies on that
// when it passes data() to fputs.
constexpr std::string_view usage_text = R"(Usage: flipreel-screen COMMAND [OPTION]... ARGUMENT...
Makes and shows screen files, turns screen sets into pictures, and brings
art files (ANSI, BIN, XBin, text) in and out.

Commands:
  make INPUT.txt OUTPUT    a screen file from a UTF-8 text file: line n of the
                           text is row n of the screen; every character must
                           be in code page 437 (box drawing, blocks, accented
                           letters); tabs stop every 8 columns; longer lines
                           and lines after the 25th are cut, with a warning;
                           - for INPUT.txt or OUTPUT is standard input or
                           output (show reads - as standard input too)
  show FILE                the header fields, the length and the page as text
  render FILE -o PAGE.png  one screen file as a picture (-o - writes it to
                           standard output)
  export NAME -o OUTPUT    plays screen set NAME as the player does, in the
                           auto method, and writes one cycle of it: an
                           animated OUTPUT.gif, an asciicast v2 OUTPUT.cast,
                           or a series of PNG files named like frame-%02d.png;
                           a frame a page, more where characters blink;
                           or a web page OUTPUT.html that plays the set with
                           the player itself, keys and sound too, in one file;
                           or writes the set's screen files as one art file,
                           25 rows a screen, with a SAUCE record: ANSI art
                           OUTPUT.ans, OUTPUT.bin or OUTPUT.xb (--screen N:
                           only screen N)
  import FILE -o NAME.S81  ANSI art, BIN, XBin or text (code page 437 or
                           UTF-8) as screen files: an art taller than 25 rows
                           fills NAME.S81, NAME.S82, ... (NAME.S41, ... at
                           40 columns); a wider one is cut at the right

Options of make, show and render:
  -w, --width=40|80      columns of the screen; by default 80 for a name
                         ending in .S8?, else 40
      --fg=N             make: colour of the text, 0-15 (16-31 blinking); 15
      --bg=N             make: background colour, 0-7; 1 (blue)
      --title-fg=N       make: colour of the first line, 0-31; 14 (yellow)
Options of render and export:
  -o, --output=FILE      the file to write; it appears only when complete
      --font=cga|vga     8x8 (cga, the default) or 8x16 (vga) character cells
      --scale=N          1-8 times the smallest picture in the display's
                         proportions (320x200 at 40 columns in cga, else
                         640x400); default 1; a page: at most N times 384
                         pixels wide with its border, which a page always
                         shows; default 2
      --border           the margin in the border colour around the picture
      --blink=on|off     render: blinking characters shown (on, the default)
                         or in their off phase
Options of import:
  -o, --output=NAME.S81  the first screen file (NAME.S41 for 40 columns), or
                         the set's NAME alone
  -w, --width=40|80      columns of the screens; by default as the name says,
                         else 40 for an art of at most 40 columns by its SAUCE
                         record or XBin header, else 80
      --screens=N        at most N screens (1-8, default 8); --screens 1 cuts
                         the art at 25 rows
      --from=ans|bin|xb|txt
                         the kind of FILE; by default known by its SAUCE record
                         and its content
Options of export:
  -d, --drive=PATH       drive A:, where the set is found by its 8 + 3 names:
                         a folder, a FAT diskette image or an archive;
                         default: the working directory
  -s, --speed=N          the player's delay between pages in iterations of
                         1 ms: 32, 64, 128, 256, 512 (default), ... 4096
  -l, --loops=N          play N times; default: for ever (GIF, page), once
                         (cast); a page then shows its start screen
      --autoplay         a page: start on the set's first page, not its help
                         page
      --colors=N         the terminal colours of a cast, as the player's
                         --colors: 8, 16, 256 (the default) or
                         truecolor
      --screen=N         an art file: only the set's screen N (NAME.S4N or
                         NAME.S8N), as one page of 25 rows
Other options:
  -h, --help             show this help and exit
  -V, --version          show the version and exit

Exit status: 0 done; 1 the work failed (no output file is left half written);
2 the command line is not understood, or an output is of no kind the command
writes or is its input or drive itself.
)";

// A failure that ends the tool with a one-line message.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A command line that is not understood (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// At two bytes a cell this makes a page image 2000 bytes at 40 columns and 4000 at 80.
constexpr int rows_per_screen = 25;

// At most limit bytes of the file, or of standard input for "-".
std::string read_file(const std::string& path, std::size_t limit) {
    // Only the exact name - means standard input; a file of that name can still be reached as ./-.
    const bool standard_input = path == "-";
    // O_NOCTTY keeps a terminal device named as input from becoming the controlling terminal.
    const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
    std::string bytes;
    std::array<char, 65536> buffer{};
    // Holds errno from the failed read, since close may change it before the message is built.
    int failure = 0;
    // One read may return less than asked, above all from a pipe, so the loop runs until end of
    // file, an error or the limit. The min in the request keeps the result from passing the limit:
    // with 1048576 allowed and 1048000 read, at most 576 more are asked for.
    while (bytes.size() < limit) {
        const ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), limit - bytes.size()));
        // A signal interrupted the read before any data came; this is not a failure, so the read
        // is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failure = errno;
        // Zero is the end of the file. An error leaves the loop the same way, so that the
        // descriptor is closed before the exception is thrown.
        if (got <= 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (!standard_input) ::close(fd);
    if (failure != 0) throw ToolError("cannot read " + path + ": " + std::strerror(failure));
    return bytes;
}

// The bytes on standard output ("-" as an output's name), never onto a terminal.
void write_standard_output(std::span<const std::byte> bytes) {
    // Checked before the first byte goes out. It is a UsageError, not a ToolError, so the tool
    // ends with status 2 as for any other unsuitable output.
    if (::isatty(STDOUT_FILENO) != 0) {
        throw UsageError("standard output is a terminal: give the output a file name, or send it into a pipe");
    }
    // A full count here may only mean that the bytes reached stdio's buffer; a write that fails
    // later is caught by finish_output.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        throw ToolError(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
}

#ifndef FLIPREEL_VERSION
// Used when the build defines no version. A definition from the build must be a string literal
// too, as main prints it with %s.
#define FLIPREEL_VERSION "0"
#endif

int parse_number(std::string_view option, const std::string& text, int low, int high) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoi stops at the first character that is no digit, so the count it used is compared with
    // the whole length: "12x" gives 12 with 2 of 3 characters used and is refused. A leading plus
    // sign counts as used, so "+7" passes as 7.
    if (used != text.size() || value < low || value > high) {
        throw UsageError(std::string(option) + " wants a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'");
    }
    return value;
}

// Decodes one UTF-8 sequence at text[at], advancing at; nothing for a malformed sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
    // The position moves only when a character was decoded; after a malformed sequence it still
    // points at that sequence.
    const flipreel::Utf8Step step = flipreel::next_utf8(text.substr(at));
    if (step.kind != flipreel::Utf8Step::Kind::character) return std::nullopt;
    at += step.length;
    return step.character;
}

// What make needs, with the defaults the help text promises. The colours arrive already checked
// for range by take_option; the two names are filled in by run.
struct MakeOptions {
    // Empty when no --width was given; make then takes the width from the output's name. The show
    // command reads this field as well.
    std::optional<int> width;
    int fg = 15;
    int bg = 1;
    int title_fg = 14;
    std::string input;
    std::string output;
};

// Packs a cell's colours into its attribute byte: blinking in bit 7, background in bits 4 to 6,
// foreground in bits 0 to 3. Colours 16-31 are 0-15 with the blink bit set. The default title, 14
// on 1, gives 0x1E; 30 on 1 gives 0x9E.
std::uint8_t attribute(int fg, int bg) {
    return static_cast<std::uint8_t>((fg >= 16 ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15));
}

// The lines of the text, each as code page 437 codes; tabs expanded.
std::vector<std::vector<std::uint8_t>> text_to_cp437(const std::string& input_name, std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Starts with one empty line, so lines.back() is valid from the first character on and
    // lines.size() is the number of the line being read, which the error messages use.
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
            // At least one space is added even on a tab stop: a line of 3 codes grows to 8, one of
            // 8 grows to 16. Counting codes works as counting columns because each character is
            // stored as one byte.
            do line.push_back(' ');
            while (line.size() % 8 != 0);
        } else if (*code == '\r') {
            line.push_back('\r');  // dropped again when a line feed follows
        } else if (const std::optional<std::uint8_t> byte = flipreel::unicode_to_cp437(*code); byte) {
            line.push_back(*byte);
        } else {
            // Unlike an overlong line, which is cut with a warning, a character without a code
            // ends the work, and the message names its line and code point.
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(*code));
            throw ToolError(where + ": character " + hex + " has no code page 437 glyph");
        }
    }
    // A final line feed opens a line that holds nothing; it is dropped so that a text of 25 lines
    // does not count as 26 and bring a warning. Only one such line goes, and an empty text keeps
    // its single empty line.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

// Builds the page as character and attribute pairs, row by row. The colours are laid over the
// whole page first and the text then replaces only character bytes, so short lines and missing
// rows show as blanks in the right colours.
std::vector<std::uint8_t> compose_page(const MakeOptions& options, int width,
                                       const std::vector<std::vector<std::uint8_t>>& lines) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * rows_per_screen * 2);
    for (std::size_t cell = 0; cell < image.size() / 2; ++cell) {
        // The first width cells are row 1, the only row in the title colour.
        const bool title_row = cell < static_cast<std::size_t>(width);
        image[2 * cell] = ' ';
        image[2 * cell + 1] = attribute(title_row ? options.title_fg : options.fg, options.bg);
    }
    int long_lines = 0;
    for (std::size_t row = 0; row < lines.size() && row < rows_per_screen; ++row) {
        // Counted only for rows that are on the page; an overlong line after row 25 is reported by
        // the second warning alone.
        if (lines[row].size() > static_cast<std::size_t>(width)) ++long_lines;
        for (std::size_t column = 0; column < lines[row].size() && column < static_cast<std::size_t>(width); ++column) {
            // Only the even byte is written. At 40 columns, the second row's fourth character goes
            // to 2 * (1 * 40 + 3) = 86, and its attribute stays at 87.
            image[2 * (row * static_cast<std::size_t>(width) + column)] = lines[row][column];
        }
    }
    // Warnings go to standard error because standard output may be carrying the screen file
    // itself.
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

// The text is read, decoded and composed in memory before any output is opened, so a text that
// cannot be converted leaves an existing output as it was.
void make(const MakeOptions& options) {
    const int width = options.width.value_or(flipreel::exporting::width_for_name(options.output));
    // Reads at most 1 MiB (1048576 bytes) of the text.
    const std::string text = read_file(options.input, 1U << 20U);
    const std::vector<std::uint8_t> file =
        flipreel::make_screen_file(compose_page(options, width, text_to_cp437(options.input, text)));
    if (options.output == "-") {
        write_standard_output(std::as_bytes(std::span(file)));
        return;
    }
    // Asked before the OutputFile is created, while the output's name still stands for whatever
    // was there before the run.
    flipreel::exporting::refuse_to_overwrite(options.output, options.input, "the text file");
    flipreel::exporting::OutputFile out(options.output);
    out.write(std::as_bytes(std::span(file)));
    // An exception from write leaves the function before this call, so only a fully written file
    // is committed.
    out.commit();
}

void show(const std::string& name, std::optional<int> width) {
    // Room for the header, an image of 0xFFFF bytes and one byte more, so that even after the
    // longest such image it can be seen that something follows.
    const std::string bytes = read_file(name, flipreel::screen_header_size + 0xFFFF + 1);
    // A view into bytes, not a copy, so the string must stay alive and unchanged as long as data
    // is used.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::optional<flipreel::ScreenFileHeader> header = flipreel::parse_screen_header(data);
    // The parse only says that there is no header; the reason is worked out here. The empty case
    // comes first because the next one reads data[0], and a right first byte leaves only a header
    // that is too short.
    if (!header) {
        if (data.empty()) throw ToolError(name + ": not a screen file (empty)");
        if (data[0] != flipreel::screen_file_marker) {
            char first[8];
            std::snprintf(first, sizeof first, "0x%02X", data[0]);
            throw ToolError(name + ": not a screen file (first byte " + first + ", not 0xFD)");
        }
        throw ToolError(name + ": the header is cut short");
    }
    const int columns = width.value_or(flipreel::exporting::width_for_name(name));
    // Rests on the parse having succeeded: with fewer bytes than a header this unsigned
    // subtraction would wrap to a huge number.
    const std::size_t present = data.size() - flipreel::screen_header_size;
    std::printf("%s\nsegment 0x%04X  offset 0x%04X  length %u bytes  (%d columns: a page holds %d)\n", name.c_str(),
                header->segment, header->offset, header->length, columns, columns == 80 ? 4096 : 2048);
    if (present < header->length) {
        std::printf("warning: the file ends %zu bytes before the announced length\n", header->length - present);
    } else if (present > header->length) {
        std::printf("%zu bytes after the image are ignored\n", present - header->length);
    }
    // Neither bytes missing from the file nor bytes beyond the announced length are printed.
    const std::size_t shown = std::min<std::size_t>(present, header->length);
    const auto row_bytes = static_cast<std::size_t>(columns) * 2;
    // Stops after 25 rows or when the image runs out. At 40 columns a row takes 80 bytes, so an
    // image of 2048 shows 2000 and leaves 48 unprinted, while one of 100 gives a full row and a
    // second of 10 characters.
    for (std::size_t row = 0; row < rows_per_screen && row * row_bytes < shown; ++row) {
        std::string line;
        for (std::size_t cell = row * row_bytes; cell < (row + 1) * row_bytes && cell < shown; cell += 2) {
            // A zero character byte prints as a space. The step of two passes over the attributes,
            // so the page appears without its colours.
            flipreel::append_utf8(data[flipreel::screen_header_size + cell] == 0
                                      ? U' '
                                      : flipreel::cp437_to_unicode(data[flipreel::screen_header_size + cell]),
                                  line);
        }
        std::printf("%2zu|%s\n", row + 1, line.c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// The command line

enum OptionCode : int {
    // Long options without a letter start at 256, above every character code, so they cannot
    // collide with 'w' or 'o'. The message for a missing value in parse_command_line relies on
    // this border too.
    option_fg = 256,
    option_bg,
    option_title_fg,
    option_font,
    option_scale,
    option_blink,
    option_border,
    option_colors,
    option_screens,
    option_from,
    option_autoplay,
    option_screen,
};

// clang-format off
constexpr option long_options[] = {
    {"width",    required_argument, nullptr, 'w'},
    {"fg",       required_argument, nullptr, option_fg},
    {"bg",       required_argument, nullptr, option_bg},
    {"title-fg", required_argument, nullptr, option_title_fg},
    {"output",   required_argument, nullptr, 'o'},
    {"font",     required_argument, nullptr, option_font},
    {"scale",    required_argument, nullptr, option_scale},
    {"blink",    required_argument, nullptr, option_blink},
    {"border",   no_argument,       nullptr, option_border},
    {"drive",    required_argument, nullptr, 'd'},
    {"speed",    required_argument, nullptr, 's'},
    {"loops",    required_argument, nullptr, 'l'},
    {"colors",   required_argument, nullptr, option_colors},
    {"screens",  required_argument, nullptr, option_screens},
    {"from",     required_argument, nullptr, option_from},
    {"autoplay", no_argument,       nullptr, option_autoplay},
    {"screen",   required_argument, nullptr, option_screen},
    {"help",     no_argument,       nullptr, 'h'},
    {"version",  no_argument,       nullptr, 'V'},
    {nullptr,    0,                 nullptr, 0},
};
// clang-format on
constexpr const char* short_options = ":w:o:d:s:l:hV";

// Which options each command takes.
struct CommandOptions {
    std::string_view command;
    std::string_view operands;  // for the message when they are wrong
    // Does not count the command word itself, which command_of allows for by adding one.
    std::size_t operand_count;
    // The codes getopt_long returns. Help and version are in no list because main answers them
    // before the command is looked at.
    std::vector<int> options;
};
// A new command needs a row here and a branch in run as well: run's last branch takes whatever is
// not one of the other four, which today is export alone.
const std::array<CommandOptions, 5> commands{{
    {"make", "INPUT.txt and OUTPUT", 2, {'w', option_fg, option_bg, option_title_fg}},
    {"show", "one FILE", 1, {'w'}},
    {"render", "one FILE", 1, {'w', 'o', option_font, option_scale, option_blink, option_border}},
    {"export",
     "one set NAME",
     1,
     {'o', 'd', 's', 'l', option_font, option_scale, option_border, option_colors, option_autoplay, option_screen}},
    {"import", "one FILE", 1, {'o', 'w', option_screens, option_from}},
}};

// Everything read from the command line. Options may stand before the command, so while they are
// read it is not known which request will be used; values are put in each request that might need
// them, and run completes the one that counts.
struct CommandLine {
    bool help = false;
    bool version = false;
    std::vector<std::string> operands;
    // Lets command_of refuse options foreign to the command, and lets run tell an option that was
    // given from a default of the same value.
    std::vector<int> given;  // option codes in the order given
    MakeOptions make;
    flipreel::exporting::RenderRequest render;
    flipreel::exporting::ExportRequest exporting;
    flipreel::exporting::ImportRequest importing;
};

std::string option_name(int code) {
    // The table is searched first, so 'w' is reported as --width even when it was typed as -w. The
    // null check passes over the table's end row, whose name cannot be made into a string.
    for (const option& o : long_options) {
        if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
    }
    return "-" + std::string(1, static_cast<char>(code));
}

flipreel::render::Font parse_font(const std::string& value) {
    if (value == "cga") return flipreel::render::Font::cga;
    if (value == "vga") return flipreel::render::Font::vga;
    throw UsageError("--font is cga or vga, not '" + value + "'");
}

bool parse_on_off(const std::string& option_text, const std::string& value) {
    if (value == "on") return true;
    if (value == "off") return false;
    throw UsageError(option_text + " is on or off, not '" + value + "'");
}

flipreel::ColourDepth parse_colours(const std::string& value) {
    if (value == "256") return flipreel::ColourDepth::xterm256;
    if (value == "16") return flipreel::ColourDepth::sixteen;
    if (value == "8") return flipreel::ColourDepth::eight;
    if (value == "truecolor") return flipreel::ColourDepth::direct;
    throw UsageError("--colors is 8, 16, 256 or truecolor, not '" + value + "'");
}

// Checks and stores one option's value without knowing the command; whether the option fits is
// settled later by command_of. A bad value is therefore reported before a misplaced option. An
// option given twice keeps its last value.
void take_option(CommandLine& line, int code, const std::string& value) {
    switch (code) {
    case 'w': {
        const int width = parse_number("--width", value, 40, 80);
        // The range check lets 41 to 79 through, so the two real widths are tested by themselves.
        if (width != 40 && width != 80) throw UsageError("--width is 40 or 80, not " + value);
        line.make.width = width;
        line.render.width = width;
        line.importing.width = width;
        break;
    }
    case option_fg: line.make.fg = parse_number("--fg", value, 0, 31); break;
    case option_bg: line.make.bg = parse_number("--bg", value, 0, 7); break;
    case option_title_fg: line.make.title_fg = parse_number("--title-fg", value, 0, 31); break;
    case 'o':
        line.render.output = value;
        line.exporting.output = value;
        line.importing.output = value;
        break;
    case option_font: line.render.picture.font = line.exporting.picture.font = parse_font(value); break;
    case option_scale:
        line.render.picture.scale = line.exporting.picture.scale = parse_number("--scale", value, 1, 8);
        break;
    case option_blink: line.render.characters_blink_on = parse_on_off("--blink", value); break;
    case option_border: line.render.picture.border = line.exporting.picture.border = true; break;
    case 'd': line.exporting.set.drive = value; break;
    case 's': {
        const int delay = parse_number("--speed", value, flipreel::fastest_frame_delay, flipreel::slowest_frame_delay);
        // Being in range is not enough, since the delay goes in doubling steps: 100 is refused
        // though it lies between 64 and 128.
        if (!flipreel::is_frame_delay(delay)) {
            throw UsageError("--speed is one of " + flipreel::frame_delays_text() + ", not " + value);
        }
        line.exporting.set.frame_delay = delay;
        break;
    }
    // Zero is refused; endless play is had by leaving the option out, where the kind of output has
    // it as its default.
    case 'l': line.exporting.plays = parse_number("--loops", value, 1, 65535); break;
    case option_colors: line.exporting.depth = parse_colours(value); break;
    case option_screens: line.importing.screens = parse_number("--screens", value, 1, 8); break;
    case option_from:
        line.importing.kind = flipreel::art::art_kind_named(value);
        if (!line.importing.kind) throw UsageError("--from is ans, bin, xb or txt, not '" + value + "'");
        break;
    case option_autoplay: line.exporting.autoplay = true; break;
    case option_screen: line.exporting.screen = parse_number("--screen", value, 1, 8); break;
    case 'h': line.help = true; break;
    case 'V': line.version = true; break;
    default: break;
    }
}

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    line.exporting.set.drive = ".";
    // Silences getopt's own messages, so that a mistake yields just the one line main prints.
    opterr = 0;
    optind = 0;  // a fresh scan (GNU getopt)
    for (;;) {
        int index = -1;
        const int code = getopt_long(argc, argv, short_options, long_options, &index);
        if (code == -1) break;
        if (code == '?') {
            // For an unknown letter getopt leaves it in optopt. For an unknown long name optopt is
            // 0, and the word just scanned is quoted instead.
            const std::string text = optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt)) : argv[optind - 1];
            throw UsageError("unknown option " + text + " (see --help)");
        }
        if (code == ':') {
            // The colon that begins short_options makes getopt return ':' for a missing value,
            // apart from '?'. Codes from 256 up are no letters, so --fg is quoted as typed, while
            // --width is reported as -w.
            const std::string text =
                optopt != 0 && optopt < 256 ? "-" + std::string(1, static_cast<char>(optopt)) : argv[optind - 1];
            throw UsageError("option " + text + " wants a value");
        }
        line.given.push_back(code);
        // optarg is null for options that take no value, and a string cannot be built from null.
        take_option(line, code, optarg != nullptr ? optarg : "");
    }
    // GNU getopt by default moves the options ahead of the other words, so what remains from
    // optind on is the command and its operands, even when options stood between them.
    for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);
    return line;
}

// Finds the command's row and checks the line against it, options before operands, so a misplaced
// option is reported even when the operand count is wrong as well. The reference points into the
// commands table and stays valid for the whole run.
const CommandOptions& command_of(const CommandLine& line) {
    if (line.operands.empty()) throw UsageError("no command given: make, show, render, export or import (see --help)");
    const std::string& name = line.operands.front();
    for (const CommandOptions& command : commands) {
        if (command.command == name) {
            for (const int code : line.given) {
                if (std::find(command.options.begin(), command.options.end(), code) == command.options.end()) {
                    throw UsageError(option_name(code) + " is not an option of " + name + " (see --help)");
                }
            }
            // The first operand is the command word, hence the one more: make needs three words in
            // all.
            if (line.operands.size() != command.operand_count + 1) {
                throw UsageError(name + " wants " + std::string(command.operands) + " (see --help)");
            }
            return command;
        }
    }
    throw UsageError("unknown command " + name + " (make, show, render, export or import; see --help)");
}

// Where "-" cannot stand for standard input or output: these commands need names.
void refuse_standard_input(std::string_view command, const std::string& input) {
    if (input == "-") {
        throw UsageError(std::string(command) + " reads a file by its name (its kind and width come from it): " +
                         "- (standard input) is not taken");
    }
}
void refuse_standard_output(std::string_view command, const std::filesystem::path& output) {
    if (output == "-") {
        throw UsageError(std::string(command) +
                         " writes files by name (their kind comes from it): " + "- (standard output) is not taken");
    }
}

void run(CommandLine& line) {
    const CommandOptions& command = command_of(line);
    // Copied without the command word. The count was checked by command_of, so operands[0] exists
    // for each command and operands[1] for make.
    const std::vector<std::string> operands(line.operands.begin() + 1, line.operands.end());
    if (command.command == "make") {
        line.make.input = operands[0];
        line.make.output = operands[1];
        make(line.make);
    } else if (command.command == "show") {
        // The width option is stored for all commands alike, so show can take it from make's
        // options.
        show(operands[0], line.make.width);
    } else if (command.command == "render") {
        if (line.render.output.empty()) throw UsageError("render wants -o PAGE.png (see --help)");
        refuse_standard_input("render", operands[0]);
        line.render.input = operands[0];
        if (line.render.output == "-") {
            // For standard output the picture comes back as bytes and is written here, behind the
            // terminal check; otherwise render_page is given the name in the request.
            write_standard_output(flipreel::exporting::render_page_png(line.render));
        } else {
            flipreel::exporting::render_page(line.render);
        }
    } else if (command.command == "import") {
        if (line.importing.output.empty()) throw UsageError("import wants -o NAME.S81 (see --help)");
        refuse_standard_input("import", operands[0]);
        refuse_standard_output("import", line.importing.output);
        line.importing.input = operands[0];
        flipreel::exporting::import_art_file(line.importing);
    } else {
        if (line.exporting.output.empty()) throw UsageError("export wants -o OUTPUT (see --help)");
        refuse_standard_output("export", line.exporting.output);
        line.exporting.set.name = operands[0];
        // A page is shown at twice the smallest picture unless asked otherwise.
        const bool scale_given = std::find(line.given.begin(), line.given.end(), option_scale) != line.given.end();
        // The scale's value cannot tell a default from an explicit --scale=1, so the list of given
        // options decides: a page without the option gets 2, one with --scale=1 keeps 1.
        if (!scale_given &&
            flipreel::exporting::output_kind(line.exporting.output) == flipreel::exporting::OutputKind::html) {
            line.exporting.picture.scale = 2;
        }
        flipreel::exporting::export_set(line.exporting);
    }
}

// Standard output once everything has been written to it: the status is 1 when it could not be.
int finish_output(int status) {
    // The printf calls in show do not check their results. Flushing forces out what is still
    // buffered, and ferror also finds a write that failed earlier, such as on a full disk; either
    // one turns success into status 1.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "flipreel-screen: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        CommandLine line = parse_command_line(argc, argv);
        // Answered before run, so help needs no command, and it wins over --version. The whole
        // line has been parsed by then, so an unknown option beside --help is still an error.
        if (line.help) {
            std::fputs(usage_text.data(), stdout);
            return finish_output(0);
        }
        if (line.version) {
            std::printf("flipreel-screen %s\n", FLIPREEL_VERSION);
            return finish_output(0);
        }
        run(line);
        return finish_output(0);
    } catch (const UsageError& error) {
        // Handlers are tried in order. UsageError is also a std::exception, so it must be caught
        // ahead of the general handler or the status would be 1 instead of 2.
        std::fprintf(stderr, "flipreel-screen: %s\n", error.what());
        return 2;
    } catch (const flipreel::exporting::RequestError& error) {
        std::fprintf(stderr, "flipreel-screen: %s\n", error.what());
        return 2;
    } catch (const ToolError& error) {
        std::fprintf(stderr, "flipreel-screen: %s\n", error.what());
    } catch (const flipreel::exporting::ExportError& error) {
        std::fprintf(stderr, "flipreel-screen: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "flipreel-screen: %s\n", error.what());
    }
    // Reached only from the last three handlers, for work that was understood but failed.
    return 1;
}
