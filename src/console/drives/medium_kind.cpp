#include "console/drives/medium_kind.hpp"

#include <sys/stat.h>

#include "console/drives/directory_medium.hpp"

namespace flipreel {

MediumKind recognise_medium(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return MediumKind::missing;
    if (S_ISDIR(info.st_mode)) return MediumKind::directory;
    return MediumKind::unknown;
}

std::unique_ptr<DriveMedium> open_medium(const std::filesystem::path& path, MediumStatus& status) {
    switch (recognise_medium(path)) {
    case MediumKind::directory: return std::make_unique<DirectoryMedium>(path);
    case MediumKind::fat_image:
    case MediumKind::archive:
    case MediumKind::unknown:
    case MediumKind::missing: break;
    }
    status = MediumStatus::not_ready;
    return nullptr;
}

}  // namespace flipreel
