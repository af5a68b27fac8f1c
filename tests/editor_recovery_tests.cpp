// The editor's recovery file: unsaved work kept in the user's state folder and found again by the
// next start on the same set, written in one step, never on the drive.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drive_fixture.hpp"
#include "editor/model/edit_session.hpp"
#include "editor/model/recovery.hpp"
#include "editor/model/set_files.hpp"
#include "screenfile/screen_file.hpp"

namespace flipreel::editor {
namespace {

namespace fs = std::filesystem;
using drive_testing::TempFolder;

// A set as the editor holds it after some work: a screen read from a file (with its bytes), a screen
// whose file could not be read, and a new one.
ScreenSet worked_on_set(const SetIdentity& identity) {
    std::vector<std::uint8_t> image(2000, 0x2A);
    std::vector<std::uint8_t> file = make_screen_file(image, 0x1234, 0x40, std::vector<std::uint8_t>{1, 2, 3});
    ScreenSet set{identity, {}};
    set.screens.emplace_back(source_from_file("ANIM.S41", file, 40), 40);
    set.screens[0].set_cell({3, 4}, {'R', 0x9C});
    auto unreadable = std::make_shared<ScreenSource>();
    unreadable->file_name = "ANIM.S42";
    unreadable->cells.assign(1000, blank_cell);
    unreadable->load_error = "Disk Media Error";
    set.screens.emplace_back(unreadable, 40);
    set.screens.emplace_back(40);
    set.screens[2].set_cell({24, 39}, {0xDB, 0x0E});
    return set;
}

struct Recovery : ::testing::Test {
    TempFolder state;
    TempFolder drive;
    SetIdentity identity{'A', "ANIM", 40};
    RecoveryFolder folder{state / "movistrip", state.path(), {}};
};

TEST_F(Recovery, WrittenAndFoundAgain) {
    RecoveryFile recovery(folder, drive.path(), identity);
    EXPECT_EQ(recovery.find(), std::nullopt) << "nothing left by an earlier run";
    const ScreenSet set = worked_on_set(identity);
    ASSERT_TRUE(recovery.write(set)) << recovery.problem();
    EXPECT_EQ(recovery.path().parent_path(), state / "movistrip" / "editor-recovery");
    EXPECT_EQ(fs::status(recovery.path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(recovery.path().parent_path()), fs::directory_iterator()), 1)
        << "no temporary file left";
    EXPECT_TRUE(fs::is_empty(drive.path())) << "nothing written on the drive";

    // The next start on the same set: the same screens, and what their files held, so that a save
    // after taking them back keeps the files' headers and tails.
    const RecoveryFile next(folder, drive.path(), identity);
    const std::optional<ScreenSet> found = next.find();
    ASSERT_TRUE(found.has_value()) << next.problem();
    const ScreenSet recovered = found.value_or(ScreenSet{});
    EXPECT_EQ(recovered.identity, identity);
    ASSERT_EQ(recovered.screens.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(recovered.screens[i].image(), set.screens[i].image()) << i;
    EXPECT_EQ(screen_file_bytes(recovered.screens[0], 1), screen_file_bytes(set.screens[0], 1));
    EXPECT_EQ(recovered.screens[1].source()->load_error, "Disk Media Error");
    EXPECT_EQ(recovered.screens[2].source(), nullptr);

    // Another set, width or drive folder does not find it; a removed one is gone.
    TempFolder other_drive;
    EXPECT_EQ(RecoveryFile(folder, drive.path(), {'A', "OTHER", 40}).find(), std::nullopt);
    EXPECT_EQ(RecoveryFile(folder, drive.path(), {'A', "ANIM", 80}).find(), std::nullopt);
    EXPECT_EQ(RecoveryFile(folder, other_drive.path(), identity).find(), std::nullopt);
    recovery.remove();
    EXPECT_EQ(next.find(), std::nullopt);
    EXPECT_FALSE(fs::exists(recovery.path()));
}

TEST_F(Recovery, ADamagedFileIsLeftAlone) {
    RecoveryFile recovery(folder, drive.path(), identity);
    ASSERT_TRUE(recovery.write(worked_on_set(identity)));
    std::vector<char> bytes;
    {
        std::ifstream in(recovery.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const std::size_t cut : {bytes.size() / 2, bytes.size() - 1, std::size_t{3}}) {
        SCOPED_TRACE(cut);
        std::ofstream(recovery.path(), std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(cut));
        EXPECT_EQ(recovery.find(), std::nullopt);
        EXPECT_NE(recovery.problem().find("damaged"), std::string::npos) << recovery.problem();
        EXPECT_EQ(fs::file_size(recovery.path()), cut) << "left as it was";
    }
    std::vector<char> flipped = bytes;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
    std::ofstream(recovery.path(), std::ios::binary | std::ios::trunc)
        .write(flipped.data(), static_cast<std::streamsize>(flipped.size()));
    EXPECT_EQ(recovery.find(), std::nullopt);
}

TEST_F(Recovery, NoStateFolder_NoRecovery) {
    const RecoveryFolder none{{}, {}, "HOME is not set"};
    RecoveryFile recovery(none, drive.path(), identity);
    EXPECT_FALSE(recovery.enabled());
    EXPECT_FALSE(recovery.write(worked_on_set(identity)));
    EXPECT_EQ(recovery.find(), std::nullopt);
    EXPECT_EQ(recovery.problem(), "HOME is not set");

    // A state folder whose base is gone: a problem, never a crash, nothing written.
    RecoveryFile gone(RecoveryFolder{state / "gone" / "movistrip", state / "gone", {}}, drive.path(), identity);
    EXPECT_FALSE(gone.write(worked_on_set(identity)));
    EXPECT_FALSE(gone.problem().empty());
}

// The folder follows the parameter file's: MOVISTRIP_PARAMS's folder, else XDG_STATE_HOME's, else
// HOME's state folder; none without a usable HOME.
TEST(RecoveryFolderTest, BesideTheParameterFile) {
    struct Case {
        const char* params = nullptr;
        const char* xdg = nullptr;
        const char* home = nullptr;
        const char* folder = "";
    };
    const Case cases[] = {
        {"/srv/shared/params", "/x/state", "/tmp", "/srv/shared"},
        {nullptr, "/x/state", "/tmp", "/x/state/movistrip"},
        {nullptr, "relative", "/tmp", "/tmp/.local/state/movistrip"},
        {nullptr, nullptr, "/tmp", "/tmp/.local/state/movistrip"},
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "/no/such/home", ""},
    };
    const auto set = [](const char* variable, const char* value) {
        if (value != nullptr) {
            ::setenv(variable, value, 1);
        } else {
            ::unsetenv(variable);
        }
    };
    // The environment as it was, put back afterwards for whatever runs next in this process.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* variable : {"MOVISTRIP_PARAMS", "XDG_STATE_HOME", "HOME"}) {
        const char* value = std::getenv(variable);
        saved.emplace_back(variable, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    for (const Case& c : cases) {
        set("MOVISTRIP_PARAMS", c.params);
        set("XDG_STATE_HOME", c.xdg);
        set("HOME", c.home);
        const RecoveryFolder found = default_recovery_folder();
        EXPECT_EQ(found.folder, fs::path(c.folder));
        EXPECT_EQ(found.problem.empty(), *c.folder != 0) << found.problem;
    }
    for (const auto& [variable, value] : saved) set(variable, value ? value->c_str() : nullptr);
}

TEST(RecoveryPacerTest, WritesAtOnceThenAtMostOnceAnInterval) {
    using namespace std::chrono_literals;
    RecoveryPacer pacer(500ms);
    const auto start = RecoveryPacer::Clock::now();
    EXPECT_FALSE(pacer.due(start));
    EXPECT_EQ(pacer.deadline(), std::nullopt);
    pacer.changed(start);
    EXPECT_TRUE(pacer.due(start)) << "the first change is written at once";
    pacer.written(start);
    EXPECT_FALSE(pacer.pending());
    pacer.changed(start + 100ms);
    EXPECT_FALSE(pacer.due(start + 100ms));
    EXPECT_EQ(pacer.deadline(), start + 500ms);
    pacer.changed(start + 300ms);
    EXPECT_EQ(pacer.deadline(), start + 500ms) << "more changes do not push the write back";
    EXPECT_TRUE(pacer.due(start + 500ms));
}

}  // namespace
}  // namespace flipreel::editor
