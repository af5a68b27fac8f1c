// The art world's files in and out of the editor: a host file of ANSI, BIN, XBin or text art read
// into the screen on view as one undoable change (a tall art, as the user chooses, into the screens
// after it up to what the set holds, or cut at 25 rows), and the screen on view or the whole set
// written as ANSI, BIN or XBin, the kind told by the name's extension.
// Both name a host file, never a file of the set's drive unless the path typed reaches there.

#include <algorithm>
#include <cctype>
#include <fstream>

#include "editor/editor.hpp"
#include "screenfile/art.hpp"

namespace flipreel::editor {
namespace {

// A path typed by the user, made absolute; empty for nothing typed or a path that cannot be.
std::filesystem::path host_path(const std::optional<std::string>& typed) {
    if (!typed || typed->empty()) return {};
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(*typed, ec);
    return ec ? std::filesystem::path{} : path;
}

std::string joined(const std::vector<std::string>& warnings) {
    std::string text;
    for (const std::string& w : warnings) text += (text.empty() ? "" : "; ") + w;
    return text;
}

// The kind an export writes, by the name's extension (.ans, .bin, .xb, any case).
std::optional<art::ArtKind> export_kind(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (extension.empty()) return std::nullopt;
    extension.erase(0, 1);
    for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::optional<art::ArtKind> kind = art::art_kind_named(extension);
    if (kind == art::ArtKind::text) return std::nullopt;
    return kind;
}

art::ArtExport written_as(art::ArtKind kind, const std::vector<std::vector<std::uint8_t>>& images, int columns,
                          const std::string& title) {
    const art::ExportOptions options{title, {}};
    switch (kind) {
    case art::ArtKind::bin: return art::write_bin(images, columns, options);
    case art::ArtKind::xbin: return art::write_xbin(images, columns, options);
    default: return art::write_ansi(images, columns, options);
    }
}

// Screens as the status line numbers them, from 1: "screen 3" or "screens 3-5".
std::string screens_named(int first, int last) {
    if (first == last) return "screen " + std::to_string(first);
    return "screens " + std::to_string(first) + "-" + std::to_string(last);
}

// The choice for an art taller than a screen: how far filling reaches from the screen on view, what
// it writes over and what does not fit in the set; or its first rows alone in this screen.
std::string tall_art_question(int art_rows, const EditSession& s) {
    const int needed = (art_rows + art::screen_rows - 1) / art::screen_rows;
    const int filled = std::min(needed, s.most_screens() - s.current_screen());
    const int first = s.current_screen() + 1;
    const int last = s.current_screen() + filled;
    std::string question = "The art has " + std::to_string(art_rows) + " rows, " + std::to_string(needed) +
                           " screens' worth. F fills " + screens_named(first, last);
    const int last_there = std::min(last, s.screen_count());
    if (last_there > first) question += ", writing over " + screens_named(first + 1, last_there) + " as well";
    if (needed > filled) {
        question += "; the rows after " + std::to_string(filled * art::screen_rows) + " do not fit (a set holds " +
                    std::to_string(s.most_screens()) + " screens of " + std::to_string(s.columns()) + " columns)";
    }
    return question + ". C cuts it at " + std::to_string(art::screen_rows) + " rows, into screen " +
           std::to_string(first) + " alone.";
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace

void Editor::import_art_file() {
    const std::filesystem::path path =
        host_path(ask_line("Import which art file? (a host file: ANSI, BIN, XBin or text)",
                           static_cast<std::size_t>(width_ - 8), Field::text));
    if (path.empty()) return;
    EditSession& s = editing();
    const int room = s.most_screens() - s.current_screen();
    art::ImportedArt imported;
    try {
        const std::vector<std::uint8_t> file = art::read_art_file(path);
        imported = art::import_art(file, art::ImportOptions{std::nullopt, s.columns(), room});
        // With no screen after this one, filling and cutting put in the same rows: nothing to ask.
        if (imported.art_height > art::screen_rows && room > 1) {
            const char answer = ask(tall_art_question(imported.art_height, s), "FC");
            if (answer == 27) return;
            if (answer == 'C') imported = art::import_art(file, art::ImportOptions{std::nullopt, s.columns(), 1});
        }
    } catch (const art::ArtError& e) {
        tell(e.what());
        return;
    }
    const Outcome placed = s.place_pages(imported.screens);
    if (!placed.ok()) {
        tell(placed.why());
        return;
    }
    const std::string warnings = joined(imported.warnings);
    message_ = warnings.empty() ? "Imported " + std::to_string(imported.screens.size()) + " screen(s)" : warnings;
}

void Editor::export_art_file() {
    const EditSession& s = editing();
    const int on_view = s.current_screen() + 1;
    bool whole_set = true;
    if (s.screen_count() > 1) {
        const char answer = ask("Export T: this screen (" + std::to_string(on_view) + ") alone, or A: all " +
                                    std::to_string(s.screen_count()) + " screens of the set?",
                                "TA");
        if (answer == 27) return;
        whole_set = answer == 'A';
    }
    const std::string what = whole_set ? "the set" : "screen " + std::to_string(on_view);
    const std::filesystem::path path = host_path(ask_line("Export " + what + " to which host file? (.ans, .bin or .xb)",
                                                          static_cast<std::size_t>(width_ - 8), Field::text));
    if (path.empty()) return;
    const std::optional<art::ArtKind> kind = export_kind(path);
    if (!kind) {
        tell("The name ends in .ans, .bin or .xb: the kind of file written");
        return;
    }
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (!std::filesystem::is_regular_file(path, ec)) {
            tell(path.string() + " is not a file");
            return;
        }
        if (ask(path.filename().string() + " exists. Write over it?", "YN") != 'Y') return;
    }
    std::vector<std::vector<std::uint8_t>> images;
    if (whole_set) {
        for (const Screen& screen : s.set().screens) images.push_back(screen.image());
    } else {
        images.push_back(s.screen().image());
    }
    const art::ArtExport exported = written_as(*kind, images, s.columns(), s.set().identity.name);
    if (!write_file(path, exported.bytes)) {
        tell("Could not write " + path.string());
        return;
    }
    const std::string warnings = joined(exported.warnings);
    message_ = warnings.empty() ? "Exported " + what + " to " + path.string() : warnings;
}

}  // namespace flipreel::editor
