#pragma once
// A drive that is an archive (ZIP, LZH, 7z, CAB, ISO 9660, RAR, tar and cpio, through libarchive).
// The view is the archive's top level: members whose names have no folder part and fit 8 + 3.
// A name with "../" or an absolute name is in a folder and so never on the drive; links inside
// the archive are never followed. Only the first entries of an archive are looked at, and a
// member is unpacked only as far as it is read, so a hostile archive costs what the view needs.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "console/drives/drive_medium.hpp"

namespace flipreel {

// Whether libarchive recognises the file at path as an archive of one of those formats, with at
// least one entry.
bool looks_like_archive(const std::filesystem::path& path);

class ArchiveMedium final : public DriveMedium {
public:
    // How many entries of an archive are looked at: more than any diskette's root directory holds.
    static constexpr std::size_t max_entries = 4096;
    // ZIP archives up to this size are read through their central directory (see archive_medium.cpp).
    static constexpr std::uint64_t central_directory_limit = std::uint64_t{8} << 20U;

    explicit ArchiveMedium(std::filesystem::path archive) : archive_(std::move(archive)) {}

    MediumView read_view() override;
    OpenedMember open(const MediumEntry& entry, std::size_t read_limit) override;
    [[nodiscard]] std::filesystem::path location(const MediumEntry& entry) const override {
        return archive_ / entry.member;
    }
    [[nodiscard]] std::optional<std::filesystem::path> runnable_file(const MediumEntry&) const override {
        return std::nullopt;
    }

private:
    std::filesystem::path archive_;
};

}  // namespace flipreel
