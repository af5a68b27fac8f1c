#pragma once
// DOS file names in the fixed 8 + 3 form: the fields, patterns with '?' wildcards, and which host
// names have such a form.

#include <array>
#include <compare>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace flipreel {

// A directory entry in the fixed 8 + 3 form: name and extension fields padded with blanks, capitals.
struct DosName {
    std::array<char, 8> name{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::array<char, 3> extension{' ', ' ', ' '};
    friend bool operator==(const DosName&, const DosName&) = default;
    // The 8 + 3 order: the name field, then the extension field, byte by byte.
    friend std::strong_ordering operator<=>(const DosName& a, const DosName& b) {
        if (const int by_name = std::memcmp(a.name.data(), b.name.data(), a.name.size()); by_name != 0)
            return by_name <=> 0;
        return std::memcmp(a.extension.data(), b.extension.data(), a.extension.size()) <=> 0;
    }
    // "NAME    .EXT" or "NAME       " (a blank where the point would be when there is no extension).
    [[nodiscard]] std::string listing_entry() const;
};

// A pattern split as the directory search sees it: drive letter ('\0' for the current drive), and
// the two fields in capitals with '?' wildcards.
struct DosPattern {
    char drive = '\0';
    DosName fields;
};

// Split "[d:]name[.ext]" into drive, name field and extension field. Letters turn into capitals.
DosPattern parse_pattern(std::string_view pattern);
// A '?' in the pattern matches any character, a padding blank included.
bool matches(const DosPattern& pattern, const DosName& entry);
// The 8 + 3 form of a host file name, or nothing when it does not fit or uses characters that DOS
// does not allow.
// Host names are the host's text (UTF-8 on the systems this runs on), so only ASCII characters
// are the same on both sides: a folder's or an archive's name beyond them has no 8 + 3 form.
std::optional<DosName> dos_name_for(std::string_view host_name);
// The 8 + 3 form of a name whose bytes are code page 437 characters, as a DOS diskette's directory
// holds them: the same rules, and codes 128-255 allowed as well, as DOS allowed them.
std::optional<DosName> dos_name_in_code_page(std::string_view name);
// DOS device names (CON, PRN, AUX, NUL, COM1-COM4, LPT1-LPT3), with or without an extension or a
// drive prefix. A DOS directory can never hold a file of such a name.
bool is_device_name(std::string_view dos_file_name);
bool is_device_name(const DosName& name);

// Splits off a "d:" prefix when it starts with a letter; returns the drive letter in capitals, or
// '\0' when there is none.
char take_drive_prefix(std::string_view& text);

}  // namespace flipreel
