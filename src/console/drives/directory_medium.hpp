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

private:
    std::filesystem::path directory_;
    BeneathCheck check_;
};

}  // namespace flipreel
