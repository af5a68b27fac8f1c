/*
 * Carries out the render and export commands, choosing the format by the output's name. export_set
 * sends art files to their own function, then tells web pages, PNG series, GIFs and casts apart.
 * GIF and PNG share animation_of, which renders the played set to frames, while a cast is made
 * from the played set itself and a page embeds the set's screen files. The line that reports
 * success follows the commit, so a failure before it is not announced as a written file.
 */
#include "export/commands.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "export/art_commands.hpp"
#include "export/cast_writer.hpp"
#include "export/export_error.hpp"
#include "export/gif_writer.hpp"
#include "export/output_file.hpp"
#include "export/png_writer.hpp"
#include "export/progress.hpp"
#include "export/web_page.hpp"
#include "screenfile/screen_file.hpp"

namespace flipreel::exporting {

namespace {

// The end must be given in lower case, since only the text is folded: DEMO.GIF matches .gif, but
// an end of .GIF would not match it. The size test keeps the iterator arithmetic below inside the
// text.
bool ends_with(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    return std::equal(
        end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
        [](char wanted, char given) { return std::tolower(static_cast<unsigned char>(given)) == wanted; });
}

// Two decimals, so 4100 ms reads 4.10 s and a time of 4 ms reads 0.00 s.
std::string seconds_text(Milliseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(time.count()) / 1000.0);
    return text;
}

// "1 frame", "8 frames".
std::string count_of(std::size_t count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// "4.10 s a cycle", or "0.58 s, 6 cycles (to show the blinking)".
std::string length_text(const Animation& animation) {
    const std::string length = seconds_text(animation.duration());
    if (animation.cycles == 1) return length + " a cycle";
    return length + ", " + std::to_string(animation.cycles) + " cycles (to show the blinking)";
}

std::string plays_text(std::optional<int> plays) {
    if (!plays) return "plays for ever";
    return *plays == 1 ? "plays once" : "plays " + std::to_string(*plays) + " times";
}

void warn_if_empty(const PlayedSet& set, const std::string& name) {
    // A negative last_page marks a set with no numbered file. The export still goes on, with the
    // empty page as its picture.
    if (set.last_page >= 0) return;
    std::fprintf(stderr,
                 "flipreel-screen: warning: no screen file of set %s has a number from 1 to 8; the player shows "
                 "an empty page\n",
                 name.c_str());
}

Animation animation_of(const PlayedSet& set, const ExportRequest& request, Progress& progress) {
    Animation animation = animate(set, request.picture, [&progress](std::size_t done, std::size_t total) {
        progress.update("rendering page", done, total);
    });
    // animate is not given the number of plays, so it is set here; an empty value stays empty and
    // means for ever.
    animation.plays = request.plays;
    return animation;
}

void write_gif(const PlayedSet& set, const ExportRequest& request, OutputFile& file, Progress& progress) {
    const Animation animation = animation_of(set, request, progress);
    // The whole GIF is encoded in memory before the first write, so an error in the encoder comes
    // before any byte goes to the output.
    const std::vector<std::byte> bytes = encode_gif(
        animation, [&progress](std::size_t done, std::size_t total) { progress.update("writing frame", done, total); });
    file.write(bytes);
    const std::uintmax_t size = file.commit();
    // The progress display is cleared before the summary is printed.
    progress.clear();
    std::printf("wrote %s: %s, %ju bytes, %s, %s\n", file.path().c_str(),
                count_of(animation.frames.size(), "frame").c_str(), size, length_text(animation).c_str(),
                plays_text(animation.plays).c_str());
}

void write_png_series(const PlayedSet& set, const ExportRequest& request, Progress& progress) {
    // Parsed before the pages are rendered, so a name without a field fails before the long work.
    const std::optional<NumberedName> names = NumberedName::parse(request.output.string());
    if (!names) throw ExportError("a series of PNG files needs a name with a number field, such as frame-%02d.png");
    const Animation animation = animation_of(set, request, progress);
    OutputSeries series;
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        // The check in export_set saw only the pattern. The names made from it, such as
        // frame-03.png, have to be checked one by one. Frames count from 0 and files from 1.
        refuse_to_overwrite(names->name(static_cast<int>(i) + 1), request.set.drive, "the drive");
        series.add(names->name(static_cast<int>(i) + 1))
            .write(
                encode_png(enlarge(animation.frames[i].picture, animation.across, animation.down), animation.palette));
        progress.update("writing frame", i + 1, animation.frames.size());
    }
    const std::uintmax_t size = series.commit();
    progress.clear();
    const std::size_t count = animation.frames.size();
    const std::string files =
        count == 1 ? names->name(1) : names->name(1) + " to " + names->name(static_cast<int>(count));
    std::printf("wrote %s: %s, %ju bytes, %s\n", files.c_str(), count_of(count, "frame").c_str(), size,
                length_text(animation).c_str());
    // encode_png is given no times, so the start and length of each frame are listed here for
    // whoever puts the series together.
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        const AnimationFrame& frame = animation.frames[i];
        std::printf("  %s  from %s for %s\n", names->name(static_cast<int>(i) + 1).c_str(),
                    seconds_text(frame.start).c_str(), seconds_text(frame.duration).c_str());
    }
}

void write_cast(const PlayedSet& set, const ExportRequest& request, OutputFile& file) {
    CastOptions options;
    options.depth = request.depth;
    options.title = "Flipreel: screen set " + request.set.name;
    // A recording has to end, so a request without a number of plays gives one cycle here, where
    // the GIF takes it as for ever.
    options.plays = request.plays.value_or(1);
    const std::size_t events =
        stream_cast(set, cast_terminal(), options, [&file](std::string_view piece) { file.write(piece); });
    const std::uintmax_t size = file.commit();
    const auto duration = std::chrono::duration_cast<Milliseconds>(set.cycle * options.plays);
    std::printf("wrote %s: %s, %ju bytes, %s, %s\n", file.path().c_str(), count_of(events, "event").c_str(), size,
                seconds_text(duration).c_str(), plays_text(options.plays).c_str());
}

// The screen files of the set, read as the player read them, for the page's own drive.
std::vector<SetFile> set_files(const PlayedSet& set, const ExportRequest& request) {
    // A screen file holds its header and at most a 16-bit length of page image.
    constexpr std::size_t screen_file_limit = screen_header_size + 65535;
    std::vector<SetFile> files;
    files.reserve(set.screen_files.size());
    for (const std::string& name : set.screen_files) {
        // Keeps the order of set.screen_files, with each file's name beside its bytes.
        files.push_back({name, read_drive_file(request.set.drive, name, screen_file_limit)});
    }
    return files;
}

void write_page(const ExportRequest& request) {
    std::string looked_in;
    // Looked for before the output is made and the set is played, so a missing player is told
    // first. looked_in is filled for the message.
    const std::optional<std::filesystem::path> player = find_web_player(looked_in);
    if (!player) {
        throw ExportError(
            "a page needs the player built for the browser, flipreel-web.js and .wasm, which are not there (looked "
            "in " +
            looked_in + "): install Debian's emscripten and node-acorn, then run make web");
    }
    OutputFile file(request.output);
    const PlayedSet set = play_screen_set(request.set);
    warn_if_empty(set, request.set.name);
    const std::vector<SetFile> files = set_files(set, request);
    WebPageSettings settings;
    settings.set_name = request.set.name;
    settings.frame_delay = request.set.frame_delay;
    settings.font = request.picture.font;
    settings.scale = request.picture.scale;
    settings.autoplay = request.autoplay;
    // No number of plays, which the summary calls for ever, is handed to the page as 0.
    settings.loops = request.plays.value_or(0);
    const std::string page = web_page(*player, settings, files);
    std::size_t set_bytes = 0;
    for (const SetFile& screen : files) set_bytes += screen.bytes.size();
    file.write(page);
    const std::uintmax_t size = file.commit();
    // Measured only for the summary. The .wasm is expected in the same folder as the player file
    // that was found.
    const std::uintmax_t player_bytes =
        std::filesystem::file_size(*player) + std::filesystem::file_size(player->parent_path() / "flipreel-web.wasm");
    std::printf("wrote %s: %ju bytes (the player %ju, %s of %zu bytes), %s a cycle, %s\n", file.path().c_str(), size,
                player_bytes, count_of(files.size(), "screen file").c_str(), set_bytes,
                seconds_text(std::chrono::duration_cast<Milliseconds>(set.cycle)).c_str(),
                plays_text(request.plays).c_str());
}

}  // namespace

// The ending is taken from the file name, but the number field is looked for in the whole path. A
// .png without a field, such as frame.png, gives nothing and so is refused by export_set.
std::optional<OutputKind> output_kind(const std::filesystem::path& output) {
    const std::string name = output.filename().string();
    if (ends_with(name, ".gif")) return OutputKind::gif;
    if (ends_with(name, ".cast")) return OutputKind::cast;
    if (ends_with(name, ".html")) return OutputKind::html;
    if (ends_with(name, ".png") && NumberedName::parse(output.string())) return OutputKind::png_series;
    return std::nullopt;
}

// Accepts exactly one field of the form %d, %3d or %03d. Plain text goes to the prefix until the
// field is read and to the suffix after it: frame-%02d.png gives frame-, width 2 with zeros, and
// .png. A doubled % stands for one plain %, and a second field makes the name invalid.
std::optional<NumberedName> NumberedName::parse(std::string_view pattern) {
    NumberedName result;
    bool found = false;
    std::string* part = &result.prefix_;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            *part += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        if (found) return std::nullopt;
        std::size_t at = i + 1;
        // Only the first zero asks for padding with zeros; digits after it belong to the width.
        if (at < pattern.size() && pattern[at] == '0') {
            result.zeros_ = true;
            ++at;
        }
        // Stopping once the width reaches 100 keeps a long run of digits from overflowing the int.
        // %12345d stops at 123, finds a 4 where the d should be, and is refused.
        while (at < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[at])) != 0 &&
               result.width_ < 100) {
            result.width_ = result.width_ * 10 + (pattern[at] - '0');
            ++at;
        }
        if (at >= pattern.size() || pattern[at] != 'd' || result.width_ > 9) return std::nullopt;
        found = true;
        part = &result.suffix_;
        // Lands on the d; the loop's own step then moves past it.
        i = at;
    }
    if (!found) return std::nullopt;
    return result;
}

// The width is a minimum: with %02d, 7 becomes 07 and 100 stays 100. Without the zero, spaces fill
// the gap.
std::string NumberedName::name(int number) const {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width_) {
        digits.insert(0, static_cast<std::size_t>(width_) - digits.size(), zeros_ ? '0' : ' ');
    }
    return prefix_ + digits + suffix_;
}

// A distance of 4 from the dot to the end means exactly three characters follow, so the two reads
// below are in range. DEMO.S83 gives 80; names of another form give 40.
int width_for_name(std::string_view name) {
    const std::size_t point = name.rfind('.');
    if (point == std::string_view::npos || name.size() - point != 4) return 40;
    return (name[point + 1] == 'S' || name[point + 1] == 's') && name[point + 2] == '8' ? 80 : 40;
}

namespace {

render::IndexedFrame render_picture(const RenderRequest& request) {
    // A width in the request wins over the one the name suggests.
    const int width = request.width.value_or(width_for_name(request.input.filename().string()));
    const ShownPage page = load_screen_page(request.input, width);
    // Only the phase of the characters can be chosen; the second phase is fixed as on.
    return picture_of(page.view(), request.picture, render::BlinkPhases{request.characters_blink_on, true});
}

}  // namespace

void render_page(const RenderRequest& request) {
    if (!ends_with(request.output.filename().string(), ".png")) {
        throw RequestError("render writes a PNG file: the output's name ends in .png (or is -, standard output)");
    }
    // Comes before the OutputFile is made, so the screen file to be read is not put at risk by an
    // output of the same name.
    refuse_to_overwrite(request.output, request.input, "the screen file");
    OutputFile file(request.output);
    const render::IndexedFrame picture = render_picture(request);
    file.write(encode_png(picture, render::display_palette()));
    const std::uintmax_t size = file.commit();
    std::printf("wrote %s: %dx%d pixels, %ju bytes\n", file.path().c_str(), picture.width, picture.height, size);
}

// Gives the same picture as render_page, but as bytes for the caller to send on, with no output
// file involved.
std::vector<std::byte> render_page_png(const RenderRequest& request) {
    return encode_png(render_picture(request), render::display_palette());
}

void export_set(const ExportRequest& request) {
    refuse_to_overwrite(request.output, request.set.drive, "the drive");
    // Art kinds are tested first because they alone take a screen number. Past this branch, a
    // screen in the request is an error.
    if (const std::optional<art::ArtKind> art_kind = art_output_kind(request.output)) {
        export_set_as_art(request.set, request.output, *art_kind, request.screen);
        return;
    }
    if (request.screen) throw RequestError("--screen is for an art file: an output ending in .ans, .bin or .xb");
    const std::optional<OutputKind> kind = output_kind(request.output);
    if (!kind) {
        throw RequestError(
            "the output's name ends in .gif, .cast, .html, .ans, .bin, .xb, or .png with a number field "
            "(frame-%02d.png)");
    }
    // Handled before an output is opened here, since write_page makes its own file after it has
    // found the player.
    if (*kind == OutputKind::html) {
        write_page(request);
        return;
    }
    Progress progress("flipreel-screen");
    // The output is a pattern here and not a file's name, so this branch must return before the
    // OutputFile below is made; write_png_series opens one file per frame.
    if (*kind == OutputKind::png_series) {
        const PlayedSet set = play_screen_set(request.set);
        warn_if_empty(set, request.set.name);
        write_png_series(set, request, progress);
        return;
    }
    // Made first, so that an output that cannot be written is told before the work.
    OutputFile file(request.output);
    const PlayedSet set = play_screen_set(request.set);
    warn_if_empty(set, request.set.name);
    if (*kind == OutputKind::gif) {
        write_gif(set, request, file, progress);
    } else {
        write_cast(set, request, file);
    }
}

}  // namespace flipreel::exporting
