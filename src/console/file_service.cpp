/*
 * Opens, writes, removes and finds files by their DOS names, and turns each status a medium
 * reports into a run-time error. Drives finds the entry for a name, and the medium of that drive
 * then does the work on it. Errors go through ErrorSink::raise, which never returns, so the code
 * after each check relies on the condition it tested. Reading continues in DosFile, which reports
 * its failures to the same sink.
 */
#include "console/file_service.hpp"

#include <string>

namespace flipreel {

namespace {

// Callers ask only after finding a status other than ok; ok is listed so that the switch names
// every case, and would come out as a media error.
ErrorCode error_of(OpenStatus status) {
    switch (status) {
    case OpenStatus::not_found: return ErrorCode::file_not_found;
    case OpenStatus::not_a_file: return ErrorCode::bad_file_name;
    case OpenStatus::not_ready: return ErrorCode::disk_not_ready;
    case OpenStatus::too_many_files: return ErrorCode::too_many_files;
    case OpenStatus::ok:
    case OpenStatus::media_error: break;
    }
    return ErrorCode::disk_media_error;
}

ErrorCode error_of(WriteStatus status) {
    switch (status) {
    case WriteStatus::read_only: return ErrorCode::disk_write_protect;
    case WriteStatus::not_a_file: return ErrorCode::bad_file_name;
    case WriteStatus::not_ready: return ErrorCode::disk_not_ready;
    case WriteStatus::disk_full: return ErrorCode::disk_full;
    case WriteStatus::ok:
    case WriteStatus::media_error: break;
    }
    return ErrorCode::disk_media_error;
}

// "NAME.EXT" (or "NAME") from the fixed fields.
std::string host_name_of(const DosName& name) {
    const auto trimmed = [](const auto& field) {
        std::string text(field.begin(), field.end());
        // For a field of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole text is erased. An empty extension then adds no dot: "FLIP    " with "BAS" gives
        // "FLIP.BAS", with blanks just "FLIP".
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    std::string host = trimmed(name.name);
    if (const std::string extension = trimmed(name.extension); !extension.empty()) host += "." + extension;
    return host;
}

}  // namespace

std::size_t DosFile::read(std::span<std::uint8_t> buffer, const Where& where) {
    if (failure_pending_) errors_->raise(ErrorCode::disk_media_error, where);
    const MemberReader::Result result = reader_->read(buffer);
    if (result.failed) {
        if (result.count == 0) errors_->raise(ErrorCode::disk_media_error, where);
        // The bytes read before the failure are handed over first. If the medium fails after 200
        // bytes of a 512 byte buffer, this call returns 200 and the next one raises. The flag is
        // never cleared, so every later read raises too.
        failure_pending_ = true;
    }
    return result.count;
}

DosFile FileService::open_for_reading(std::string_view dos_file_name, std::size_t read_limit, const Where& where) {
    // DOS opens a device by such a name, never a disk file.
    if (is_device_name(dos_file_name)) errors_.raise(ErrorCode::bad_file_name, where);
    const std::optional<Drives::Found> found = drives_.look_up(dos_file_name, where);
    if (!found) errors_.raise(ErrorCode::file_not_found, where);
    if (!found->entry.regular) errors_.raise(ErrorCode::bad_file_name, where);
    OpenedMember opened = found->medium.open(found->entry, read_limit);
    if (opened.status != OpenStatus::ok) errors_.raise(error_of(opened.status), where);
    // The DosFile takes over the reader but only points to the error sink, so the sink must
    // outlive it.
    return DosFile(std::move(opened.reader), errors_);
}

void FileService::write_file(std::string_view dos_file_name, std::span<const std::uint8_t> bytes, const Where& where) {
    if (is_device_name(dos_file_name)) errors_.raise(ErrorCode::bad_file_name, where);
    std::string_view rest = dos_file_name;
    const char letter = take_drive_prefix(rest);
    if (!dos_name_in_code_page(rest)) errors_.raise(ErrorCode::bad_file_name, where);
    // The name's entry first: reading the drive's view again (outside a pass) makes its medium anew,
    // so the medium is taken after it.
    std::optional<MediumEntry> existing;
    // The entry is copied, because found ends with this statement and the medium it refers to may
    // be replaced.
    if (const std::optional<Drives::Found> found = drives_.look_up(dos_file_name, where)) existing = found->entry;
    const std::optional<Drives::Medium> drive = drives_.medium_of(letter, where);
    if (!drive) errors_.raise(ErrorCode::disk_not_ready, where);
    // The order of these checks decides which error wins: on a read-only medium a name that
    // belongs to a folder gives "Disk Write Protect", not "Bad file name".
    if (!drive->medium.writable()) errors_.raise(ErrorCode::disk_write_protect, where);
    if (existing && !existing->regular) errors_.raise(ErrorCode::bad_file_name, where);
    // An existing file keeps the name it has on the host, small letters and all. A new one needs a
    // host name, which holds only the ASCII characters of a name (a folder's names are the host's text).
    const std::optional<DosName> wanted = existing ? std::nullopt : dos_name_for(rest);
    if (!existing && !wanted) errors_.raise(ErrorCode::bad_file_name, where);
    const std::string member = existing ? existing->member : host_name_of(*wanted);
    const WriteStatus status = drive->medium.write(member, bytes);
    // Done before the status is looked at, since raise does not return: after a failed write too,
    // the next look-up must not be answered from a view read before it.
    drives_.forget_view(letter);
    if (status != WriteStatus::ok) errors_.raise(error_of(status), where);
}

void FileService::remove_file(std::string_view dos_file_name, const Where& where) {
    if (is_device_name(dos_file_name)) errors_.raise(ErrorCode::bad_file_name, where);
    std::string_view rest = dos_file_name;
    const char letter = take_drive_prefix(rest);
    std::optional<MediumEntry> existing;
    // The look-up comes before medium_of for the same reason as in write_file: it may make the
    // medium anew.
    if (const std::optional<Drives::Found> found = drives_.look_up(dos_file_name, where)) existing = found->entry;
    const std::optional<Drives::Medium> drive = drives_.medium_of(letter, where);
    if (!drive) errors_.raise(ErrorCode::disk_not_ready, where);
    if (!drive->medium.writable()) errors_.raise(ErrorCode::disk_write_protect, where);
    // Tested after the write protection, so removing a file that is not there from an image gives
    // "Disk Write Protect" and not "File not found".
    if (!existing) errors_.raise(ErrorCode::file_not_found, where);
    if (!existing->regular) errors_.raise(ErrorCode::bad_file_name, where);
    const WriteStatus status = drive->medium.remove(existing->member);
    // As in write_file, the view is dropped whether or not the removal worked, and before raise
    // can leave the function.
    drives_.forget_view(letter);
    if (status != WriteStatus::ok) errors_.raise(error_of(status), where);
}

std::optional<std::string> FileService::why_read_only(char letter, const Where& where) {
    // No letter means drive A. Clearing bit 0x20 makes a small letter a capital: 'b' (0x62)
    // becomes 'B' (0x42). This holds for letters only.
    const char drive_letter = letter == '\0' ? 'A' : static_cast<char>(letter & ~0x20);
    const std::string drive_name = std::string(1, drive_letter) + ":";
    const std::optional<Drives::Medium> drive = drives_.medium_of(drive_letter, where);
    if (!drive) return "there is no drive " + drive_name;
    if (drive->medium.writable()) return std::nullopt;
    switch (drive->kind) {
    case MediumKind::fat_image: return drive_name + " is a diskette image, which is only read";
    case MediumKind::archive: return drive_name + " is an archive, which is only read";
    case MediumKind::directory:
    case MediumKind::unknown:
    case MediumKind::missing: break;
    }
    // A directory that is not writable ends up here, with no more exact reason to give.
    return drive_name + " is only read";
}

namespace {

// "NAME" or "[d:]NAME.EXT" as the program file's name on the current drive.
std::string program_file_name(std::string_view name) {
    // The extension is added first, then the drive prefix is cut off and the ASCII letters are
    // made capitals: "b:flip" becomes "b:flip.EXE", "flip.EXE" and at last "FLIP.EXE". Any dot
    // counts as an extension, so "FLIP." stays as it is. A name already in this form comes out
    // unchanged, which lets find_program pass its result on to installed_program.
    std::string file_name(name);
    if (file_name.find('.') == std::string::npos) file_name += ".EXE";
    const auto colon = file_name.find(':');
    if (colon != std::string::npos) file_name.erase(0, colon + 1);
    for (char& ch : file_name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return file_name;
}

}  // namespace

void FileService::install_program(std::string_view dos_name, std::filesystem::path host_file) {
    // Stored under the same form that the search uses, so "flip" and "A:FLIP.EXE" mean one entry.
    // Installing a name again replaces its earlier host file.
    installed_[program_file_name(dos_name)] = std::move(host_file);
}

std::optional<std::filesystem::path> FileService::installed_program(std::string_view name) const {
    const auto it = installed_.find(program_file_name(name));
    if (it == installed_.end()) return std::nullopt;
    return it->second;
}

ProgramFile FileService::find_program(std::string_view name, const Where& where) {
    // Only the current directory of the current drive.
    const std::string file_name = program_file_name(name);
    const std::optional<Drives::Found> found = drives_.look_up(file_name, where);
    // A regular file on the drive wins over an installed program. A folder of that name counts as
    // no file, so the installed program can still stand in for it.
    if (!found || !found->entry.regular) {
        if (const auto installed = installed_program(file_name)) return ProgramFile{*installed, true};
        errors_.raise(ErrorCode::file_not_found, where);
    }
    // Opened only to learn whether it can be, with a limit of 0 because no content is wanted here;
    // the reader goes when the function returns. Whatever the failure, it is reported as "File not
    // found" and not through error_of.
    const OpenedMember opened = found->medium.open(found->entry, 0);
    if (opened.status != OpenStatus::ok) errors_.raise(ErrorCode::file_not_found, where);
    return ProgramFile{found->medium.runnable_file(found->entry)};
}

}  // namespace flipreel
