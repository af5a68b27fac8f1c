#include "console/drives.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <system_error>

namespace flipreel {

namespace {

constexpr char blank = ' ';

bool is_ascii_letter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool is_ascii_digit(char ch) { return ch >= '0' && ch <= '9'; }

char to_capital(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Characters DOS accepts in a file name besides letters and digits.
bool is_dos_name_char(char ch) {
    constexpr std::string_view punctuation = "!#$%&'()-@^_`{}~";
    return is_ascii_letter(ch) || is_ascii_digit(ch) || punctuation.find(ch) != std::string_view::npos;
}

// Copies text into a blank-padded field, in capitals, cutting what does not fit.
template <std::size_t N>
void fill_field(std::array<char, N>& field, std::string_view text) {
    field.fill(blank);
    for (std::size_t i = 0; i < N && i < text.size(); ++i) field[i] = to_capital(text[i]);
}

// Splits off a "d:" prefix when it starts with a letter; returns the drive letter or '\0'.
char take_drive_prefix(std::string_view& text) {
    if (text.size() >= 2 && text[1] == ':' && is_ascii_letter(text[0])) {
        const char drive = to_capital(text[0]);
        text.remove_prefix(2);
        return drive;
    }
    return '\0';
}

// The 8 + 3 order of entries: the name field, then the extension field, byte by byte.
bool dos_name_less(const DosName& a, const DosName& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.extension < b.extension;
}

struct Candidate {
    DosName name;
    std::string host_name;
    bool regular = false;
};

// Of two host files with the same 8 + 3 name, the one that stands for it: a regular file before
// anything else, then the byte-wise smallest host name. Listing and opening both use this choice.
bool stands_before(const Candidate& a, const Candidate& b) {
    if (a.regular != b.regular) return a.regular;
    return a.host_name < b.host_name;
}

// Opening a drive's directory fails as "not ready" when the directory is not there or cannot be
// read, and as a media error for anything else (an I/O failure).
ErrorCode open_failure(const std::error_code& error) {
    for (const std::errc not_ready :
         {std::errc::no_such_file_or_directory, std::errc::not_a_directory, std::errc::permission_denied,
          std::errc::operation_not_permitted, std::errc::filename_too_long, std::errc::too_many_symbolic_link_levels}) {
        if (error == not_ready) return ErrorCode::disk_not_ready;
    }
    return ErrorCode::disk_media_error;
}

struct DosNameLess {
    bool operator()(const DosName& a, const DosName& b) const { return dos_name_less(a, b); }
};

// Every host file in the directory that has an 8 + 3 name, one per name. The order is that of
// the 8 + 3 names (name field, then extension field, byte by byte), so a directory lists the same
// way whatever order the host file system returns. Files whose type cannot be found (broken or
// looping links) are not there at all.
std::vector<Candidate> scan_directory(const std::filesystem::path& directory, ErrorSink& errors, const Where& where) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(directory, fs::directory_options::none, error);
    if (error) errors.raise(open_failure(error), where);

    std::map<DosName, Candidate, DosNameLess> by_name;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string host_name = it->path().filename().string();
        const std::optional<DosName> dos_name = dos_name_for(host_name);
        if (!dos_name) continue;
        std::error_code status_error;
        const fs::file_status status = fs::status(it->path(), status_error);
        if (status_error || !fs::exists(status)) continue;
        Candidate candidate{*dos_name, host_name, fs::is_regular_file(status)};
        auto [slot, inserted] = by_name.try_emplace(*dos_name, candidate);
        if (!inserted && stands_before(candidate, slot->second)) slot->second = std::move(candidate);
    }
    if (error) errors.raise(ErrorCode::disk_media_error, where);

    std::vector<Candidate> result;
    result.reserve(by_name.size());
    for (auto& [name, candidate] : by_name) result.push_back(std::move(candidate));
    return result;
}

}  // namespace

std::string DosName::listing_entry() const {
    std::string entry(name.begin(), name.end());
    entry += extension[0] != blank ? '.' : blank;
    entry.append(extension.begin(), extension.end());
    return entry;
}

DosPattern parse_pattern(std::string_view pattern) {
    DosPattern result;
    result.drive = take_drive_prefix(pattern);
    const std::size_t point = pattern.find('.');
    fill_field(result.fields.name, pattern.substr(0, point));
    // What follows the first point is the extension; a second point lands in the field and can
    // never match, as no 8 + 3 name holds one.
    fill_field(result.fields.extension,
               point == std::string_view::npos ? std::string_view{} : pattern.substr(point + 1));
    return result;
}

bool matches(const DosPattern& pattern, const DosName& entry) {
    for (std::size_t i = 0; i < entry.name.size(); ++i) {
        if (pattern.fields.name[i] != '?' && pattern.fields.name[i] != entry.name[i]) return false;
    }
    for (std::size_t i = 0; i < entry.extension.size(); ++i) {
        if (pattern.fields.extension[i] != '?' && pattern.fields.extension[i] != entry.extension[i]) return false;
    }
    return true;
}

std::optional<DosName> dos_name_for(std::string_view host_name) {
    const std::size_t point = host_name.find('.');
    const std::string_view stem = host_name.substr(0, point);
    const std::string_view extension =
        point == std::string_view::npos ? std::string_view{} : host_name.substr(point + 1);
    if (stem.empty() || stem.size() > 8) return std::nullopt;
    if (point != std::string_view::npos && (extension.empty() || extension.size() > 3)) return std::nullopt;
    if (!std::all_of(stem.begin(), stem.end(), is_dos_name_char)) return std::nullopt;
    if (!std::all_of(extension.begin(), extension.end(), is_dos_name_char)) return std::nullopt;
    DosName name;
    fill_field(name.name, stem);
    fill_field(name.extension, extension);
    return name;
}

Drives::Drives(ErrorSink& errors) : errors_(errors) {}

void Drives::set_drive(char letter, std::filesystem::path directory) {
    const char drive = to_capital(letter);
    if (drive != 'A' && drive != 'B') return;
    directories_[static_cast<std::size_t>(drive - 'A')] = std::move(directory);
}

std::optional<std::filesystem::path> Drives::drive_directory(char letter) const {
    const char drive = to_capital(drive_or_current(letter));
    if (drive != 'A' && drive != 'B') return std::nullopt;
    const std::filesystem::path& directory = directories_[static_cast<std::size_t>(drive - 'A')];
    if (directory.empty()) return std::nullopt;
    return directory;
}

std::vector<DosEntry> Drives::entries(char drive, const Where& where) const {
    const std::optional<std::filesystem::path> directory = drive_directory(drive);
    if (!directory) return {};
    std::vector<DosEntry> result;
    for (const Candidate& candidate : scan_directory(*directory, errors_, where)) {
        if (candidate.regular) result.push_back({candidate.name, *directory / candidate.host_name});
    }
    return result;
}

std::vector<DosEntry> Drives::find(std::string_view pattern, const Where& where) const {
    const DosPattern parsed = parse_pattern(pattern);
    std::vector<DosEntry> found = entries(parsed.drive, where);
    std::erase_if(found, [&](const DosEntry& entry) { return !matches(parsed, entry.name); });
    return found;
}

std::optional<Drives::Resolved> Drives::resolve(std::string_view dos_file_name, const Where& where) const {
    std::string_view rest = dos_file_name;
    const char drive = take_drive_prefix(rest);
    // Only a name that is itself a valid 8 + 3 name can stand for a file: separators, "..",
    // wildcards and over-long names never match anything.
    const std::optional<DosName> wanted = dos_name_for(rest);
    if (!wanted) return std::nullopt;
    const std::optional<std::filesystem::path> directory = drive_directory(drive);
    if (!directory) return std::nullopt;
    for (const Candidate& candidate : scan_directory(*directory, errors_, where)) {
        if (candidate.name == *wanted) return Resolved{*directory / candidate.host_name, candidate.regular};
    }
    return std::nullopt;
}

bool Drives::is_device_name(std::string_view dos_file_name) {
    std::string_view rest = dos_file_name;
    take_drive_prefix(rest);
    std::string stem(rest.substr(0, rest.find('.')));
    while (!stem.empty() && stem.back() == blank) stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), to_capital);
    constexpr std::array<std::string_view, 11> devices{"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                       "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
    return std::find(devices.begin(), devices.end(), stem) != devices.end();
}

}  // namespace flipreel
