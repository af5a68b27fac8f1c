#pragma once
// Where a drive's medium comes from. The machine reads its drives through whatever media the
// program's build gives it: a native build gives host directories, FAT images (through mtools) and
// archives (through the archive module); another build (a browser page) gives media of its own. The
// machine itself knows only this interface, so it builds without any of them.

#include <filesystem>
#include <memory>

#include "console/drives/drive_medium.hpp"

namespace flipreel {

enum class MediumKind {
    directory,
    fat_image,  // a FAT12 or FAT16 diskette image
    archive,    // ZIP, LZH, ARJ, 7z, CAB, ISO 9660 and the other formats libarchive reads
    unknown,    // a file that is none of these
    missing,    // nothing there (or nothing that can be looked at)
};

class MediaSource {
public:
    virtual ~MediaSource() = default;
    // The medium at path, found from its content, and what kind it is; nullptr for the kinds
    // unknown and missing.
    virtual std::unique_ptr<DriveMedium> open(const std::filesystem::path& path, MediumKind& kind) const = 0;
};

}  // namespace flipreel
