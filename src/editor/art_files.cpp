// The art world's files in and out of the editor: a host file of ANSI, BIN, XBin or text art read
// into the screen on view (a tall art into the screens after it, up to what the set holds) as one
// undoable change, and the set written as ANSI, BIN or XBin, the kind told by the name's extension.
// Both name a host file, never a file of the set's drive unless the path typed reaches there.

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

art::ArtExport written_as(art::ArtKind kind, const ScreenSet& set) {
    std::vector<std::vector<std::uint8_t>> images;
    images.reserve(set.screens.size());
    for (const Screen& screen : set.screens) images.push_back(screen.image());
    const art::ExportOptions options{set.identity.name, {}};
    switch (kind) {
    case art::ArtKind::bin: return art::write_bin(images, set.identity.columns, options);
    case art::ArtKind::xbin: return art::write_xbin(images, set.identity.columns, options);
    default: return art::write_ansi(images, set.identity.columns, options);
    }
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
    art::ImportedArt imported;
    try {
        const art::ImportOptions options{std::nullopt, s.columns(), s.most_screens() - s.current_screen()};
        imported = art::import_art(art::read_art_file(path), options);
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
    const std::filesystem::path path = host_path(ask_line("Export the set to which host file? (.ans, .bin or .xb)",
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
    const art::ArtExport exported = written_as(*kind, editing().set());
    if (!write_file(path, exported.bytes)) {
        tell("Could not write " + path.string());
        return;
    }
    const std::string warnings = joined(exported.warnings);
    message_ = warnings.empty() ? "Exported to " + path.string() : warnings;
}

}  // namespace flipreel::editor
