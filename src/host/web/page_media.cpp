/*
 * Opens a drive on a directory and refuses other paths, through one shared source without state.
 */
#include "host/web/page_media.hpp"

#include <system_error>

#include "console/drives/directory_medium.hpp"

namespace flipreel {

namespace {

class PageMedia final : public MediaSource {
public:
    std::unique_ptr<DriveMedium> open(const std::filesystem::path& path, MediumKind& kind) const override {
        // With an error_code the checks do not throw: a path that cannot be examined ends up as
        // missing, while an existing non-directory is unknown.
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            kind = MediumKind::directory;
            return std::make_unique<DirectoryMedium>(path, BeneathCheck::walk);
        }
        kind = std::filesystem::exists(path, error) ? MediumKind::unknown : MediumKind::missing;
        return nullptr;
    }
};

}  // namespace

const MediaSource& page_media() {
    static const PageMedia media;
    return media;
}

}  // namespace flipreel
