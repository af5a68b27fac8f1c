#pragma once
// Drives on the host: drive A: (the current drive) and, when configured, drive B:, each a host
// directory seen through DOS's 8 + 3 view. Nothing outside a drive's directory can be reached
// through a name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/error_sink.hpp"

namespace flipreel {

// A directory entry in the fixed 8 + 3 form: name and extension fields padded with blanks, capitals.
struct DosName {
    std::array<char, 8> name{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::array<char, 3> extension{' ', ' ', ' '};
    friend bool operator==(const DosName&, const DosName&) = default;
    // "NAME    .EXT" or "NAME       " (a blank where the point would be when there is no extension).
    [[nodiscard]] std::string listing_entry() const;
};

struct DosEntry {
    DosName name;
    std::filesystem::path host_path;  // the host file it stands for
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
std::optional<DosName> dos_name_for(std::string_view host_name);

class Drives {
public:
    explicit Drives(ErrorSink& errors);

    // letter 'A' or 'B'; an empty path removes the drive.
    void set_drive(char letter, std::filesystem::path directory);
    [[nodiscard]] std::optional<std::filesystem::path> drive_directory(char letter) const;

    // The directory of a drive in its stable order (by 8 + 3 name). A drive that does not exist
    // has no entries; a missing or unreadable directory raises "Disk not Ready", an I/O failure
    // while reading "Disk Media Error".
    [[nodiscard]] std::vector<DosEntry> entries(char drive, const Where& where) const;

    // The entries matching a pattern, in directory order.
    [[nodiscard]] std::vector<DosEntry> find(std::string_view pattern, const Where& where) const;

    // The host file a DOS file name ("[d:]NAME.EXT", no wildcards) stands for: the same file the
    // listing shows for that name. Files that are not regular (FIFOs, devices, sockets) are found
    // too, marked, so that opening them can be refused; the listing never shows them.
    struct Resolved {
        std::filesystem::path host_path;
        bool regular = true;
    };
    [[nodiscard]] std::optional<Resolved> resolve(std::string_view dos_file_name, const Where& where) const;
    // DOS device names (CON, PRN, AUX, NUL, COM1-COM4, LPT1-LPT3), with or without an extension.
    [[nodiscard]] static bool is_device_name(std::string_view dos_file_name);

private:
    [[nodiscard]] char drive_or_current(char letter) const { return letter == '\0' ? 'A' : letter; }

    ErrorSink& errors_;
    std::array<std::filesystem::path, 2> directories_;
};

}  // namespace flipreel
