#pragma once
// The console's file service: a DOS file name on one of the drives opened and read, with every
// failure of the host turned into the run-time error DOS would have given. The callers (screen
// loading, the launch) know file formats, never host files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/drives.hpp"
#include "console/error_sink.hpp"

namespace flipreel {

// A file open for reading; closed when it goes.
class DosFile {
public:
    DosFile(std::unique_ptr<MemberReader> reader, ErrorSink& errors) : reader_(std::move(reader)), errors_(&errors) {}

    // Fills buffer from the file and returns how many bytes it got: fewer only at the end of the
    // file or where the medium failed. A failure raises "Disk Media Error", after the bytes read
    // before it have been handed over: at once when there are none, else at the next read.
    std::size_t read(std::span<std::uint8_t> buffer, const Where& where);

private:
    std::unique_ptr<MemberReader> reader_;
    ErrorSink* errors_;
    bool failure_pending_ = false;
};

// A program file found for a launch.
struct ProgramFile {
    // The host file to run; nothing when the program lies inside an image or an archive, where
    // there is no file the host could start.
    std::optional<std::filesystem::path> host_file;
    // The package's own program, installed for that name (see FileService::install_program).
    bool package_program = false;
};

class FileService {
public:
    FileService(Drives& drives, ErrorSink& errors) : drives_(drives), errors_(errors) {}

    // Opens "[d:]NAME.EXT" for reading. Errors: 64 "Bad file name" for a device name or a file that
    // is not a regular file; 53 "File not found"; 71 "Disk not Ready" for a drive that is not
    // there; 72 "Disk Media Error" for a damaged medium. Images and archives unpack at most
    // read_limit bytes of the file: no caller reads more.
    [[nodiscard]] DosFile open_for_reading(std::string_view dos_file_name, std::size_t read_limit, const Where& where);

    // Writes bytes as the file "[d:]NAME.EXT" in one step: afterwards the file is either what it was
    // or all of bytes, never part of them (a temporary file in the same folder, flushed to the disk,
    // renamed over the name). A file that is a link inside the drive is written through to its
    // target and the link stays; nothing outside the drive is reached. A new file gets the 8 + 3
    // name in capitals. Errors: 64 "Bad file name" for a device name, a name that is not 8 + 3, a
    // link that leads out of the drive or to nothing, or anything but a regular file; 70 "Disk
    // Write Protect" for a medium that is read-only (an image, an archive) or a folder that may not
    // be written; 61 "Disk full"; 71 "Disk not Ready" for a drive that is not there; 72 "Disk Media
    // Error" for any other failure.
    void write_file(std::string_view dos_file_name, std::span<const std::uint8_t> bytes, const Where& where);
    // Removes the file "[d:]NAME.EXT" (a link itself, not its target). Errors as write_file's, and
    // 53 "File not found".
    void remove_file(std::string_view dos_file_name, const Where& where);
    // Why files cannot be written on drive letter, in words for the user ("A: is a diskette image,
    // which is only read"); nothing when they can. Raises as the listing does for a drive that
    // cannot be read.
    [[nodiscard]] std::optional<std::string> why_read_only(char letter, const Where& where);

    // Finds a program file on the current drive, as the launch looks for it: "NAME" or "NAME.EXT"
    // (".EXE" when no extension is given; a drive prefix is ignored). A program of the package
    // installed for that name stands in when the drive has none. Anything else that cannot be
    // opened there is 53 "File not found".
    [[nodiscard]] ProgramFile find_program(std::string_view name, const Where& where);

    // A host program that stands in for the program file dos_name ("NAME.EXT") when the current
    // drive has none: the package's own program takes the program diskette's place.
    void install_program(std::string_view dos_name, std::filesystem::path host_file);
    // The host program installed for "NAME" or "NAME.EXT", if any.
    [[nodiscard]] std::optional<std::filesystem::path> installed_program(std::string_view name) const;

private:
    Drives& drives_;
    ErrorSink& errors_;
    std::map<std::string, std::filesystem::path, std::less<>> installed_;
};

}  // namespace flipreel
