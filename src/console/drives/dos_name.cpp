#include "console/drives/dos_name.hpp"

#include <algorithm>

namespace flipreel {

namespace {

constexpr char blank = ' ';

bool is_ascii_letter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

char to_capital(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Characters DOS accepts in a file name: letters, digits and some punctuation. A table, as every
// name of a drive's folder passes through here.
constexpr std::array<bool, 256> dos_name_chars = [] {
    std::array<bool, 256> table{};
    for (char ch = 'A'; ch <= 'Z'; ++ch) table[static_cast<unsigned char>(ch)] = true;
    for (char ch = 'a'; ch <= 'z'; ++ch) table[static_cast<unsigned char>(ch)] = true;
    for (char ch = '0'; ch <= '9'; ++ch) table[static_cast<unsigned char>(ch)] = true;
    for (const char ch : std::string_view("!#$%&'()-@^_`{}~")) table[static_cast<unsigned char>(ch)] = true;
    return table;
}();

// In a name of code page 437 characters, DOS also accepts every code from 128 up: accented
// letters, box drawing and the rest.
constexpr std::array<bool, 256> code_page_name_chars = [] {
    std::array<bool, 256> table = dos_name_chars;
    for (std::size_t code = 128; code < table.size(); ++code) table[code] = true;
    return table;
}();

// Copies text into a blank-padded field, in capitals, cutting what does not fit.
template <std::size_t N>
void fill_field(std::array<char, N>& field, std::string_view text) {
    field.fill(blank);
    for (std::size_t i = 0; i < N && i < text.size(); ++i) field[i] = to_capital(text[i]);
}

// The 8 + 3 form of name when every character of it is one that table allows.
std::optional<DosName> dos_name_with(std::string_view name, const std::array<bool, 256>& table) {
    const auto allowed = [&table](char ch) { return table[static_cast<unsigned char>(ch)]; };
    const std::size_t point = name.find('.');
    const std::string_view stem = name.substr(0, point);
    const std::string_view extension = point == std::string_view::npos ? std::string_view{} : name.substr(point + 1);
    if (stem.empty() || stem.size() > 8) return std::nullopt;
    if (point != std::string_view::npos && (extension.empty() || extension.size() > 3)) return std::nullopt;
    if (!std::all_of(stem.begin(), stem.end(), allowed)) return std::nullopt;
    if (!std::all_of(extension.begin(), extension.end(), allowed)) return std::nullopt;
    DosName result;
    fill_field(result.name, stem);
    fill_field(result.extension, extension);
    return result;
}

bool is_device_stem(std::string_view stem) {
    constexpr std::array<std::string_view, 11> devices{"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                       "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
    return std::find(devices.begin(), devices.end(), stem) != devices.end();
}

}  // namespace

char take_drive_prefix(std::string_view& text) {
    if (text.size() >= 2 && text[1] == ':' && is_ascii_letter(text[0])) {
        const char drive = to_capital(text[0]);
        text.remove_prefix(2);
        return drive;
    }
    return '\0';
}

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

std::optional<DosName> dos_name_for(std::string_view host_name) { return dos_name_with(host_name, dos_name_chars); }

std::optional<DosName> dos_name_in_code_page(std::string_view name) {
    return dos_name_with(name, code_page_name_chars);
}

bool is_device_name(std::string_view dos_file_name) {
    std::string_view rest = dos_file_name;
    take_drive_prefix(rest);
    std::string stem(rest.substr(0, rest.find('.')));
    while (!stem.empty() && stem.back() == blank) stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), to_capital);
    return is_device_stem(stem);
}

bool is_device_name(const DosName& name) {
    std::string_view stem(name.name.data(), name.name.size());
    while (!stem.empty() && stem.back() == blank) stem.remove_suffix(1);
    return is_device_stem(stem);
}

}  // namespace flipreel
