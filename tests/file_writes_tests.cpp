// The file service's write path: a file written in one step on a directory drive, links inside the
// drive written through, nothing outside it reached, and media that are only read.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/drives.hpp"
#include "console/drives/medium_kind.hpp"
#include "console/file_service.hpp"
#include "drive_fixture.hpp"

namespace flipreel {
namespace {

namespace fs = std::filesystem;
using drive_testing::TempFolder;

// Carries the code out of a raise as a C++ exception; the fixture's write() and the remove helper
// below catch it and turn it back into a value.
struct Raised {
    ErrorCode code;
};

// raise() must not return, so throwing is how control gets from inside the file service back to
// the test.
class ThrowingSink final : public ErrorSink {
public:
    [[noreturn]] void raise(ErrorCode code, const Where& /*where*/) override { throw Raised{code}; }
};

// Opening follows symbolic links, so a link's path gives the bytes of its target. A file that
// can't be opened gives an empty vector, which equals neither sample below.
std::vector<std::uint8_t> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::uint8_t> old_bytes{1, 2, 3};
// Differs from old_bytes in length and content, and has zero bytes in the middle, so a write that
// stopped at a zero would show.
const std::vector<std::uint8_t> new_bytes{0xFD, 0x00, 0xB8, 0x00, 0x00, 0x02, 0x00, 'h', 0x1F};

// Member order matters: drives is built on sink, files on both, and the drive path on outer, and
// members are initialised in the order they are declared.
struct FileWrites : ::testing::Test {
    ThrowingSink sink;
    Drives drives{sink, host_media()};
    FileService files{drives, sink};
    TempFolder outer;  // the drive is a folder inside it, so that links can lead out to a real file
    fs::path drive = outer / "drive";

    FileWrites() {
        fs::create_directory(drive);
        // Only A: gets a folder. The tests use B: as the drive that is not there.
        drives.set_drive('A', drive);
        outer.write("OUTSIDE.S41", old_bytes);
    }

    // Gives nullopt when the write returns normally, otherwise the code that was raised.
    std::optional<ErrorCode> write(const std::string& name, const std::vector<std::uint8_t>& bytes = new_bytes) {
        try {
            files.write_file(name, bytes, Where::current());
        } catch (const Raised& raised) {
            return raised.code;
        }
        return std::nullopt;
    }

    // The names in the drive's folder, temporary files included.
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(drive)) found.push_back(entry.path().filename().string());
        // Directory iteration has no set order. Sorting is by character value, so capitals come
        // before small letters: NEW.S41 before show.s42.
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(FileWrites, Write_NewAndReplacedFiles) {
    EXPECT_EQ(write("a:new.s41"), std::nullopt);
    EXPECT_EQ(bytes_of(drive / "NEW.S41"), new_bytes) << "a new file has its 8 + 3 name in capitals";

    std::ofstream(drive / "show.s42") << "old";
    // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
    // replacement that lost the old permissions shows.
    fs::permissions(drive / "show.s42", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(write("SHOW.S42"), std::nullopt);
    EXPECT_EQ(bytes_of(drive / "show.s42"), new_bytes) << "the file keeps its host name";
    EXPECT_EQ(fs::status(drive / "show.s42").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names(), (std::vector<std::string>{"NEW.S41", "show.s42"})) << "no temporary file left";

    // A file written is what the next read of the drive finds, also within a pass.
    drives.begin_pass();
    // The folder is listed before LATE.S43 exists, so a look-up answered from that earlier listing
    // would miss the file.
    static_cast<void>(drives.entries('A', Where::current()));
    EXPECT_EQ(write("LATE.S43"), std::nullopt);
    EXPECT_TRUE(drives.look_up("LATE.S43", Where::current()).has_value());
    drives.end_pass();
}

TEST_F(FileWrites, Write_ALinkInsideTheDriveIsWrittenThroughAndKept) {
    fs::create_directory(drive / "frames");
    std::ofstream(drive / "frames" / "one.s41") << "old";
    // A relative target is resolved from the folder that holds the link, here the drive, not from
    // the working directory.
    fs::create_symlink("frames/one.s41", drive / "LINK.S41");
    std::ofstream(drive / "REAL.S42") << "old";
    fs::create_symlink("REAL.S42", drive / "LINK.S42");

    for (const char* link : {"LINK.S41", "LINK.S42"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(write(link), std::nullopt);
        // The byte comparison alone would also pass if a plain file had taken the link's place.
        EXPECT_TRUE(fs::is_symlink(drive / link)) << "the link was replaced by a file";
        EXPECT_EQ(bytes_of(drive / link), new_bytes);
    }
    EXPECT_EQ(bytes_of(drive / "frames" / "one.s41"), new_bytes);
    EXPECT_EQ(bytes_of(drive / "REAL.S42"), new_bytes);
    EXPECT_EQ(fs::directory_iterator(drive / "frames")->path().filename(), "one.s41") << "no temporary file left";
}

TEST_F(FileWrites, Write_RefusedNamesAndFiles) {
    fs::create_symlink("../OUTSIDE.S41", drive / "UP.S41");
    fs::create_symlink((outer / "OUTSIDE.S41").string(), drive / "ABS.S41");
    // The target lies inside the drive but does not exist; a write that followed the link would
    // create GONE.S41, which is checked below.
    fs::create_symlink("GONE.S41", drive / "DANGLE.S41");
    fs::create_directory(drive / "FOLDER.S41");
    // A blocking open of a pipe for writing waits until there is a reader, so a write that got
    // that far could hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((drive / "PIPE.S41").c_str(), 0600), 0);
    struct Case {
        const char* name;
        ErrorCode error;
    };
    // The refusals cover links that leave the drive or lead nowhere, things that are not regular
    // files, DOS device names with or without an extension, a path with a folder, and a
    // nine-letter name where eight fit. B: differs, because the drive itself is missing.
    const Case cases[] = {
        {"UP.S41", ErrorCode::bad_file_name},        {"ABS.S41", ErrorCode::bad_file_name},
        {"DANGLE.S41", ErrorCode::bad_file_name},    {"FOLDER.S41", ErrorCode::bad_file_name},
        {"PIPE.S41", ErrorCode::bad_file_name},      {"CON.S41", ErrorCode::bad_file_name},
        {"A:NUL", ErrorCode::bad_file_name},         {"../OUTSIDE.S41", ErrorCode::bad_file_name},
        {"LONGNAMEX.S41", ErrorCode::bad_file_name}, {"B:DEMO.S41", ErrorCode::disk_not_ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.name), c.error);
    }
    EXPECT_EQ(bytes_of(outer / "OUTSIDE.S41"), old_bytes) << "a file outside the drive was written";
    for (const char* link : {"UP.S41", "ABS.S41", "DANGLE.S41"}) EXPECT_TRUE(fs::is_symlink(drive / link)) << link;
    EXPECT_FALSE(fs::exists(drive / "GONE.S41"));
    EXPECT_EQ(names(), (std::vector<std::string>{"ABS.S41", "DANGLE.S41", "FOLDER.S41", "PIPE.S41", "UP.S41"}));
}

// A write that fails half way (here the file size limit, as a full disk would) leaves the old file
// as it was and no temporary file behind.
TEST_F(FileWrites, Write_AFailedWriteLeavesNoHalfFile) {
    // 65536 bytes against a limit of 4096, so the write can start but not finish.
    const std::vector<std::uint8_t> big(std::size_t{64} * 1024, 0x41);
    std::ofstream(drive / "KEEP.S41") << "old";
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // The copy keeps the hard limit; only the soft one is lowered, so it can be raised again
    // without privileges.
    rlimit small = before;
    small.rlim_cur = 4096;
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error instead, so this has to come before the limit is lowered.
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both results are only stored here and checked once the limit and the signal action are
    // restored, since both apply to the whole test process.
    const std::optional<ErrorCode> replaced = write("KEEP.S41", big);
    const std::optional<ErrorCode> created = write("NEW.S41", big);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(replaced, ErrorCode::disk_full);
    EXPECT_EQ(created, ErrorCode::disk_full);
    EXPECT_EQ(bytes_of(drive / "KEEP.S41"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(names(), std::vector<std::string>{"KEEP.S41"});
}

TEST_F(FileWrites, Remove_TheNameGoesNeverATarget) {
    std::ofstream(drive / "REAL.S41") << "old";
    fs::create_symlink("REAL.S41", drive / "LINK.S42");
    std::ofstream(drive / "GONE.S43") << "old";
    const auto remove = [&](const std::string& name) -> std::optional<ErrorCode> {
        try {
            files.remove_file(name, Where::current());
        } catch (const Raised& raised) {
            return raised.code;
        }
        return std::nullopt;
    };
    // Link and target have different names, so the final listing shows which went: REAL.S41 must
    // remain.
    EXPECT_EQ(remove("LINK.S42"), std::nullopt);
    EXPECT_EQ(remove("a:gone.s43"), std::nullopt);
    EXPECT_EQ(remove("NONE.S44"), ErrorCode::file_not_found);
    EXPECT_EQ(remove("CON"), ErrorCode::bad_file_name);
    EXPECT_EQ(names(), std::vector<std::string>{"REAL.S41"});
}

TEST_F(FileWrites, WhyReadOnly_ADirectoryIsWritten) {
    EXPECT_EQ(files.why_read_only('A', Where::current()), std::nullopt);
    // A missing drive is answered with a text, not an error; a raise would leave the test as an
    // uncaught Raised and fail it.
    EXPECT_EQ(files.why_read_only('B', Where::current()), "there is no drive B:");
}

}  // namespace
}  // namespace flipreel
