#pragma once
// The media of a native build: what a drive's path holds, found from its content rather than its
// name (a host directory, a FAT image read through mtools, an archive read through the archive module).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "console/drives/media_source.hpp"

namespace flipreel {

MediumKind recognise_medium(const std::filesystem::path& path);

// Why archives cannot be read (their module is missing or broken); nothing when they can.
std::optional<std::string> archives_unreadable();

// The medium at path, and what kind it is; nothing for the kinds unknown and missing.
std::unique_ptr<DriveMedium> open_medium(const std::filesystem::path& path, MediumKind& kind);

// These media as the machine takes them (Console's constructor).
const MediaSource& host_media();

// For the start-up: nothing when path can serve as a drive (a directory, an image, an archive,
// or nothing at all yet, which is a drive that is not ready), else why not.
std::optional<std::string> unusable_drive(const std::filesystem::path& path);

}  // namespace flipreel
