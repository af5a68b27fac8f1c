// The window's screenshot file: what it may replace, checked at the start and again when written,
// and a write that leaves whatever it may not replace as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "drive_fixture.hpp"
#include "host/window/screenshot_target.hpp"
#include "render/png_file.hpp"

namespace flipreel {
namespace {

using drive_testing::TempFolder;

std::string content_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScreenshotTarget, RefusesWhatIsNotARegularWritableFileOfItsOwn) {
    const TempFolder folder;
    folder.write("plain.png");
    folder.write("locked.png");
    ::chmod((folder / "locked.png").c_str(), 0444);
    folder.fifo("fifo.png");
    folder.symlink("plain.png", "link.png");
    folder.symlink("missing.png", "dangling.png");
    folder.folder("dir.png");
    folder.write("file");
    struct Case {
        std::filesystem::path path;
        const char* reason;  // nullptr: accepted
    };
    const Case cases[] = {
        {folder / "new.png", nullptr},
        {folder / "plain.png", nullptr},
        {folder / "locked.png", "it is read-only"},
        {folder / "fifo.png", "it is not a regular file"},
        {folder / "link.png", "it is a symbolic link"},
        {folder / "dangling.png", "it is a symbolic link"},
        {folder / "dir.png", "it is a folder"},
        {folder / "no-such-folder" / "shot.png", "No such file or directory"},
        {folder / "file" / "shot.png", "is not a folder"},
        {folder.path() / "", "no file name"},
    };
    for (const Case& c : cases) {
        const auto problem = screenshot_target_problem(c.path);
        if (c.reason == nullptr) {
            EXPECT_FALSE(problem) << c.path << ": " << *problem;
        } else {
            ASSERT_TRUE(problem) << c.path;
            EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
            EXPECT_NE(problem->find(c.path.string()), std::string::npos) << *problem;
        }
    }
}

TEST(ScreenshotTarget, AWrittenPictureNeverGoesThroughALinkAtItsTemporaryName) {
    const TempFolder folder;
    folder.write("victim", "keep");
    // The old way wrote NAME.partial first, following a link planted there.
    folder.symlink("victim", "shot.png.partial");
    const render::RgbFrame picture{2, 1, std::vector<std::uint8_t>(6, 0x55)};
    EXPECT_FALSE(render::write_png(folder / "shot.png", picture));
    EXPECT_EQ(content_of(folder / "victim"), "keep");
    const auto read = render::read_png(folder / "shot.png");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rgb, picture.rgb);
    // Only the picture was added beside what was there.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 3U);
}

}  // namespace
}  // namespace flipreel
