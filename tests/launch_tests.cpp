// The editor launch from the front-end's side: the command line handed on keeps its meaning from the
// editor's working directory, and the launch enters the folder that holds the editor.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "drive_fixture.hpp"
#include "frame/options.hpp"
#include "host/shell/launch.hpp"
#include "host/shell/launch_arguments.hpp"

namespace flipreel {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

Arguments handed_on(const Arguments& after_name, const fs::path& working_folder) {
    std::string error;
    const auto options = parse_options(after_name, error);
    EXPECT_TRUE(options) << error;
    Arguments whole{"flipreel"};
    whole.insert(whole.end(), after_name.begin(), after_name.end());
    return options ? arguments_for_launch(whole, *options, working_folder) : Arguments{};
}

TEST(LaunchArguments, RelativeFilesAndFoldersBecomeAbsolute) {
    struct Case {
        Arguments given;
        Arguments expected;  // after the program name
    };
    const Case cases[] = {
        {{"--drive-a", "drive"}, {"--drive-a", "/w/drive"}},
        {{"--drive-a=drive", "--drive-b=../b"}, {"--drive-a=/w/drive", "--drive-b=/w/../b"}},
        {{"-a", "drive", "-bB"}, {"-a", "/w/drive", "-b/w/B"}},
        {{"-ha", "drive"}, {"-ha", "/w/drive"}},  // a value after a cluster of short options
        {{"--record-sound", "out.wav"}, {"--record-sound", "/w/out.wav"}},
        {{"--rec=out.wav"}, {"--rec=/w/out.wav"}},      // an abbreviated option
        {{"--drive-a", "-b"}, {"--drive-a", "/w/-b"}},  // a value that looks like an option
        {{"--drive-a", "/abs/drive", "--record-sound=/abs/out.wav"},
         {"--drive-a", "/abs/drive", "--record-sound=/abs/out.wav"}},
        {{"--no-sound", "--wide40=off", "--set-param", "6=1"}, {"--no-sound", "--wide40=off", "--set-param", "6=1"}},
        {{"--demo"}, {"--demo"}},
        {{"--no-sound", "sets/ANIM.S41"}, {"--no-sound", "/w/sets/ANIM.S41"}},  // PATH
    };
    for (const Case& c : cases) {
        Arguments expected{"flipreel"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(handed_on(c.given, "/w"), expected) << c.given.front();
    }
    // With no working directory left, nothing can be made absolute: the arguments stay as given.
    EXPECT_EQ(handed_on({"--drive-a", "drive"}, ""), (Arguments{"flipreel", "--drive-a", "drive"}));
}

TEST(LaunchFolder, EntersTheFolderThatHoldsTheProgram) {
    const drive_testing::TempFolder dir;
    dir.folder("drive");
    dir.write("drive/KINEDIT.EXE");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());

    std::string program = "drive/KINEDIT.EXE";
    ASSERT_TRUE(enter_program_folder(program));
    EXPECT_EQ(fs::current_path(), fs::canonical(dir / "drive"));
    EXPECT_EQ(program, (dir / "drive/KINEDIT.EXE").string());
    EXPECT_TRUE(fs::exists(program));

    // A folder that is gone: false, and the working directory and the name stay.
    std::string missing = (dir / "gone" / "KINEDIT.EXE").string();
    const std::string given = missing;
    EXPECT_FALSE(enter_program_folder(missing));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(missing, given);
    EXPECT_EQ(fs::current_path(), fs::canonical(dir / "drive"));
    fs::current_path(before);
}

}  // namespace
}  // namespace flipreel
