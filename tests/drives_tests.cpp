// Drives beyond the plain folder: links that must stay inside, device names, the view read once
// per pass, and the file service's errors.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/drives.hpp"
#include "console/drives/beneath.hpp"
#include "drive_fixture.hpp"
#include "program_fixture.hpp"
#include "screenset/memory_image.hpp"

namespace flipreel {
namespace {

using drive_testing::ConsoleOnDrive;
using drive_testing::TempFolder;
using program_testing::ProgramMachine;

// ---- Links

struct LinkCase {
    const char* link;
    std::string target;
    bool followed;
};

// A drive with REAL.S41 and SUB/INNER.S41, beside a folder OUTSIDE with SECRET.S41.
struct LinkLayout {
    TempFolder root;
    std::filesystem::path drive = root / "drive";
    LinkLayout() {
        std::filesystem::create_directories(drive / "SUB");
        std::filesystem::create_directories(root / "outside");
        for (const auto& file : {drive / "REAL.S41", drive / "SUB" / "INNER.S41", root / "outside" / "SECRET.S41"}) {
            std::ofstream(file) << "x";
        }
    }
    std::vector<LinkCase> cases() const {
        return {
            {"SAME.S41", "REAL.S41", true},
            {"DOTTED.S41", "./SUB/../REAL.S41", true},
            {"INNER.S41", "SUB/INNER.S41", true},
            {"CHAIN.S41", "SAME.S41", true},
            {"HOST.S41", "/etc/hostname", false},
            {"ABSIN.S41", (drive / "REAL.S41").string(), false},  // absolute, even into the drive
            {"UP.S41", "../outside/SECRET.S41", false},
            {"BACKIN.S41", "../drive/REAL.S41", false},  // climbs above the drive on the way
            {"DIRUP.S41", "SUB/../../outside/SECRET.S41", false},
            {"CHAINOUT.S41", "UP.S41", false},
            {"LOOP.S41", "LOOP.S41", false},
        };
    }
    void make_links() const {
        for (const LinkCase& c : cases()) std::filesystem::create_symlink(c.target, drive / c.link);
    }
};

TEST(Beneath, OpenBeneath_LinksFollowedOnlyInsideWithKernelAndWalk) {
    LinkLayout layout;
    layout.make_links();
    const int directory = ::open(layout.drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    for (const BeneathCheck check : {BeneathCheck::kernel_if_available, BeneathCheck::walk}) {
        for (const LinkCase& c : layout.cases()) {
            const int fd = open_beneath(directory, c.link, O_RDONLY | O_CLOEXEC, check);
            EXPECT_EQ(fd >= 0, c.followed)
                << c.link << " -> " << c.target << (check == BeneathCheck::walk ? " (walk)" : "");
            if (fd >= 0) {
                char byte = 0;
                EXPECT_EQ(::read(fd, &byte, 1), 1);
                EXPECT_EQ(byte, 'x');
                ::close(fd);
            }
            // As the listing looks at a link: O_PATH, then what the descriptor stands for.
            const int path_fd = open_beneath(directory, c.link, O_PATH | O_CLOEXEC, check);
            EXPECT_EQ(path_fd >= 0, c.followed) << c.link << " (O_PATH)";
            if (path_fd >= 0) {
                struct stat info {};
                EXPECT_TRUE(::fstat(path_fd, &info) == 0 && S_ISREG(info.st_mode)) << c.link;
                ::close(path_fd);
            }
        }
        // Plain names: a file, a file in a folder, the way out by "..", an absolute name.
        for (const auto& [name, inside] :
             std::vector<std::pair<std::string, bool>>{{"REAL.S41", true},
                                                       {"SUB/INNER.S41", true},
                                                       {"../outside/SECRET.S41", false},
                                                       {(layout.root / "outside" / "SECRET.S41").string(), false},
                                                       {"NONE.S41", false}}) {
            const int fd = open_beneath(directory, name, O_RDONLY | O_CLOEXEC, check);
            EXPECT_EQ(fd >= 0, inside) << name;
            if (fd >= 0) ::close(fd);
        }
    }
    ::close(directory);
}

// A folder of the drive swapped, again and again, for a link out of it while the walk opens a file
// in it: every open gives the drive's file or fails, never the one outside.
TEST(Beneath, OpenBeneath_TheWalkIsNotLedOutByAFolderSwappedForALink) {
    TempFolder root;
    const std::filesystem::path drive = root / "drive";
    std::filesystem::create_directories(drive / "SUB");
    std::filesystem::create_directories(root / "outside");
    std::ofstream(drive / "SUB" / "FILE.S41") << "in";
    std::ofstream(root / "outside" / "FILE.S41") << "out";
    std::filesystem::create_directories(drive / "HELD");
    // Read where it is swapped to, drive/SUB.
    std::filesystem::create_symlink("../outside", drive / "HELD" / "LINK");
    const int directory = ::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    std::atomic<bool> done{false};
    // Swaps SUB and the link (kept in HELD between turns) with one atomic exchange of names.
    std::thread swapper([&] {
        const std::string sub = (drive / "SUB").string();
        const std::string link = (drive / "HELD" / "LINK").string();
        while (!done.load()) ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    int outside_reads = 0;
    int inside_reads = 0;
    for (int attempt = 0; attempt < 3000; ++attempt) {
        const int fd = open_beneath(directory, "SUB/FILE.S41", O_RDONLY | O_CLOEXEC, BeneathCheck::walk);
        if (fd < 0) continue;
        std::array<char, 4> text{};
        const ssize_t got = ::read(fd, text.data(), text.size());
        ::close(fd);
        if (std::string(text.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0))) == "out")
            ++outside_reads;
        else
            ++inside_reads;
    }
    done.store(true);
    swapper.join();
    ::close(directory);
    EXPECT_EQ(outside_reads, 0);
    EXPECT_GT(inside_reads, 0);  // the race was run, not lost every time
}

TEST(Beneath, ListingAndLoading_LinksOutOfTheDriveAreNotOnIt) {
    LinkLayout layout;
    layout.make_links();
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    console.set_drive('A', layout.drive);

    std::vector<std::string> listed;
    for (const DosEntry& entry : console.drives_for_testing().entries('A', Where::current())) {
        listed.push_back(entry.name.listing_entry());
    }
    const std::vector<std::string> expected{"CHAIN   .S41", "DOTTED  .S41", "INNER   .S41", "REAL    .S41",
                                            "SAME    .S41"};
    EXPECT_EQ(listed, expected);
    for (const LinkCase& c : layout.cases()) {
        if (c.followed) continue;
        console.set_error_handler();
        std::optional<ErrorCode> code;
        try {
            load_memory_image(console, c.link, 0xB800, 0);
        } catch (const TrappedError& error) {
            code = error.code;
            console.resume_at();
        }
        console.clear_error_handler();
        EXPECT_EQ(code, ErrorCode::file_not_found) << c.link;
    }
}

// ---- Device names

TEST_F(ConsoleOnDrive, Entries_DeviceNamesAreLeftOut) {
    for (const std::string_view name : {"CON.S41", "nul.s41", "AUX", "prn.s42", "COM1.S41", "com4", "LPT1.S81",
                                        "lpt3.x", "CONS.S41", "COM5.S41", "LPT4", "NULL.S41"}) {
        drive_a.write(name);
    }
    std::vector<std::string> listed;
    for (const DosEntry& entry : console.drives_for_testing().entries('A', Where::current())) {
        listed.push_back(entry.name.listing_entry());
    }
    const std::vector<std::string> expected{"COM5    .S41", "CONS    .S41", "LPT4        ", "NULL    .S41"};
    EXPECT_EQ(listed, expected);
}

TEST(DeviceNames, Discovery_ASetNamedAfterADeviceIsNotFound) {
    for (const std::string name : {"con", "nul", "aux", "prn", "com1", "lpt3"}) {
        ProgramMachine m;
        m.set_parameters({45, 0, 28, 0, 0, 90, 1});
        std::string upper = name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        m.drive_a.write_screen(upper + ".S41", 40, 'S');
        m.host.type(name).key(keys::enter);
        EXPECT_FALSE(m.run()) << name;  // waits on the not-found message instead of ending with error 64
        EXPECT_EQ(m.visible_text(23, 2, 37), "    SCREEN SET NOT FOUND (press Esc) ") << name;
    }
}

// ---- Out of descriptors

// Every descriptor the process may have is in use (ulimit -n reached): a file, and the drive's view,
// cannot be read for that, which is "Too many files", not "File not found" or a damaged disk.
TEST_F(ConsoleOnDrive, Load_WithNoDescriptorLeftIsTooManyFiles) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own checks open descriptors (a pipe to test whether memory can be read), and
    // with none left they report the fixture itself as a bad object.
    GTEST_SKIP() << "needs a process whose runtime opens no descriptors of its own";
#endif
    drive_a.write("SHOW.S41", std::string(4007, 'x'));
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    std::vector<int> taken;
    const auto take_every_descriptor = [&] {
        const rlimit lowered{64, limits.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
             fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
            taken.push_back(fd);
    };
    const auto give_them_back = [&] {
        for (const int fd : taken) ::close(fd);
        taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &limits);
    };
    // The view read first, in a pass: the file's own open fails.
    console.begin_drive_pass();
    ASSERT_TRUE(console.drives_for_testing().resolve("SHOW.S41", Where::current()).has_value());
    take_every_descriptor();
    const auto in_pass = trapped_error([&] { load_memory_image(console, "SHOW.S41", 0xB800, 0); });
    give_them_back();
    console.end_drive_pass();
    EXPECT_EQ(in_pass, ErrorCode::too_many_files);
    // Outside a pass the view itself cannot be read.
    take_every_descriptor();
    const auto outside = trapped_error([&] { load_memory_image(console, "SHOW.S41", 0xB800, 0); });
    give_them_back();
    EXPECT_EQ(outside, ErrorCode::too_many_files);
    EXPECT_EQ(error_message(ErrorCode::too_many_files), "Too many files");
}

// ---- One read of the view per pass

TEST_F(ConsoleOnDrive, Pass_TheViewIsReadOnceAndAfreshOutsideAPass) {
    drive_a.write("SHOW.S41");
    const std::uint64_t before = console.drives().view_reads();
    console.begin_drive_pass();
    EXPECT_EQ(console.drives_for_testing().find("SHOW.S4?", Where::current()).size(), 1U);
    drive_a.write("SHOW.S42");
    EXPECT_EQ(console.drives_for_testing().find("SHOW.S8?", Where::current()).size(), 0U);
    EXPECT_TRUE(console.drives_for_testing().resolve("SHOW.S41", Where::current()).has_value());
    EXPECT_FALSE(console.drives_for_testing().resolve("SHOW.S42", Where::current()).has_value())
        << "read at the pass's start";
    EXPECT_EQ(console.drives().view_reads(), before + 1);
    console.end_drive_pass();

    EXPECT_TRUE(console.drives_for_testing().resolve("SHOW.S42", Where::current()).has_value());
    EXPECT_EQ(console.drives_for_testing().find("SHOW.S4?", Where::current()).size(), 2U);
    EXPECT_EQ(console.drives().view_reads(), before + 3);

    // A new pass reads the drive again.
    console.begin_drive_pass();
    drive_a.write("SHOW.S43");
    EXPECT_EQ(console.drives_for_testing().find("SHOW.S4?", Where::current()).size(), 3U);
    console.end_drive_pass();
}

TEST(Pass, DiscoveryAndLoading_ReadTheDriveOnce) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int width;
        std::string slots;
    };
    const Case cases[] = {
        {"three 40-column screens", {"ANIM.S41", "ANIM.S42", "ANIM.S43"}, 40, "123XXXXX"},
        {"two 80-column screens, after a first listing that finds nothing", {"ANIM.S81", "ANIM.S83"}, 80, "1X3XXXXX"},
    };
    for (const Case& c : cases) {
        ProgramMachine m;
        m.set_parameters({45, 0, 28, 0, 0, 90, 1});
        for (const std::string& file : c.files) m.drive_a.write_screen(file, c.width, 'S');
        const std::uint64_t before = m.console.drives().view_reads();
        m.host.type("anim").key(keys::enter).key(keys::enter);
        m.host.set_time_limit(m.clock.now() + std::chrono::seconds(1));
        m.run();
        EXPECT_EQ(std::string(m.program.state().screen_slots.begin(), m.program.state().screen_slots.end()), c.slots)
            << c.what;
        EXPECT_EQ(m.program.state().last_page, static_cast<int>(c.files.size()) - 1) << c.what;
        EXPECT_EQ(m.console.drives().view_reads(), before + 1) << c.what;
    }
}

}  // namespace
}  // namespace flipreel
