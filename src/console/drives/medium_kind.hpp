#pragma once
// What a drive's path holds, found from its content rather than its name.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "console/drives/drive_medium.hpp"

namespace flipreel {

enum class MediumKind {
    directory,
    fat_image,  // a FAT12 or FAT16 diskette image
    archive,    // ZIP, LZH, ARJ, 7z, CAB, ISO 9660 and the other formats libarchive reads
    unknown,    // a file that is none of these
    missing,    // nothing there (or nothing that can be looked at)
};

MediumKind recognise_medium(const std::filesystem::path& path);

// Why archives cannot be read (their module is missing or broken); nothing when they can.
std::optional<std::string> archives_unreadable();

// The medium at path, and what kind it is; nothing for the kinds unknown and missing.
std::unique_ptr<DriveMedium> open_medium(const std::filesystem::path& path, MediumKind& kind);

}  // namespace flipreel
