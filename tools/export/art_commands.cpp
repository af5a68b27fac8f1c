/*
 * Moves screen sets in and out of art files. An import takes the output name apart, has the art
 * decoded, puts the screens into one series that is committed as a whole, and then warns about
 * what the player will make of the result. An export loads the set's files through a Console, as a
 * program would, and hands the cells to the encoder for the wanted kind. Failures of the decoder
 * and of the loader are caught and thrown again as ExportError with the file's name in front.
 */
#include "export/art_commands.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "export/export_error.hpp"
#include "export/output_file.hpp"
#include "export/silent_host.hpp"
#include "screenfile/screen_file.hpp"
#include "screenset/memory_image.hpp"

namespace flipreel::exporting {

namespace {

// File numbers are one digit. The import's cap, the check for leftover files and the set loader
// stop at this number; parse_output tests the same limit as the character '8', so the two must
// change together.
constexpr int highest_screen_number = 8;
// Serves the warning alone: screens beyond it are still written. The warning's text spells out the
// 4 as well.
constexpr int player_pages_at_80_columns = 4;

// Where the screen files of an import go: FOLDER/STEM.S<width digit><number>.
struct ScreenNames {
    std::filesystem::path folder;
    std::string stem;
    // Kept in the case the user typed, so demo.s41 is followed by demo.s42 and not demo.S42.
    char letter = 'S';
    // Empty for a bare set name; the width then comes from the request or, failing that, from the
    // importer's result.
    std::optional<int> width;  // when the name says it
    int first = 1;

    // The number must be a single digit, because it is added to '0'. Stem DEMO with 40 columns and
    // number 3 gives DEMO.S43; a width other than 40 is written as 8.
    [[nodiscard]] std::filesystem::path name(int width_columns, int number) const {
        return folder / (stem + "." + letter + (width_columns == 40 ? '4' : '8') + static_cast<char>('0' + number));
    }
};

// Splits the name at its last dot. Without a dot the whole name is the stem and the defaults
// stand. With one, art/DEMO.s83 gives folder art, stem DEMO, letter s, width 80 and first 3.
ScreenNames parse_output(const std::filesystem::path& output) {
    ScreenNames names;
    names.folder = output.parent_path();
    const std::string file = output.filename().string();
    const std::size_t point = file.rfind('.');
    if (point == std::string::npos) {
        names.stem = file;
    } else {
        const std::string extension = file.substr(point + 1);
        // The size is tested first, so the three characters can be read. The last two tests keep
        // the first number within 1 to 8.
        if (extension.size() != 3 || (extension[0] != 'S' && extension[0] != 's') ||
            (extension[1] != '4' && extension[1] != '8') || extension[2] < '1' || extension[2] > '8') {
            throw ExportError("import writes screen files: -o NAME.S41 or NAME.S81 (or the set's NAME alone), not " +
                              file);
        }
        names.stem = file.substr(0, point);
        names.letter = extension[0];
        names.width = extension[1] == '4' ? 40 : 80;
        names.first = extension[2] - '0';
    }
    // A colon is refused whatever is_set_name says of it, so the stem cannot carry a drive letter.
    if (!is_set_name(names.stem) || names.stem.find(':') != std::string::npos) {
        throw ExportError("the set's name " + names.stem +
                          " is not one the player takes: one to eight letters and digits");
    }
    return names;
}

std::string kind_text(art::ArtKind kind) {
    switch (kind) {
    case art::ArtKind::ansi: return "ANSI art";
    case art::ArtKind::bin: return "BIN";
    case art::ArtKind::xbin: return "XBin";
    case art::ArtKind::text: return "text";
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new kind is not handled.
    return "art";
}

void warn(const std::string& source, const std::string& text) {
    std::fprintf(stderr, "flipreel-screen: warning: %s: %s\n", source.c_str(), text.c_str());
}

// Today as SAUCE writes a date, CCYYMMDD, in UTC.
std::string sauce_date() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    // A four-digit year gives eight characters and the terminator, which fit with room to spare.
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &parts);
    return text;
}

// One screen file of the set loaded by the program's own loader into a fresh page; nothing when
// the file is not there.
std::optional<std::vector<std::uint8_t>> load_screen(const std::filesystem::path& drive, const std::string& name,
                                                     int width) {
    VirtualClock clock;
    SilentHost host;
    // A console for each file, so that nothing of one screen is left on the page when the next is
    // loaded.
    Console console(host, clock, host_media());
    console.set_drive('A', drive);
    try {
        console.set_width(width);
        console.select_pages(0, 0);
        console.set_error_handler();
        load_memory_image(console, name, 0xB800, 0);
    } catch (const TrappedError& error) {
        // A missing file is an ordinary answer, which lets the caller step over gaps in the
        // numbering. Other errors stop the export, so a screen that fails to load is not silently
        // left out.
        if (error.code == ErrorCode::file_not_found) return std::nullopt;
        throw ExportError(name + ": the loader stops with \"" + std::string(error_message(error.code)) + "\"");
    } catch (const ProgramEnd& end) {
        throw ExportError(name + ": the loader stops with \"" + end.report + "\"");
    }
    const DisplayView view = console.display().view();
    // Copied into a vector of its own, so the result does not depend on the local console, which
    // ends with this call.
    return std::vector<std::uint8_t>(view.cells.begin(), view.cells.end());
}

// The two vectors run in parallel: screens[i] was loaded from names[i]. An index is not a file
// number, as gaps are closed: files 1 and 3 sit at 0 and 1.
struct SetScreens {
    int width = 40;
    std::vector<std::string> names;
    std::vector<std::vector<std::uint8_t>> screens;

    // Only the screen of the given file number (NAME.S43 is 3).
    void keep_only(int number) {
        const char digit = static_cast<char>('0' + number);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].back() == digit) {
                names = {names[i]};
                screens = {std::move(screens[i])};
                // Leaves at once, since both vectors have just shrunk under the loop.
                return;
            }
        }
        // Builds the missing file's name from the first one found: DEMO.S41 and number 5 give
        // DEMO.S45. This needs at least one name, which load_set_screens ensures.
        throw ExportError("the set has no screen " + std::to_string(number) + " (" +
                          names.front().substr(0, names.front().size() - 1) + digit + ")");
    }
};

// The set's files as the player finds them: the 40-column ones when there are any, else the
// 80-column ones, by their numbers.
SetScreens load_set_screens(const SetToPlay& set) {
    if (!is_set_name(set.name))
        throw ExportError("'" + set.name + "' is not a set name: one to eight letters and digits");
    if (const std::optional<std::string> problem = unusable_drive(set.drive)) throw ExportError("drive A: " + *problem);
    std::error_code error;
    // This form of exists does not throw; a folder that cannot be examined is reported as missing.
    if (!std::filesystem::exists(set.drive, error))
        throw ExportError("drive A: " + set.drive.string() + " does not exist");
    std::string name = set.name;
    std::transform(name.begin(), name.end(), name.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
    for (const int width : {40, 80}) {
        SetScreens found;
        found.width = width;
        // The search does not end at the first gap: with files 1 and 3 on the drive, both are
        // found.
        for (int number = 1; number <= highest_screen_number; ++number) {
            const std::string file = name + (width == 40 ? ".S4" : ".S8") + static_cast<char>('0' + number);
            if (std::optional<std::vector<std::uint8_t>> cells = load_screen(set.drive, file, width)) {
                found.names.push_back(file);
                found.screens.push_back(std::move(*cells));
            }
        }
        if (!found.screens.empty()) return found;
    }
    throw ExportError("screen set " + set.name + " not found");
}

}  // namespace

void import_art_file(const ImportRequest& request) {
    const ScreenNames names = parse_output(request.output);
    // Only a clash is refused. If just one of the two gives a width, that one is used; if neither
    // does, the choice is left to the importer and read back from its result.
    if (request.width && names.width && *request.width != *names.width) {
        throw ExportError(request.output.filename().string() + " is a screen of " + std::to_string(*names.width) +
                          " columns, not of " + std::to_string(*request.width));
    }
    art::ImportOptions options;
    options.kind = request.kind;
    options.screen_width = request.width ? request.width : names.width;
    // Limits the import to the numbers left from the first: starting at 6, 8 - 6 + 1 = 3 screens
    // fit, whatever the request asks for. It also keeps the number to the one digit that name()
    // can write.
    options.max_screens = std::min(request.screens, highest_screen_number - names.first + 1);
    const std::string source = request.input.string();
    art::ImportedArt imported;
    try {
        imported = art::import_art(art::read_art_file(request.input), options);
    } catch (const art::ArtError& error) {
        throw ExportError(source + ": " + error.what());
    }
    for (const std::string& warning : imported.warnings) warn(source, warning);

    const int width = imported.screen_width;
    const int count = static_cast<int>(imported.screens.size());
    OutputSeries files;
    for (int i = 0; i < count; ++i) {
        // Checked for each screen, as any one of the names may be that of the art file. A refusal
        // comes before the commit of the series.
        refuse_to_overwrite(names.name(width, names.first + i), request.input, "the art file");
        const std::vector<std::uint8_t> bytes = make_screen_file(imported.screens[static_cast<std::size_t>(i)]);
        files.add(names.name(width, names.first + i)).write(std::as_bytes(std::span(bytes)));
    }
    const std::uintmax_t size = files.commit();
    const int last = names.first + count - 1;
    if (width == 80 && last > player_pages_at_80_columns) {
        warn(source,
             "the player shows only the first 4 screens of an 80-column set (a display of 80 columns has 4 pages)");
    }
    // After an import of screens 1 to 3, numbers 4 to 8 are looked at. Files numbered below the
    // first imported screen are not mentioned.
    for (int number = last + 1; number <= highest_screen_number; ++number) {
        std::error_code error;
        if (std::filesystem::exists(names.name(width, number), error)) {
            warn(source, names.name(width, number).string() +
                             " was there before and is not replaced: the player plays it after the imported screens");
        }
    }
    const std::string first_name = names.name(width, names.first).string();
    const std::string written = count == 1 ? first_name : first_name + " to " + names.name(width, last).string();
    std::printf("wrote %s: %d screen%s of %d columns, %ju bytes, from %s (%s, %d x %d)\n", written.c_str(), count,
                count == 1 ? "" : "s", width, size, source.c_str(), kind_text(imported.kind).c_str(),
                imported.art_width, imported.art_height);
}

// Compares without regard to case, so DEMO.ANS counts too. An empty result is no error here:
// export_set goes on to its other formats.
std::optional<art::ArtKind> art_output_kind(const std::filesystem::path& output) {
    std::string extension = output.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
    if (extension == ".ans") return art::ArtKind::ansi;
    if (extension == ".bin") return art::ArtKind::bin;
    if (extension == ".xb") return art::ArtKind::xbin;
    return std::nullopt;
}

void export_set_as_art(const SetToPlay& set, const std::filesystem::path& output, art::ArtKind kind,
                       std::optional<int> screen) {
    // Made first, so that an output that cannot be written is told before the work.
    OutputFile file(output);
    SetScreens loaded = load_set_screens(set);
    if (screen) loaded.keep_only(*screen);
    art::ExportOptions options;
    options.title = set.name;
    options.date = sauce_date();
    art::ArtExport exported;
    switch (kind) {
    case art::ArtKind::ansi: exported = art::write_ansi(loaded.screens, loaded.width, options); break;
    case art::ArtKind::bin: exported = art::write_bin(loaded.screens, loaded.width, options); break;
    case art::ArtKind::xbin: exported = art::write_xbin(loaded.screens, loaded.width, options); break;
    // Text can be imported but not exported; this throws before anything is written to the output.
    case art::ArtKind::text: throw ExportError("a set is exported as .ans, .bin or .xb");
    }
    for (const std::string& warning : exported.warnings) warn(output.string(), warning);
    file.write(std::as_bytes(std::span(exported.bytes)));
    const std::uintmax_t size = file.commit();
    // Counted after keep_only, so the summary describes what was exported: three screens of 25
    // rows are reported as 75 rows.
    const std::size_t count = loaded.screens.size();
    std::printf("wrote %s: %s, %zu screen%s (%s%s), %d x %zu, %ju bytes\n", file.path().c_str(),
                kind_text(kind).c_str(), count, count == 1 ? "" : "s", loaded.names.front().c_str(),
                count == 1 ? "" : (" to " + loaded.names.back()).c_str(), loaded.width, count * art::screen_rows, size);
}

}  // namespace flipreel::exporting
