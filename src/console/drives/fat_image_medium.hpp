#pragma once
// A drive that is a FAT12 or FAT16 diskette image, read here from a descriptor opened read-only
// (nothing is ever written to it): the root directory's entries, and a file by its own entry's chain
// of clusters in the first FAT. The view is the root directory's ordinary files (no hidden or system
// files, folders or the volume label, no long names), by their 8 + 3 names as DOS sees them.

#include <cstdint>
#include <filesystem>
#include <span>

#include "console/drives/drive_medium.hpp"

namespace flipreel {

// Whether the first bytes of a file (at least 1 KiB of it, or all of a shorter file) and its size
// look like a FAT12/FAT16 diskette image: a boot sector whose parameter block makes sense, or a
// DOS 1 diskette of 160, 180, 320 or 360 KB whose first FAT starts with its media byte.
bool looks_like_fat_image(std::span<const std::uint8_t> start, std::uint64_t file_size);

class FatImageMedium final : public DriveMedium {
public:
    explicit FatImageMedium(std::filesystem::path image) : image_(std::move(image)) {}

    MediumView read_view() override;
    OpenedMember open(const MediumEntry& entry, std::size_t read_limit) override;
    [[nodiscard]] std::filesystem::path location(const MediumEntry& entry) const override {
        return image_ / entry.member;
    }
    [[nodiscard]] std::optional<std::filesystem::path> runnable_file(const MediumEntry&) const override {
        return std::nullopt;
    }

private:
    std::filesystem::path image_;
};

}  // namespace flipreel
