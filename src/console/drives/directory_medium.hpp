#pragma once
// A drive that is a host directory: its regular files (and links that stay inside it) whose names
// fit 8 + 3.

#include <filesystem>

#include "console/drives/beneath.hpp"
#include "console/drives/drive_medium.hpp"

namespace flipreel {

class DirectoryMedium final : public DriveMedium {
public:
    explicit DirectoryMedium(std::filesystem::path directory, BeneathCheck check = BeneathCheck::kernel_if_available)
        : directory_(std::move(directory)), check_(check) {}

    MediumView read_view() override;
    OpenedMember open(const MediumEntry& entry, std::size_t read_limit) override;
    [[nodiscard]] std::filesystem::path location(const MediumEntry& entry) const override {
        return directory_ / entry.member;
    }
    [[nodiscard]] std::optional<std::filesystem::path> runnable_file(const MediumEntry& entry) const override {
        return directory_ / entry.member;
    }

    // A file written in one step: a temporary file in the folder it goes to, flushed to the disk,
    // then renamed over the name, keeping the old file's permissions. A link inside the directory
    // is written through to its target, which stays where it is; a link that leads out, or to
    // nothing, and anything that is not a regular file are refused.
    [[nodiscard]] bool writable() const override { return true; }
    WriteStatus write(const std::string& member, std::span<const std::uint8_t> bytes) override;
    // The member's own name goes (a link, not its target).
    WriteStatus remove(const std::string& member) override;

private:
    std::filesystem::path directory_;
    BeneathCheck check_;
};

}  // namespace flipreel
