#include "console/file_service.hpp"

#include <string>

namespace flipreel {

namespace {

ErrorCode error_of(OpenStatus status) {
    switch (status) {
    case OpenStatus::not_found: return ErrorCode::file_not_found;
    case OpenStatus::not_a_file: return ErrorCode::bad_file_name;
    case OpenStatus::not_ready: return ErrorCode::disk_not_ready;
    case OpenStatus::ok:
    case OpenStatus::media_error: break;
    }
    return ErrorCode::disk_media_error;
}

}  // namespace

std::size_t DosFile::read(std::span<std::uint8_t> buffer, const Where& where) {
    if (failure_pending_) errors_->raise(ErrorCode::disk_media_error, where);
    const MemberReader::Result result = reader_->read(buffer);
    if (result.failed) {
        if (result.count == 0) errors_->raise(ErrorCode::disk_media_error, where);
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
    return DosFile(std::move(opened.reader), errors_);
}

namespace {

// "NAME" or "[d:]NAME.EXT" as the program file's name on the current drive.
std::string program_file_name(std::string_view name) {
    std::string file_name(name);
    if (file_name.find('.') == std::string::npos) file_name += ".EXE";
    const auto colon = file_name.find(':');
    if (colon != std::string::npos) file_name.erase(0, colon + 1);
    for (char& ch : file_name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return file_name;
}

}  // namespace

void FileService::install_program(std::string_view dos_name, std::filesystem::path host_file) {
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
    if (!found || !found->entry.regular) {
        if (const auto installed = installed_program(file_name)) return ProgramFile{*installed, true};
        errors_.raise(ErrorCode::file_not_found, where);
    }
    const OpenedMember opened = found->medium.open(found->entry, 0);
    if (opened.status != OpenStatus::ok) errors_.raise(ErrorCode::file_not_found, where);
    return ProgramFile{found->medium.runnable_file(found->entry)};
}

}  // namespace flipreel
