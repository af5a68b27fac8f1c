#pragma once
// A drive that is an archive (ZIP, LZH, 7z, CAB, ISO 9660, RAR, tar and cpio, through libarchive).
// The view is the archive's top level: members whose names have no folder part and fit 8 + 3.
// A name with "../" or an absolute name is in a folder and so never on the drive; links inside
// the archive are never followed. Only the first entries of an archive are looked at, a member is
// unpacked only as far as it is read, and every walk through the archive has a budget, so a hostile
// archive costs what the view needs, and at most the budget.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "console/drives/drive_medium.hpp"

namespace flipreel {

// Whether libarchive recognises the file at path as an archive of one of those formats, with at
// least one entry.
bool looks_like_archive(const std::filesystem::path& path);

class ArchiveReader;

class ArchiveMedium final : public DriveMedium {
public:
    // How many entries of an archive are looked at: more than any diskette's root directory holds.
    static constexpr std::size_t max_entries = 4096;
    // ZIP archives up to this size are read through their central directory (see archive_medium.cpp).
    static constexpr std::uint64_t central_directory_limit = std::uint64_t{8} << 20U;

    // What one walk through an archive may cost: the bytes unpacked (members read, and members
    // passed over where that means unpacking them) and the time. Past either the drive has a media
    // error, so a bomb costs at most this and the program answers again within the time.
    static constexpr std::uint64_t walk_byte_limit = std::uint64_t{64} << 20U;
    static constexpr std::chrono::seconds walk_time_limit{3};

    explicit ArchiveMedium(std::filesystem::path archive);
    ~ArchiveMedium() override;
    ArchiveMedium(const ArchiveMedium&) = delete;
    ArchiveMedium& operator=(const ArchiveMedium&) = delete;

    MediumView read_view() override;
    OpenedMember open(const MediumEntry& entry, std::size_t read_limit) override;
    [[nodiscard]] std::filesystem::path location(const MediumEntry& entry) const override {
        return archive_ / entry.member;
    }
    [[nodiscard]] std::optional<std::filesystem::path> runnable_file(const MediumEntry&) const override {
        return std::nullopt;
    }

    // How many walks through the archive this medium has begun (for tests and benchmarks).
    [[nodiscard]] std::size_t walks() const { return walks_; }

private:
    std::unique_ptr<ArchiveReader> begin_walk();

    std::filesystem::path archive_;
    std::size_t walks_ = 0;
    // The walk the last open went on, kept for the next (the medium lives for one view of the drive).
    std::unique_ptr<ArchiveReader> walk_;
};

}  // namespace flipreel
