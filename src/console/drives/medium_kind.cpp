/*
 * Works out what a drive's path holds from the file system and the first bytes of the file, and
 * makes the medium object to match. recognise_medium does the deciding, and open_medium and
 * unusable_drive both go through it, so the start-up check and the later opening class a path by
 * the same tests. The tests run from cheap to costly: a directory or a FAT image is settled before
 * the archive module is asked for. host_media offers open_medium to code that knows only
 * MediaSource.
 */
#include "console/drives/medium_kind.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>

#include "console/drives/archive_module.hpp"
#include "console/drives/directory_medium.hpp"
#include "console/drives/fat_image_medium.hpp"

namespace flipreel {

namespace {

// The first KiB of a regular file, and its size; nothing for anything else.
struct FileStart {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
};

std::optional<FileStart> start_of(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the program's own. The type is checked afterwards on the descriptor,
    // so type, size and bytes all belong to the same file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<FileStart> start;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        start = FileStart{std::vector<std::uint8_t>(1024), static_cast<std::uint64_t>(info.st_size)};
        const ssize_t got = ::pread(fd, start->bytes.data(), start->bytes.size(), 0);
        // A file of 300 bytes leaves 300 here. A failed read leaves none, yet start still holds a
        // value, so the caller goes on to the content tests with an empty span.
        start->bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    return start;
}

}  // namespace

MediumKind recognise_medium(const std::filesystem::path& path) {
    struct stat info {};
    // Every failure of stat counts as missing, a link to nothing and a folder that may not be
    // searched included.
    if (::stat(path.c_str(), &info) != 0) return MediumKind::missing;
    if (S_ISDIR(info.st_mode)) return MediumKind::directory;
    const std::optional<FileStart> start = start_of(path);
    // The path exists, but it is a device, pipe or socket, or a file that cannot be opened.
    if (!start) return MediumKind::unknown;
    // A boot sector is the stronger sign: try it before the archive formats.
    if (looks_like_fat_image(start->bytes, start->size)) return MediumKind::fat_image;
    // Only a file that may be an archive loads the archive module; without it, it is of no known kind.
    std::string no_module;
    const ArchiveModule* archives = ArchiveModule::load(no_module);
    if (archives != nullptr && archives->recognises(path)) return MediumKind::archive;
    return MediumKind::unknown;
}

std::optional<std::string> archives_unreadable() {
    std::string reason;
    if (ArchiveModule::load(reason) != nullptr) return std::nullopt;
    return reason;
}

std::unique_ptr<DriveMedium> open_medium(const std::filesystem::path& path, MediumKind& kind) {
    kind = recognise_medium(path);
    switch (kind) {
    case MediumKind::directory: return std::make_unique<DirectoryMedium>(path);
    case MediumKind::fat_image: return std::make_unique<FatImageMedium>(path);
    case MediumKind::archive: {
        std::string no_module;
        const ArchiveModule* archives = ArchiveModule::load(no_module);
        // The result can be nullptr here while kind says archive, so a caller has to test the
        // pointer and not kind alone.
        return archives != nullptr ? archives->open(path) : nullptr;
    }
    case MediumKind::unknown:
    case MediumKind::missing: break;
    }
    return nullptr;
}

namespace {

class HostMedia final : public MediaSource {
public:
    std::unique_ptr<DriveMedium> open(const std::filesystem::path& path, MediumKind& kind) const override {
        return open_medium(path, kind);
    }
};

}  // namespace

const MediaSource& host_media() {
    // Made at the first call and kept until the program ends, so the reference may be held.
    static const HostMedia media;
    return media;
}

// PATH_MAX counts the closing null: where it is 4096, a path of 4095 characters passes and one of
// 4096 is refused.
std::optional<std::string> unusable_drive(const std::filesystem::path& path) {
    // The system would refuse every name on it (ENAMETOOLONG): an empty drive, not a missing one.
    if (path.native().size() >= PATH_MAX) {
        return "a path of " + std::to_string(path.native().size()) + " characters is longer than the system takes (" +
               std::to_string(PATH_MAX) + ")";
    }
    switch (recognise_medium(path)) {
    case MediumKind::directory:
    case MediumKind::fat_image:
    case MediumKind::archive:
    case MediumKind::missing: return std::nullopt;
    case MediumKind::unknown: break;
    }
    // A file also comes out as unknown when the archive module did not load, so the module is
    // asked again here, this time for its reason.
    if (const auto reason = archives_unreadable())
        return path.string() + " is not a directory or a FAT diskette image, and archives cannot be read: " + *reason;
    return path.string() + " is not a directory, a FAT diskette image or an archive";
}

}  // namespace flipreel
