// The parameter file: where it lives, what is read from it, and that a write touches its one byte of
// the file and nothing else, whatever stands at the file's path and whoever writes at the same time.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drive_fixture.hpp"
#include "host/shell/parameter_file.hpp"

namespace flipreel {
namespace {

namespace fs = std::filesystem;
using drive_testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// Each test puts something at a path in a temporary folder, lets a ParameterFile load it or write
// one byte to it, and then reads the path back with plain streams, so a result does not rest on
// the class's own reading. Most tests are tables whose lambdas build the starting state, and their
// loops clear the path first because the cases of one test share a folder. Expected bytes that a
// file does not supply come from the fresh area. Tests that depend on environment variables set
// them through a guard object, since the environment belongs to the whole process.
const ParameterBytes fresh = ParameterFile::fresh_area();

// A file that cannot be opened gives an empty vector, just as an empty file does, so tests that
// care about the difference also ask the file system whether the path exists.
Bytes contents_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the caller goes on. Opening through a link rewrites the link's target and leaves the link
// in place.
void store(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Turns the fixed-size area into a vector, so that it can be compared with file contents of
// whatever length.
Bytes as_bytes(const ParameterBytes& area) { return {area.begin(), area.end()}; }

// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
public:
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            // A variable that did not exist before is removed again, not set to an empty string,
            // which would be a different state for later tests.
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // A null value unsets the variable for the rest of the test.
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied into a string before the variable changes, because the pointer
        // from getenv may no longer be valid after setenv or unsetenv.
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            ::setenv(name.c_str(), value, 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

private:
    // Names with the values they had before; nullopt stands for a variable that was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// GoogleTest builds a new fixture for each test, so each starts with its own folder and nothing at
// the path. dir has to be declared before path, whose initialiser uses it.
struct ParameterFileTest : ::testing::Test {
    TempFolder dir;
    fs::path path = dir / "params";
};

TEST_F(ParameterFileTest, DefaultLocation_FromTheEnvironment) {
    // The cases keep pointers into this string, so it must outlive them.
    const std::string home = dir.path().string();
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* what;
        const char* explicit_path;
        const char* xdg_state_home;
        const char* home;
        std::string expected;  // empty: no place
        std::string problem;   // part of the message when there is no place
    };
    // The order of choice is the explicit path, then the XDG state home, then HOME. A relative
    // explicit path is resolved against the current folder, but a relative XDG path is passed over
    // in favour of HOME. An empty explicit path counts as unset: the "HOME empty" case passes one
    // and still ends in the message about HOME.
    const Case cases[] = {
        {"explicit path", "/srv/shared/params", "/state", home.c_str(), "/srv/shared/params", ""},
        {"relative explicit path", "rel/params", nullptr, home.c_str(), cwd + "/rel/params", ""},
        {"XDG state home", nullptr, "/state", home.c_str(), "/state/movistrip/params", ""},
        {"relative XDG state home", nullptr, "state", home.c_str(), home + "/.local/state/movistrip/params", ""},
        {"empty XDG state home", nullptr, "", home.c_str(), home + "/.local/state/movistrip/params", ""},
        {"HOME unset", nullptr, nullptr, nullptr, "", "HOME is not set"},
        {"HOME empty", "", nullptr, "", "", "HOME is not set"},
        {"HOME missing", nullptr, nullptr, "/nonexistent/home", "", "/nonexistent/home"},
        {"HOME relative", nullptr, nullptr, "home", "", "(home)"},
    };
    for (const Case& c : cases) {
        // Built inside the loop, so the old environment is back before the next case begins.
        Environment environment;
        // All three variables are set or unset in each case; one left alone would let the
        // environment of whoever runs the tests decide the result.
        environment.set("MOVISTRIP_PARAMS", c.explicit_path);
        environment.set("XDG_STATE_HOME", c.xdg_state_home);
        environment.set("HOME", c.home);
        const ParameterLocation location = ParameterFile::default_location();
        EXPECT_EQ(location.path.string(), c.expected) << c.what;
        if (c.expected.empty()) {
            EXPECT_NE(location.problem.find(c.problem), std::string::npos) << c.what;
        }
    }
}

TEST_F(ParameterFileTest, Load_WithoutAPlaceKeepsTheFreshAreaInMemoryAndCreatesNothing) {
    Environment environment;
    environment.set("MOVISTRIP_PARAMS", nullptr);
    environment.set("XDG_STATE_HOME", nullptr);
    // HOME names a folder that does not exist, which leaves the location without a path and the
    // file object with memory alone.
    environment.set("HOME", (dir / "gone").c_str());
    const fs::path before = fs::current_path();
    // The current folder is moved into the empty temporary folder, so a file created by mistake
    // under a relative name would show in the is_empty check below.
    fs::current_path(dir.path());
    ParameterFile file(ParameterFile::default_location());
    EXPECT_EQ(file.load(), fresh);
    EXPECT_NE(file.warning().find("in memory"), std::string::npos);
    // The write is refused, as there is no place for it, and the warning then names the byte that
    // was not stored.
    EXPECT_FALSE(file.write_byte(6, 2));
    EXPECT_NE(file.warning().find("byte 6"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // The current folder belongs to the whole process, so it is put back for the tests that follow
    // and before the temporary folder goes away.
    fs::current_path(before);
}

TEST_F(ParameterFileTest, Load_CreatesTheStateFoldersBelowHomeOnly) {
    Environment environment;
    environment.set("MOVISTRIP_PARAMS", nullptr);
    environment.set("XDG_STATE_HOME", nullptr);
    environment.set("HOME", dir.path().c_str());
    ParameterFile file(ParameterFile::default_location());
    EXPECT_EQ(file.load(), fresh);
    // None of the folders below HOME existed, so finding the file here shows that load made
    // .local, state and movistrip as well as the file.
    EXPECT_EQ(contents_of(dir / ".local/state/movistrip/params"), as_bytes(fresh));
    EXPECT_TRUE(file.warning().empty()) << file.warning();

    // An explicit path in a folder that does not exist: nothing is created on the way.
    ParameterFile elsewhere(dir / "no-such-folder" / "params");
    EXPECT_EQ(elsewhere.load(), fresh);
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
    EXPECT_FALSE(elsewhere.warning().empty());
}

TEST_F(ParameterFileTest, Load_WhatEachKindOfFileGives) {
    struct Case {
        const char* what;
        // Runs after the loop has cleared the path, and puts there what load is to find.
        std::function<void()> make;
        ParameterFile::WhenMissing when_missing;
        ParameterBytes expected;
        bool warns;
        std::optional<Bytes> afterwards;  // nothing: no regular file at the path afterwards
    };
    const fs::path target = dir / "target";
    // Load fills gaps in what it returns but does not change a file that exists: {1, 2, 3} comes
    // back with fresh bytes 3 to 6 behind it, while the file still holds three bytes. From a
    // longer file the first seven bytes are taken. Short, long and empty files give no warning; a
    // dangling link, a directory and a FIFO do.
    const Case cases[] = {
        {"short",
         [&] {
             store(path, {1, 2, 3});
         },
         ParameterFile::WhenMissing::create,
         {1, 2, 3, fresh[3], fresh[4], fresh[5], fresh[6]},
         false,
         Bytes{1, 2, 3}},
        {"long",
         [&] {
             store(path, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
         },
         ParameterFile::WhenMissing::create,
         {9, 8, 7, 6, 5, 4, 3},
         false,
         Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"empty", [&] { store(path, {}); }, ParameterFile::WhenMissing::create, fresh, false, Bytes{}},
        {"missing, created", [] {}, ParameterFile::WhenMissing::create, fresh, false, as_bytes(fresh)},
        {"missing, left", [] {}, ParameterFile::WhenMissing::leave, fresh, false, std::nullopt},
        {"link",
         [&] {
             store(target, {5, 5, 5, 5, 5, 5, 5});
             dir.symlink("target", "params");
         },
         ParameterFile::WhenMissing::create,
         {5, 5, 5, 5, 5, 5, 5},
         false,
         Bytes{5, 5, 5, 5, 5, 5, 5}},
        {"link to nothing", [&] { dir.symlink("target", "params"); }, ParameterFile::WhenMissing::create, fresh, true,
         std::nullopt},
        {"directory", [&] { dir.folder("params"); }, ParameterFile::WhenMissing::create, fresh, true, std::nullopt},
        {"FIFO", [&] { dir.fifo("params"); }, ParameterFile::WhenMissing::create, fresh, true, std::nullopt},
    };
    for (const Case& c : cases) {
        // remove_all takes away a link itself and not what it points to, so the target is removed
        // separately. Neither call minds if there is nothing to remove.
        fs::remove_all(path);
        fs::remove_all(target);
        c.make();
        ParameterFile file(path);
        EXPECT_EQ(file.load(c.when_missing), c.expected) << c.what;
        EXPECT_EQ(!file.warning().empty(), c.warns) << c.what << ": " << file.warning();
        if (c.afterwards) {
            EXPECT_EQ(contents_of(path), *c.afterwards) << c.what;
        } else {
            // is_regular_file follows links, so for the link to nothing this also shows that load
            // did not create the target through it.
            EXPECT_FALSE(fs::is_regular_file(path)) << c.what;
        }
    }
}

TEST_F(ParameterFileTest, WriteByte_TouchesOnlyItsByteOfWhatIsThere) {
    struct Case {
        const char* what;
        std::optional<Bytes> stored;  // nothing: no file
        int index;
        std::uint8_t value;
        Bytes expected;
    };
    // Missing bytes are filled from the fresh area just as far as the written one. For {50, 0,
    // 30}, writing byte 6 adds fresh bytes 3 to 5 first and gives seven bytes, while writing byte
    // 3 needs no padding and gives four.
    const Case cases[] = {
        {"whole file", Bytes{1, 2, 3, 4, 5, 6, 7}, 6, 3, {1, 2, 3, 4, 5, 6, 3}},
        {"long file keeps its tail", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, 6, 2, {1, 2, 3, 4, 5, 6, 2, 8, 9}},
        {"short file padded up to the byte", Bytes{50, 0, 30}, 6, 1, {50, 0, 30, fresh[3], fresh[4], fresh[5], 1}},
        {"empty file padded", Bytes{}, 6, 2, {fresh[0], fresh[1], fresh[2], fresh[3], fresh[4], fresh[5], 2}},
        {"short file, byte inside it", Bytes{50, 0, 30}, 1, 9, {50, 9, 30}},
        {"short file, byte just after it", Bytes{50, 0, 30}, 3, 2, {50, 0, 30, 2}},
        {"missing file is created",
         std::nullopt,
         6,
         2,
         {fresh[0], fresh[1], fresh[2], fresh[3], fresh[4], fresh[5], 2}},
    };
    for (const Case& c : cases) {
        fs::remove_all(path);
        ParameterFile file(path);
        // The load finds no file, so the object knows just the fresh bytes. If write_byte wrote
        // back its loaded copy and not what the file holds now, the comparison below would fail.
        file.load(ParameterFile::WhenMissing::leave);
        if (c.stored) store(path, *c.stored);  // written by the editor after this program read the file
        EXPECT_TRUE(file.write_byte(c.index, c.value)) << c.what << ": " << file.warning();
        EXPECT_EQ(contents_of(path), c.expected) << c.what;
        EXPECT_TRUE(file.warning().empty()) << c.what << ": " << file.warning();
    }
    // Counts the entries of the folder, hidden names included: params alone may be there after all
    // the cases.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1) << "a file was left";
}

TEST_F(ParameterFileTest, WriteByte_KeepsTheLinkAndTheMode) {
    store(dir / "shared", {1, 2, 3, 4, 5, 6, 0});
    // The mode given at creation depends on the umask, so it is set explicitly.
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 0640), 0);
    dir.symlink("shared", "params");
    ParameterFile file(path);
    EXPECT_EQ(file.load()[0], 1);
    ASSERT_TRUE(file.write_byte(6, 3)) << file.warning();
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(contents_of(dir / "shared"), (Bytes{1, 2, 3, 4, 5, 6, 3}));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "shared").c_str(), &info), 0);
    // The mask drops the file-type bits and keeps the permission bits with setuid, setgid and
    // sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
}

TEST_F(ParameterFileTest, WriteByte_NeverWritesTheBytesItCouldNotRead) {
    // Unreadable at the start (something else in its place): the fresh area is used in memory...
    dir.folder("params");
    ParameterFile file(path);
    EXPECT_EQ(file.load(), fresh);
    EXPECT_FALSE(file.warning().empty());
    // ...but when the editor's file is there at the write, its bytes 0-5 stay as they are.
    fs::remove(path);
    store(path, {11, 1, 22, 0, 1, 77, 0});
    // The object is not loaded again, so bytes 0 to 5 must come from the file as it is at the
    // moment of the write.
    ASSERT_TRUE(file.write_byte(6, 2)) << file.warning();
    EXPECT_EQ(contents_of(path), (Bytes{11, 1, 22, 0, 1, 77, 2}));
}

// The new file cannot take its bytes (a full disk; here the file-size limit, the same failure of
// the write): no empty file is left in its place.
TEST_F(ParameterFileTest, WriteByte_AFileWhoseCreationFailsIsNotLeftEmpty) {
    ParameterFile file(path);
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limits), 0);
    // Writing past the size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with an error instead.
    const auto previous_action = std::signal(SIGXFSZ, SIG_IGN);
    // The hard limit is kept, because a process without privileges could not raise it again
    // afterwards.
    const rlimit nothing{0, limits.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &nothing), 0);
    // The limit holds for the whole process, so the result is stored and checked after the limit
    // and the signal action are restored; a failure message sent to a file could otherwise be cut
    // off.
    const bool written = file.write_byte(6, 1);
    ::setrlimit(RLIMIT_FSIZE, &limits);
    std::signal(SIGXFSZ, previous_action);
    EXPECT_FALSE(written);
    EXPECT_NE(file.warning().find("cannot write the parameter file"), std::string::npos) << file.warning();
    EXPECT_FALSE(fs::exists(path));
    // With room again, it is made whole.
    ASSERT_TRUE(file.write_byte(6, 1)) << file.warning();
    EXPECT_EQ(contents_of(path).size(), fresh.size());
}

TEST_F(ParameterFileTest, WriteByte_RefusesWhatIsNotAWritableRegularFile) {
    struct Case {
        const char* what;
        fs::path at;
        std::function<void()> make;
        // Looks at the path after the refusal, to show that what stood there was not replaced,
        // filled or followed.
        std::function<bool()> unchanged;
        const char* message;
    };
    const Case cases[] = {
        {"FIFO", path, [&] { dir.fifo("params"); }, [&] { return fs::is_fifo(path); }, "not a regular file"},
        {"directory", path, [&] { dir.folder("params"); }, [&] { return fs::is_directory(path) && fs::is_empty(path); },
         "not a regular file"},
        {"read-only file", path,
         [&] {
             // The contents have to be written before the permissions are taken away.
             store(path, {1, 2, 3, 4, 5, 6, 7});
             fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
         },
         [&] { return contents_of(path) == Bytes{1, 2, 3, 4, 5, 6, 7}; }, "read-only"},
        {"link to nothing", path, [&] { dir.symlink("nothing", "params"); },
         [&] { return fs::is_symlink(path) && !fs::exists(dir / "nothing"); }, "link to nothing"},
        {"file in the folder's place", dir / "folder" / "params", [&] { store(dir / "folder", {1}); },
         [&] { return contents_of(dir / "folder") == Bytes{1}; }, "cannot write"},
        // Nobody, the superuser included, can create files here.
        {"place where nothing can be made", "/proc/self/flipreel-state/params", [] {},
         [] { return !fs::exists("/proc/self/flipreel-state"); }, "does not exist"},
    };
    for (const Case& c : cases) {
        fs::remove_all(path);
        // One case puts a regular file where the parent folder should be, so this name is cleared
        // as well.
        fs::remove_all(dir / "folder");
        c.make();
        ParameterFile file(c.at);
        file.load();
        EXPECT_FALSE(file.write_byte(6, 2)) << c.what;
        EXPECT_TRUE(c.unchanged()) << c.what;
        EXPECT_NE(file.warning().find(c.message), std::string::npos) << c.what << ": " << file.warning();
        // Naming the byte ties the warning to the write and not to the load before it.
        EXPECT_NE(file.warning().find("byte 6"), std::string::npos) << c.what << ": " << file.warning();
    }
    // No temporary file next to any of them.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        // The loop above clears just params and folder, so a leftover under another name from an
        // earlier case would still be here.
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
    }
}

// Two processes, each setting its own byte over and over, starting from no file at all: every write
// of each is still there when that process reads the file back, and the file ends whole.
TEST_F(ParameterFileTest, WriteByte_TwoWritersAtOnceLoseNothing) {
    // Must stay at 255 or below: the round number is the byte written, and a larger one would be
    // cut by the cast and would not fit the expected bytes at the end.
    constexpr int rounds = 200;
    // Runs in a child process and returns its exit status: 0 when all is well, 1 to 99 for the
    // number of lost writes, 100 when a write was refused.
    const auto writer = [&](int index) {
        ParameterFile file(path);
        file.load();
        int lost = 0;
        for (int round = 1; round <= rounds; ++round) {
            if (!file.write_byte(index, static_cast<std::uint8_t>(round))) return 100;
            const Bytes now = contents_of(path);
            // The size check also catches a moment when the other process has left the file short,
            // for example while creating it.
            if (now.size() != 7 || now[static_cast<std::size_t>(index)] != round) ++lost;
        }
        // The cap keeps a large count of losses apart from the 100 that means a refusal.
        return std::min(lost, 99);
    };
    std::vector<pid_t> children;
    for (const int index : {3, 6}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // _exit skips destructors and exit handlers. A child leaving the normal way could delete
        // the shared temporary folder under the other one and go on as a second copy of the test
        // program.
        if (child == 0) ::_exit(writer(index));
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // False for a child ended by a signal, which has no exit status to look at.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes lost or refused";
    }
    // Both bytes hold the last round and the other five are fresh, so neither process put back an
    // old copy of the other's byte.
    EXPECT_EQ(contents_of(path), (Bytes{fresh[0], fresh[1], fresh[2], rounds, fresh[4], fresh[5], rounds}));
}

}  // namespace
}  // namespace flipreel
