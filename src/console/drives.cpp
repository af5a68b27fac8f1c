#include "console/drives.hpp"

#include <algorithm>
#include <cstdint>

namespace flipreel {

namespace {

// The 8 + 3 order as two integers: the name field's bytes, then the extension field's.
struct SortKey {
    std::uint64_t name = 0;
    std::uint32_t rest = 0;  // extension (24 bits), then 0 for a regular file and 1 for anything else
    std::size_t index = 0;
};

SortKey sort_key(const MediumEntry& entry, std::size_t index) {
    SortKey key;
    for (const char ch : entry.name.name) key.name = (key.name << 8U) | static_cast<unsigned char>(ch);
    for (const char ch : entry.name.extension) key.rest = (key.rest << 8U) | static_cast<unsigned char>(ch);
    key.rest = (key.rest << 1U) | (entry.regular ? 0U : 1U);
    key.index = index;
    return key;
}

// One entry per 8 + 3 name, in the order of the names (name field, then extension field, byte by
// byte), so that a drive lists the same way whatever order its medium keeps. Of two files with the
// same 8 + 3 name, the one that stands for it is a regular file before anything else, then the
// byte-wise smallest member name; listing and opening both use this choice. A folder may hold a
// hundred thousand names: they are sorted by integer keys.
std::vector<MediumEntry> as_view(std::vector<MediumEntry> entries) {
    std::vector<SortKey> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keys.push_back(sort_key(entries[i], i));
    std::sort(keys.begin(), keys.end(), [&entries](const SortKey& a, const SortKey& b) {
        if (a.name != b.name) return a.name < b.name;
        if (a.rest != b.rest) return a.rest < b.rest;
        return entries[a.index].member < entries[b.index].member;
    });
    std::vector<MediumEntry> view;
    view.reserve(entries.size());
    for (const SortKey& key : keys) {
        if (view.empty() || view.back().name != entries[key.index].name) view.push_back(std::move(entries[key.index]));
    }
    return view;
}

ErrorCode error_of(MediumStatus status) {
    switch (status) {
    case MediumStatus::not_ready: return ErrorCode::disk_not_ready;
    case MediumStatus::too_many_files: return ErrorCode::too_many_files;
    case MediumStatus::ok:
    case MediumStatus::media_error: break;
    }
    return ErrorCode::disk_media_error;
}

}  // namespace

Drives::Drives(ErrorSink& errors, const MediaSource& media) : errors_(&errors), media_(media) {}

Drives::Drive* Drives::drive_of(char letter) {
    const char drive = letter == '\0' ? 'A' : static_cast<char>(letter & ~0x20);
    if (drive != 'A' && drive != 'B') return nullptr;
    Drive& slot = drives_[static_cast<std::size_t>(drive - 'A')];
    return slot.path.empty() ? nullptr : &slot;
}

void Drives::set_drive(char letter, std::filesystem::path path) {
    const char drive = static_cast<char>(letter & ~0x20);
    if (drive != 'A' && drive != 'B') return;
    drives_[static_cast<std::size_t>(drive - 'A')] = Drive{std::move(path), MediumKind::missing, nullptr, std::nullopt};
}

std::optional<std::filesystem::path> Drives::drive_path(char letter) const {
    const char drive = letter == '\0' ? 'A' : static_cast<char>(letter & ~0x20);
    if (drive != 'A' && drive != 'B') return std::nullopt;
    const std::filesystem::path& path = drives_[static_cast<std::size_t>(drive - 'A')].path;
    if (path.empty()) return std::nullopt;
    return path;
}

void Drives::begin_pass() {
    for (Drive& drive : drives_) drive.view.reset();
    in_pass_ = true;
}

void Drives::end_pass() {
    for (Drive& drive : drives_) drive.view.reset();
    in_pass_ = false;
}

const std::vector<MediumEntry>& Drives::view_of(Drive& drive, const Where& where) {
    if (in_pass_ && drive.view) return *drive.view;
    drive.view.reset();
    MediumKind kind = MediumKind::missing;
    drive.medium = media_.open(drive.path, kind);
    if (!drive.medium) {
        // An image or an archive that can no longer be recognised has gone bad; anything else
        // there (nothing, a file of no known kind) is a drive without a diskette.
        const bool was_file_medium = drive.kind == MediumKind::fat_image || drive.kind == MediumKind::archive;
        if (kind == MediumKind::missing) drive.kind = kind;
        errors_->raise(
            was_file_medium && kind == MediumKind::unknown ? ErrorCode::disk_media_error : ErrorCode::disk_not_ready,
            where);
    }
    drive.kind = kind;
    ++view_reads_;
    MediumView read = drive.medium->read_view();
    if (read.status != MediumStatus::ok) errors_->raise(error_of(read.status), where);
    drive.view = as_view(std::move(read.entries));
    return *drive.view;
}

std::vector<DosEntry> Drives::entries(char drive_letter, const Where& where) {
    Drive* drive = drive_of(drive_letter);
    if (drive == nullptr) return {};
    std::vector<DosEntry> result;
    for (const MediumEntry& entry : view_of(*drive, where)) {
        if (entry.regular) result.push_back({entry.name, drive->medium->location(entry)});
    }
    return result;
}

std::vector<DosEntry> Drives::find(std::string_view pattern, const Where& where) {
    const DosPattern parsed = parse_pattern(pattern);
    Drive* drive = drive_of(parsed.drive);
    if (drive == nullptr) return {};
    std::vector<DosEntry> found;
    for (const MediumEntry& entry : view_of(*drive, where)) {
        if (entry.regular && matches(parsed, entry.name)) found.push_back({entry.name, drive->medium->location(entry)});
    }
    return found;
}

std::optional<Drives::Found> Drives::look_up(std::string_view dos_file_name, const Where& where) {
    std::string_view rest = dos_file_name;
    const char letter = take_drive_prefix(rest);
    // Only a name that is itself a valid 8 + 3 name can stand for a file: separators, "..",
    // wildcards and over-long names never match anything. The name is the program's, in code page
    // 437, so its codes from 128 up are found where a diskette's directory holds them.
    const std::optional<DosName> wanted = dos_name_in_code_page(rest);
    if (!wanted) return std::nullopt;
    Drive* drive = drive_of(letter);
    if (drive == nullptr) return std::nullopt;
    const std::vector<MediumEntry>& view = view_of(*drive, where);
    const auto at = std::lower_bound(view.begin(), view.end(), *wanted,
                                     [](const MediumEntry& entry, const DosName& name) { return entry.name < name; });
    if (at == view.end() || at->name != *wanted) return std::nullopt;
    return Found{*drive->medium, *at};
}

std::optional<Drives::Medium> Drives::medium_of(char letter, const Where& where) {
    Drive* drive = drive_of(letter);
    if (drive == nullptr) return std::nullopt;
    static_cast<void>(view_of(*drive, where));
    return Medium{*drive->medium, drive->kind};
}

void Drives::forget_view(char letter) {
    if (Drive* drive = drive_of(letter)) drive->view.reset();
}

std::optional<Drives::Resolved> Drives::resolve(std::string_view dos_file_name, const Where& where) {
    const std::optional<Found> found = look_up(dos_file_name, where);
    if (!found) return std::nullopt;
    return Resolved{found->medium.location(found->entry), found->entry.regular};
}

}  // namespace flipreel
