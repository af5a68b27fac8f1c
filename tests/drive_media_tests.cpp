// Drives made of diskette images and archives, with fixtures made here from the demo set: FAT12
// images by mkfs.fat and mcopy, archives by zip and by libarchive's own writer. Discovery, loading
// and playback behave as on a folder; damage is "Disk Media Error", a vanished image "Disk not
// Ready"; hostile archives cost only what the view needs; nothing is ever written to a medium.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/drives.hpp"
#include "console/drives/archive_medium.hpp"
#include "console/drives/archive_module.hpp"
#include "console/drives/child_process.hpp"
#include "console/drives/medium_kind.hpp"
#include "console/file_service.hpp"
#include "drive_fixture.hpp"
#include "program_fixture.hpp"
#include "screenset/memory_image.hpp"

namespace flipreel {
namespace {

namespace fs = std::filesystem;
using drive_testing::TempFolder;
using program_testing::ProgramMachine;
using namespace std::chrono_literals;

const fs::path demo_dir = FLIPREEL_DEMO_DIR;

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A tool of the fixtures (mkfs.fat, mcopy, mattrib, zip), run without a shell.
void run_tool(const std::vector<std::string>& arguments) {
    const ChildOutput run = run_for_output(arguments, 1 << 20, 60s);
    ASSERT_TRUE(run.started) << arguments[0] << " is not installed";
    ASSERT_TRUE(run.complete && run.exit_status == 0) << arguments[0] << " failed";
}

std::vector<std::string> demo_files(std::string_view stem, char last) {
    std::vector<std::string> names;
    for (char n = '1'; n <= last; ++n) names.push_back(std::string(stem) + n);
    return names;
}

struct Member {
    Member(std::string name_, std::vector<std::uint8_t> bytes_, unsigned type_ = AE_IFREG, std::string link = {})
        : name(std::move(name_)), bytes(std::move(bytes_)), type(type_), link_target(std::move(link)) {}
    std::string name;
    std::vector<std::uint8_t> bytes;
    unsigned type;
    std::string link_target;
    std::uint64_t zeros_after = 0;  // written after the bytes
};

// An archive written by libarchive in the format that set_format chooses.
void write_archive(const fs::path& path, int (*set_format)(archive*), const std::vector<Member>& members,
                   int (*add_filter)(archive*) = nullptr) {
    archive* writer = archive_write_new();
    ASSERT_EQ(set_format(writer), ARCHIVE_OK);
    if (add_filter != nullptr) {
        ASSERT_EQ(add_filter(writer), ARCHIVE_OK);
    }
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const Member& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_filetype(entry, member.type);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, 1'000'000'000, 0);
        if (member.type == AE_IFLNK) archive_entry_set_symlink(entry, member.link_target.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size() + member.zeros_after));
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << member.name;
        if (!member.bytes.empty()) archive_write_data(writer, member.bytes.data(), member.bytes.size());
        const std::vector<std::uint8_t> zeros(std::size_t{1} << 20U);
        for (std::uint64_t left = member.zeros_after; left > 0;) {
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
            archive_write_data(writer, zeros.data(), count);
            left -= count;
        }
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

std::vector<Member> demo_members(std::string_view stem, char last) {
    std::vector<Member> members;
    for (const std::string& name : demo_files(stem, last)) members.push_back({name, bytes_of(demo_dir / name)});
    return members;
}

// Every fixture, made once for the whole suite.
class Media {
public:
    TempFolder folder;

    fs::path operator/(std::string_view name) const { return folder / name; }

    Media() {
        // The demo's sets and an editor's program file, which the demo does not hold: the source
        // of every fixture.
        fs::create_directory(folder / "demo");
        for (const auto& entry : fs::directory_iterator(demo_dir)) fs::copy(entry.path(), folder / "demo");
        write_bytes(folder / "demo" / "KINEDIT.EXE", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
        make_image("D360.IMG", 360, demo_files("DEMO.S4", '8'));
        std::vector<std::string> on_1440 = demo_files("DEMO.S4", '8');
        for (const std::string& wide : demo_files("WIDE.S8", '3')) on_1440.push_back(wide);
        on_1440.push_back("KINEDIT.EXE");
        make_image("D1440.IMA", 1440, on_1440);
        add_oddities("D1440.IMA");

        // The second screen's clusters lie past the end: sectors 33-36 hold DEMO.S41 on a 1.44 MB
        // image (one boot sector, two FATs of nine, fourteen of root directory), 37-40 DEMO.S42.
        make_image("CUT.IMG", 1440, demo_files("DEMO.S4", '3'));
        std::vector<std::uint8_t> image = bytes_of(folder / "CUT.IMG");
        image.resize(37 * 512 + 1000);
        write_bytes(folder / "CUT.IMG", image);

        copy_demo_to("files");
        run_tool({"zip", "-q", "-j", "-X", (folder / "demo.zip").string(), (folder / "files" / "DEMO.S41").string(),
                  (folder / "files" / "DEMO.S42").string(), (folder / "files" / "DEMO.S43").string(),
                  (folder / "files" / "DEMO.S44").string(), (folder / "files" / "DEMO.S45").string(),
                  (folder / "files" / "DEMO.S46").string(), (folder / "files" / "DEMO.S47").string(),
                  (folder / "files" / "DEMO.S48").string(), (folder / "files" / "KINEDIT.EXE").string()});
        write_archive(folder / "demo.7z", archive_write_set_format_7zip, demo_members("DEMO.S4", '8'));
        write_archive(folder / "demo.iso", archive_write_set_format_iso9660, demo_members("DEMO.S4", '8'));
        write_archive(folder / "demo.tar", archive_write_set_format_pax_restricted, demo_members("DEMO.S4", '8'));

        make_corrupt_zip();
        make_hostile_archives();
        make_bomb_zip();
        make_crowded_zip();
    }

private:
    void make_image(const std::string& name, int kilobytes, const std::vector<std::string>& files) {
        const fs::path image = folder / name;
        run_tool({"mkfs.fat", "-C", image.string(), std::to_string(kilobytes)});
        std::vector<std::string> copy{"mcopy", "-i", image.string()};
        for (const std::string& file : files) copy.push_back((folder / "demo" / file).string());
        copy.emplace_back("::");
        run_tool(copy);
    }

    // A hidden and a system file, a folder, a long name and a small-letter name.
    void add_oddities(const std::string& name) {
        const std::string image = (folder / name).string();
        folder.write("show.s41", bytes_of(demo_dir / "DEMO.S41"));
        folder.write("averylongname.s41", bytes_of(demo_dir / "DEMO.S41"));
        run_tool({"mcopy", "-i", image, (folder / "show.s41").string(), "::HIDDEN.S41"});
        run_tool({"mcopy", "-i", image, (folder / "show.s41").string(), "::SYSTEM.S41"});
        run_tool({"mcopy", "-i", image, (folder / "show.s41").string(), "::show.s41"});
        run_tool({"mcopy", "-i", image, (folder / "averylongname.s41").string(), "::"});
        run_tool({"mattrib", "-i", image, "+h", "::HIDDEN.S41"});
        run_tool({"mattrib", "-i", image, "+s", "::SYSTEM.S41"});
        run_tool({"mmd", "-i", image, "::FOLDER.S49"});
        run_tool({"mlabel", "-i", image, "::DEMOLABEL"});
    }

    void copy_demo_to(const std::string& sub) {
        fs::create_directory(folder / sub);
        for (const auto& entry : fs::directory_iterator(folder / "demo")) fs::copy(entry.path(), folder / sub);
    }

    // DEMO.S41-S43 deflated, with bytes in the middle of DEMO.S42's compressed data overwritten.
    void make_corrupt_zip() {
        const fs::path zip = folder / "corrupt.zip";
        run_tool({"zip", "-q", "-j", "-X", zip.string(), (folder / "files" / "DEMO.S41").string(),
                  (folder / "files" / "DEMO.S42").string(), (folder / "files" / "DEMO.S43").string()});
        std::vector<std::uint8_t> bytes = bytes_of(zip);
        const std::string local_header = "PK\x03\x04";
        const auto first = std::search(bytes.begin(), bytes.end(), local_header.begin(), local_header.end());
        const auto second = std::search(first + 1, bytes.end(), local_header.begin(), local_header.end());
        ASSERT_NE(second, bytes.end());
        const auto data = second + 30 + 8;  // the header, then the name DEMO.S42
        for (int i = 20; i < 60; ++i) data[i] = static_cast<std::uint8_t>(data[i] ^ 0x5A);
        write_bytes(zip, bytes);
    }

    // Names that climb out, absolute names, names in folders; one member on the top level. The tar
    // also has links: a symbolic link out of the archive and a hard link to the top-level member.
    void make_hostile_archives() {
        const std::vector<std::uint8_t> screen = bytes_of(demo_dir / "DEMO.S41");
        std::vector<Member> members{{"../DEMO.S41", screen},    {"/DEMO.S42", screen},  {"/tmp/DEMO.S43", screen},
                                    {"SUB/DEMO.S44", screen},   {"./DEMO.S45", screen}, {"..\\DEMO.S47", screen},
                                    {"SUB/../DEMO.S48", screen}};
        write_archive(folder / "hostile.zip", archive_write_set_format_zip, members);
        members.emplace_back("DEMO.S46", std::vector<std::uint8_t>{}, AE_IFLNK, "/etc/hostname");
        write_archive(folder / "hostile.tar", archive_write_set_format_pax_restricted, members);
    }

    // DEMO.S41 a member of 16 MiB (the screen file, then zeros) that deflates to some 16 KiB, and a
    // plain DEMO.S42 after it. zip writes the sizes into the member's header, as bombs have them.
    void make_bomb_zip() {
        fs::create_directory(folder / "bomb");
        const fs::path big = folder / "bomb" / "DEMO.S41";
        write_bytes(big, bytes_of(demo_dir / "DEMO.S41"));
        fs::resize_file(big, 16ULL << 20U);
        fs::copy(demo_dir / "DEMO.S42", folder / "bomb" / "DEMO.S42");
        run_tool({"zip", "-q", "-j", "-X", (folder / "bomb.zip").string(), big.string(),
                  (folder / "bomb" / "DEMO.S42").string()});
        fs::remove_all(folder / "bomb");

        // The same written by libarchive, which gives a deflated member's sizes only after its
        // data: walking the members would mean unpacking all 16 MiB to find the next one.
        Member bomb{"DEMO.S41", bytes_of(demo_dir / "DEMO.S41")};
        bomb.zeros_after = (std::uint64_t{16} << 20U) - bomb.bytes.size();
        write_archive(folder / "bomb-after.zip", archive_write_set_format_zip,
                      {bomb, {"DEMO.S42", bytes_of(demo_dir / "DEMO.S42")}});
    }

    // More entries than a drive looks at: DEMO.S41 first, DEMO.S42 beyond the limit.
    void make_crowded_zip() {
        std::vector<Member> members{{"DEMO.S41", bytes_of(demo_dir / "DEMO.S41")}};
        for (std::size_t i = 0; i < ArchiveMedium::max_entries; ++i)
            members.emplace_back("F" + std::to_string(i), std::vector<std::uint8_t>{});
        members.push_back({"DEMO.S42", bytes_of(demo_dir / "DEMO.S42")});
        write_archive(folder / "crowded.zip", archive_write_set_format_zip, members);
    }
};

class DriveMedia : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media_ = new Media(); }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }
    static const Media& media() { return *media_; }

private:
    static Media* media_;
};
Media* DriveMedia::media_ = nullptr;

// A machine at the set entry with drive B: on a medium; the set is typed and Enter pressed twice
// (the name, then the help page), then a second of playback.
struct PlayedFrom {
    ProgramMachine m;
    std::optional<ProgramEnd> end;
    explicit PlayedFrom(const fs::path& medium, const std::string& set = "b:demo") {
        m.set_parameters({45, 0, 28, 0, 0, 90, 1});
        m.console.set_drive('B', medium);
        m.host.type(set).key(keys::enter).key(keys::enter);
        m.host.set_time_limit(m.clock.now() + 1s);
        end = m.run();
    }
    [[nodiscard]] std::string slots() const {
        return {m.program.state().screen_slots.begin(), m.program.state().screen_slots.end()};
    }
    // Whether page holds the page image of the demo's screen file.
    [[nodiscard]] bool page_holds(int page, const std::string& file) const {
        const std::vector<std::uint8_t> bytes = bytes_of(demo_dir / file);
        const std::size_t start = static_cast<std::size_t>(page) * 2048;
        // Row 25, columns 1-39, are blanked by loading.
        for (std::size_t i = screen_header_size; i < bytes.size() && i - screen_header_size < 24 * 80; ++i) {
            if (m.console.read_memory_byte(0xB800, static_cast<int>(start + i - screen_header_size)) != bytes[i])
                return false;
        }
        return true;
    }
};

TEST_F(DriveMedia, Playback_TheDemoFromEveryKindOfMedium) {
    for (const std::string medium : {"D360.IMG", "D1440.IMA", "demo.zip", "demo.7z", "demo.iso", "demo.tar"}) {
        SCOPED_TRACE(medium);
        PlayedFrom played(media() / medium);
        EXPECT_FALSE(played.end.has_value()) << played.end->report;
        EXPECT_EQ(played.slots(), "12345678");
        EXPECT_EQ(played.m.program.state().last_page, 7);
        for (int page = 0; page < 8; ++page) {
            EXPECT_TRUE(played.page_holds(page, "DEMO.S4" + std::to_string(page + 1))) << "page " << page;
        }
        EXPECT_NE(played.m.visible_row(2).find("FLIPREEL DEMO"), std::string::npos) << "playing";
    }
}

TEST_F(DriveMedia, Playback_AnEightyColumnSetFromAnImage) {
    PlayedFrom played(media() / "D1440.IMA", "b:wide");
    EXPECT_FALSE(played.end.has_value());
    EXPECT_EQ(played.m.program.state().screen_width, 80);
    EXPECT_EQ(played.slots(), "123XXXXX");
    EXPECT_EQ(played.m.program.state().last_page, 2);
}

TEST_F(DriveMedia, Entries_AnImageShowsItsOrdinaryFilesByTheirDosNames) {
    ProgramMachine m;
    m.console.set_drive('B', media() / "D1440.IMA");
    std::vector<std::string> listed;
    for (const DosEntry& entry : m.console.drives_for_testing().entries('B', Where::current()))
        listed.push_back(entry.name.listing_entry());
    // No hidden or system file, no folder, no label; a long name by its short name.
    const std::vector<std::string> expected{
        "AVERYL~1.S41", "DEMO    .S41", "DEMO    .S42", "DEMO    .S43", "DEMO    .S44", "DEMO    .S45", "DEMO    .S46",
        "DEMO    .S47", "DEMO    .S48", "KINEDIT .EXE", "SHOW    .S41", "WIDE    .S81", "WIDE    .S82", "WIDE    .S83"};
    EXPECT_EQ(listed, expected);
    // The folder is found, but is no file to open.
    const auto folder = m.console.drives_for_testing().resolve("B:FOLDER.S49", Where::current());
    ASSERT_TRUE(folder.has_value());
    EXPECT_FALSE(folder->regular);
}

TEST_F(DriveMedia, Entries_AHostileArchiveShowsOnlyItsTopLevel) {
    for (const std::string medium : {"hostile.zip", "hostile.tar"}) {
        SCOPED_TRACE(medium);
        ProgramMachine m;
        m.console.set_drive('B', media() / medium);
        std::vector<std::string> listed;
        for (const DosEntry& entry : m.console.drives_for_testing().entries('B', Where::current()))
            listed.push_back(entry.name.listing_entry());
        EXPECT_EQ(listed, std::vector<std::string>{"DEMO    .S45"});

        PlayedFrom played(media() / medium);
        EXPECT_FALSE(played.end.has_value());
        EXPECT_EQ(played.slots(), "XXXX5XXX");
        EXPECT_TRUE(played.page_holds(0, "DEMO.S41"));
    }
    // The link is found, and is no file to open.
    ProgramMachine m;
    m.console.set_drive('B', media() / "hostile.tar");
    const auto link = m.console.drives_for_testing().resolve("B:DEMO.S46", Where::current());
    ASSERT_TRUE(link.has_value());
    EXPECT_FALSE(link->regular);
}

TEST_F(DriveMedia, Entries_OnlyTheFirstEntriesOfACrowdedArchive) {
    PlayedFrom played(media() / "crowded.zip");
    EXPECT_EQ(played.slots(), "1XXXXXXX");
    EXPECT_EQ(played.m.program.state().last_page, 0);
}

TEST_F(DriveMedia, Load_AZipBombLoadsLikeAnyArchive) {
    for (const std::string medium : {"bomb.zip", "bomb-after.zip"}) {
        SCOPED_TRACE(medium);
        PlayedFrom played(media() / medium);
        EXPECT_FALSE(played.end.has_value());
        EXPECT_EQ(played.slots(), "12XXXXXX");
        EXPECT_TRUE(played.page_holds(0, "DEMO.S41"));
        EXPECT_TRUE(played.page_holds(1, "DEMO.S42"));
    }
}

struct FailureCase {
    const char* what;
    std::string medium;
    std::string loaded_first;                             // loads before the failure
    std::string failing;                                  // the file whose load fails
    std::function<void(const fs::path& medium)> between;  // done to the medium between the two
    ErrorCode error;
};

TEST_F(DriveMedia, Load_DamagedAndVanishedMedia) {
    const auto nothing = [](const fs::path&) {};
    const auto remove = [](const fs::path& medium) { fs::remove(medium); };
    const auto wipe_boot_sector = [](const fs::path& medium) {
        std::vector<std::uint8_t> bytes = bytes_of(medium);
        std::fill(bytes.begin(), bytes.begin() + 512, 0);
        write_bytes(medium, bytes);
    };
    const FailureCase cases[] = {
        {"a truncated image: the clusters past its end", "CUT.IMG", "B:DEMO.S41", "B:DEMO.S42", nothing,
         ErrorCode::disk_media_error},
        {"a corrupt member of a ZIP", "corrupt.zip", "B:DEMO.S41", "B:DEMO.S42", nothing, ErrorCode::disk_media_error},
        {"an image that has gone away", "D360.IMG", "B:DEMO.S41", "B:DEMO.S42", remove, ErrorCode::disk_not_ready},
        {"an archive that has gone away", "demo.zip", "B:DEMO.S41", "B:DEMO.S42", remove, ErrorCode::disk_not_ready},
        {"an image whose boot sector went bad", "D1440.IMA", "B:DEMO.S41", "B:DEMO.S42", wipe_boot_sector,
         ErrorCode::disk_media_error},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the fixture, as the case changes it.
        TempFolder scratch;
        const fs::path medium = scratch / c.medium;
        fs::copy_file(media() / c.medium, medium);
        VirtualClock clock;
        HeadlessHost host{clock};
        Console console{host, clock, host_media()};
        console.set_drive('B', medium);
        const auto trapped = [&](const std::function<void()>& call) -> std::optional<ErrorCode> {
            console.set_error_handler();
            std::optional<ErrorCode> code;
            try {
                call();
            } catch (const TrappedError& error) {
                code = error.code;
                console.resume_at();
            }
            console.clear_error_handler();
            return code;
        };
        EXPECT_EQ(trapped([&] { load_memory_image(console, c.loaded_first, 0xB800, 0); }), std::nullopt);
        c.between(medium);
        EXPECT_EQ(trapped([&] { load_memory_image(console, c.failing, 0xB800, 2048); }), c.error);
        // The listing meets the same medium.
        if (c.error == ErrorCode::disk_not_ready) {
            EXPECT_EQ(trapped([&] { console.list_files("B:DEMO.S4?"); }), ErrorCode::disk_not_ready);
        }
    }
}

TEST_F(DriveMedia, Load_ATruncatedImageKeepsTheBytesReadBeforeTheFailure) {
    ProgramMachine m;
    m.console.set_drive('B', media() / "CUT.IMG");
    m.console.set_error_handler();
    std::optional<ErrorCode> code;
    try {
        load_memory_image(m.console, "B:DEMO.S42", 0xB800, 0);
    } catch (const TrappedError& error) {
        code = error.code;
        m.console.resume_at();
    }
    EXPECT_EQ(code, ErrorCode::disk_media_error);
    // Sector 37 is whole, so its 512 bytes are in place: the screen file's bytes 7 to 511.
    const std::vector<std::uint8_t> file = bytes_of(demo_dir / "DEMO.S42");
    for (std::size_t i = screen_header_size; i < 512; ++i) {
        ASSERT_EQ(m.console.read_memory_byte(0xB800, static_cast<int>(i - screen_header_size)), file[i]) << i;
    }
}

TEST_F(DriveMedia, Launch_AnEditorInsideAnImageOrArchiveIsFoundButCannotStart) {
    for (const std::string medium : {"D1440.IMA", "demo.zip"}) {
        SCOPED_TRACE(medium);
        ProgramMachine m;
        m.console.set_drive('A', media() / medium);
        m.host.key('1');
        const std::optional<ProgramEnd> end = m.run();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exit_status, 1);
        EXPECT_EQ(end->report, "Error in EXE file");
        EXPECT_FALSE(end->launched);
        EXPECT_EQ(m.console.read_memory_byte(0, 0x4F6), 1) << "the choice was written before the launch";
    }
}

TEST_F(DriveMedia, Recognition_ByContentNotByName) {
    TempFolder scratch;
    scratch.write("notes.img", "just some text\n");
    scratch.write("empty.zip", "");
    std::vector<std::uint8_t> noise(4096);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    scratch.write("noise.ima", noise);
    fs::copy_file(media() / "demo.zip", scratch / "archive.img");  // a ZIP whatever its name
    fs::copy_file(media() / "D360.IMG", scratch / "image.zip");    // and an image
    scratch.fifo("pipe.img");

    for (const std::string usable : {"archive.img", "image.zip", "missing.img"}) {
        EXPECT_EQ(unusable_drive(scratch / usable), std::nullopt) << usable;
    }
    for (const std::string medium : {"D360.IMG", "D1440.IMA", "demo.zip", "demo.7z", "demo.iso", "demo.tar"}) {
        EXPECT_EQ(unusable_drive(media() / medium), std::nullopt) << medium;
    }
    EXPECT_EQ(unusable_drive(media().folder.path()), std::nullopt);
    for (const std::string unusable : {"notes.img", "empty.zip", "noise.ima", "pipe.img"}) {
        const std::optional<std::string> problem = unusable_drive(scratch / unusable);
        ASSERT_TRUE(problem.has_value()) << unusable;
        EXPECT_NE(problem->find("is not a directory, a FAT diskette image or an archive"), std::string::npos);
    }
    // A path longer than the system takes would be a drive with nothing on it.
    const std::optional<std::string> too_long = unusable_drive(scratch / std::string(PATH_MAX, 'a'));
    ASSERT_TRUE(too_long.has_value());
    EXPECT_NE(too_long->find("longer than the system takes"), std::string::npos) << *too_long;

    PlayedFrom from_renamed(scratch / "image.zip");
    EXPECT_EQ(from_renamed.slots(), "12345678");
}

// Playing from every medium, failures included, leaves it exactly as it was made.
TEST_F(DriveMedia, Media_NothingIsEverWritten) {
    std::map<std::string, std::pair<std::vector<std::uint8_t>, fs::file_time_type>> before;
    for (const std::string medium : {"D360.IMG", "D1440.IMA", "CUT.IMG", "demo.zip", "demo.7z", "demo.iso",
                                     "corrupt.zip", "hostile.zip", "hostile.tar", "bomb.zip", "bomb-after.zip"}) {
        before[medium] = {bytes_of(media() / medium), fs::last_write_time(media() / medium)};
    }
    for (const auto& [medium, state] : before) {
        PlayedFrom played(media() / medium);
        EXPECT_EQ(bytes_of(media() / medium), state.first) << medium;
        EXPECT_EQ(fs::last_write_time(media() / medium), state.second) << medium;
    }
    // Nothing came out of the hostile archive either.
    EXPECT_FALSE(fs::exists(media().folder.path().parent_path() / "DEMO.S41"));
    EXPECT_FALSE(fs::exists("/DEMO.S42"));
}

// An image or an archive takes no write: the file service refuses with "Disk Write Protect" and says
// why in words, and the medium stays as it was.
TEST_F(DriveMedia, Write_ImagesAndArchivesAreOnlyRead) {
    struct Raised {
        ErrorCode code;
    };
    struct ThrowingSink final : ErrorSink {
        [[noreturn]] void raise(ErrorCode code, const Where& /*where*/) override { throw Raised{code}; }
    } sink;
    const std::vector<std::uint8_t> screen = bytes_of(demo_dir / "DEMO.S41");
    for (const auto& [medium, kind] :
         {std::pair{"D1440.IMA", "a diskette image"}, std::pair{"demo.zip", "an archive"}}) {
        SCOPED_TRACE(medium);
        const std::vector<std::uint8_t> before = bytes_of(media() / medium);
        Drives drives(sink, host_media());
        FileService files(drives, sink);
        drives.set_drive('B', media() / medium);
        EXPECT_EQ(files.why_read_only('b', Where::current()), std::string("B: is ") + kind + ", which is only read");
        for (const char* name : {"B:DEMO.S41", "B:NEW.S41"}) {
            std::optional<ErrorCode> raised;
            try {
                files.write_file(name, screen, Where::current());
            } catch (const Raised& error) {
                raised = error.code;
            }
            EXPECT_EQ(raised, ErrorCode::disk_write_protect) << name;
        }
        EXPECT_EQ(bytes_of(media() / medium), before);
    }
}

// The archive module as the loader finds it: the one the build made works through its calls; a
// missing file, a file that is no library and a library of another kind are each refused with a
// reason that names them.
TEST_F(DriveMedia, ArchiveModule_OpensTheBuiltModuleAndRefusesAnyOther) {
    std::string error;
    const std::unique_ptr<ArchiveModule> module = ArchiveModule::load_from(FLIPREEL_ARCHIVE_MODULE_PATH, error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_TRUE(module->recognises(media() / "demo.zip"));
    EXPECT_FALSE(module->recognises(media() / "D1440.IMA"));
    EXPECT_FALSE(module->recognises(media() / "no-such-file.zip"));
    const std::unique_ptr<DriveMedium> medium = module->open(media() / "demo.zip");
    ASSERT_NE(medium, nullptr);
    EXPECT_EQ(medium->read_view().entries.size(), 9U);  // DEMO.S41 to DEMO.S48 and KINEDIT.EXE

    const drive_testing::TempFolder scratch;
    scratch.write("garbage.so", "not an ELF file");
    for (const fs::path& path :
         {scratch / ArchiveModule::file_name, scratch / "garbage.so", fs::path(FLIPREEL_SDL_MODULE_PATH)}) {
        std::string reason;
        EXPECT_EQ(ArchiveModule::load_from(path, reason), nullptr) << path;
        EXPECT_NE(reason.find(path.filename().string()), std::string::npos) << reason;
    }
}

// Where an image's root directory starts, from its boot sector (sectors of 512 bytes).
std::size_t root_offset(const std::vector<std::uint8_t>& image) {
    const auto word_at = [&image](std::size_t at) {
        return static_cast<std::size_t>(image[at]) | static_cast<std::size_t>(image[at + 1]) << 8U;
    };
    const std::size_t reserved = word_at(14);
    const std::size_t sectors_per_fat = word_at(22);
    return (reserved + image[16] * sectors_per_fat) * 512;
}

// The checksum of a short name that the entries of its long name carry.
std::uint8_t short_name_checksum(const std::uint8_t* name) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1U) << 7U) + (sum >> 1U) + name[i]);
    return sum;
}

// The root entry (and its long name's entries) whose short name is name, renamed to to (both 11
// bytes, blank-padded).
void rename_short_name(std::vector<std::uint8_t>& image, std::size_t root, const std::string& name,
                       const std::string& to) {
    for (std::size_t at = root; image[at] != 0; at += 32) {
        if (image[at + 11] == 0x0F || std::string(image.begin() + static_cast<std::ptrdiff_t>(at),
                                                  image.begin() + static_cast<std::ptrdiff_t>(at + 11)) != name)
            continue;
        std::copy(to.begin(), to.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        const std::uint8_t sum = short_name_checksum(&image[at]);
        for (std::size_t before = at; before > root && image[before - 32 + 11] == 0x0F; before -= 32)
            image[before - 32 + 13] = sum;
        return;
    }
    FAIL() << "no entry " << name;
}

// What a medium holds for a DOS name, read to its end.
std::vector<std::uint8_t> contents_of(Drives& drives, const std::string& name) {
    const std::optional<Drives::Found> found = drives.look_up(name, Where::current());
    if (!found) return {};
    OpenedMember opened = found->medium.open(found->entry, 1 << 20);
    std::vector<std::uint8_t> bytes(1 << 20);
    if (opened.status != OpenStatus::ok) return {};
    const MemberReader::Result read = opened.reader->read(bytes);
    bytes.resize(read.count);
    return bytes;
}

std::vector<std::string> listing_of(Drives& drives, char drive) {
    std::vector<std::string> listed;
    for (const DosEntry& entry : drives.entries(drive, Where::current())) listed.push_back(entry.name.listing_entry());
    return listed;
}

// HOME is folder while it lives.
class HomeFor {
public:
    explicit HomeFor(const fs::path& folder) {
        const char* home = std::getenv("HOME");
        if (home != nullptr) saved_ = home;
        ::setenv("HOME", folder.c_str(), 1);
    }
    ~HomeFor() {
        if (saved_) {
            ::setenv("HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    HomeFor(const HomeFor&) = delete;
    HomeFor& operator=(const HomeFor&) = delete;

private:
    std::optional<std::string> saved_;
};

// An image is read from its own entries: a file's bytes are its entry's, never those of a file whose
// long name folds to the same name; a long name cannot add a file to the view, whatever it holds;
// and the user's mtools settings change nothing.
TEST(FatImage, FilesComeFromTheirOwnEntriesWhateverTheLongNames) {
    const TempFolder scratch;
    const fs::path image = scratch / "names.ima";
    run_tool({"mkfs.fat", "-C", image.string(), "1440"});
    scratch.write("Demo.s41", bytes_of(demo_dir / "DEMO.S41"));
    scratch.write("averylongname.s41", bytes_of(demo_dir / "DEMO.S43"));
    run_tool({"mcopy", "-i", image.string(), (scratch / "Demo.s41").string(), "::Demo.s41"});
    run_tool({"mcopy", "-i", image.string(), (demo_dir / "DEMO.S42").string(), "::ZZZ.S41"});
    run_tool({"mcopy", "-i", image.string(), (scratch / "averylongname.s41").string(), "::"});
    // Demo.s41 keeps its long name under the short name OTHER.S41; the file of DEMO.S41 is DEMO.S42's.
    std::vector<std::uint8_t> bytes = bytes_of(image);
    const std::size_t root = root_offset(bytes);
    rename_short_name(bytes, root, "DEMO    S41", "OTHER   S41");
    rename_short_name(bytes, root, "ZZZ     S41", "DEMO    S41");
    // The long name of AVERYL~1.S41 forges a listing line of mdir's form.
    const std::u16string forged = u"\nFORGED   S41 9";
    std::size_t part = 0;
    for (std::size_t at = root; bytes[at] != 0; at += 32) {
        if (bytes[at + 11] != 0x0F) continue;
        const std::size_t order = bytes[at] & 0x1FU;  // 1 for the long name's first 13 characters
        constexpr std::array<std::size_t, 13> slots{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const std::size_t character = (order - 1) * 13 + i;
            const char16_t unit =
                character < forged.size() ? forged[character] : (character == forged.size() ? 0 : 0xFFFF);
            bytes[at + slots[i]] = static_cast<std::uint8_t>(unit & 0xFFU);
            bytes[at + slots[i] + 1] = static_cast<std::uint8_t>(unit >> 8U);
        }
        ++part;
    }
    ASSERT_GT(part, 0U);
    write_bytes(image, bytes);
    // Settings of the user's that would hide every eight-letter name, and a line mtools cannot read.
    scratch.write(".mtoolsrc", "MTOOLS_DOTTED_DIR=1\nthis is not a setting\n");
    const HomeFor home(scratch.path());

    ProgramMachine m;
    m.console.set_drive('B', image);
    Drives& drives = m.console.drives_for_testing();
    EXPECT_EQ(listing_of(drives, 'B'), (std::vector<std::string>{"AVERYL~1.S41", "DEMO    .S41", "OTHER   .S41"}));
    EXPECT_EQ(contents_of(drives, "B:DEMO.S41"), bytes_of(demo_dir / "DEMO.S42"));
    EXPECT_EQ(contents_of(drives, "B:OTHER.S41"), bytes_of(demo_dir / "DEMO.S41"));
    EXPECT_EQ(contents_of(drives, "B:AVERYL~1.S41"), bytes_of(demo_dir / "DEMO.S43"));
}

// A diskette's names in code page 437 beyond ASCII (written by DOS as they were typed) are listed
// as those codes, are found by a pattern of them (as the player's entry types them) and open; a
// name whose first code is 229 is held as 5 in the entry, and shown as 229.
TEST(FatImage, NamesInCodePage437AreListedAndOpen) {
    const TempFolder scratch;
    const fs::path image = scratch / "accents.ima";
    run_tool({"mkfs.fat", "-C", image.string(), "1440"});
    run_tool({"mcopy", "-i", image.string(), (demo_dir / "DEMO.S41").string(), "::AAA.S41"});
    run_tool({"mcopy", "-i", image.string(), (demo_dir / "DEMO.S42").string(), "::BBB.S42"});
    run_tool({"mcopy", "-i", image.string(), (demo_dir / "DEMO.S43").string(), "::CCC.S41"});
    std::vector<std::uint8_t> bytes = bytes_of(image);
    const std::size_t root = root_offset(bytes);
    rename_short_name(bytes, root, "AAA     S41", "\x90T\x90     S41");  // ÉTÉ.S41
    rename_short_name(bytes, root, "BBB     S42", "\x90T\x90     S42");
    rename_short_name(bytes, root, "CCC     S41", "\x05\xC9\xCD\xBB    S41");  // σ╔═╗.S41
    write_bytes(image, bytes);

    ProgramMachine m;
    m.console.set_drive('B', image);
    Drives& drives = m.console.drives_for_testing();
    EXPECT_EQ(listing_of(drives, 'B'),
              (std::vector<std::string>{"\x90T\x90     .S41", "\x90T\x90     .S42", "\xE5\xC9\xCD\xBB    .S41"}));
    std::vector<std::string> found;
    for (const DosEntry& entry : drives.find("B:\x90T\x90.S4?", Where::current()))
        found.push_back(entry.name.listing_entry());
    EXPECT_EQ(found, (std::vector<std::string>{"\x90T\x90     .S41", "\x90T\x90     .S42"}));
    EXPECT_EQ(contents_of(drives, "B:\x90T\x90.S41"), bytes_of(demo_dir / "DEMO.S41"));
    EXPECT_EQ(contents_of(drives, "B:\x90T\x90.S42"), bytes_of(demo_dir / "DEMO.S42"));
    EXPECT_EQ(contents_of(drives, "B:\xE5\xC9\xCD\xBB.S41"), bytes_of(demo_dir / "DEMO.S43"));

    // Saving under such a name is what it is on any image: the drive is only read.
    struct Raised {
        ErrorCode code;
    };
    struct ThrowingSink final : ErrorSink {
        [[noreturn]] void raise(ErrorCode code, const Where& /*where*/) override { throw Raised{code}; }
    } sink;
    Drives own(sink, host_media());
    FileService files(own, sink);
    own.set_drive('B', image);
    for (const char* name : {"B:\x90T\x90.S41", "B:\x90\x90.S41"}) {
        std::optional<ErrorCode> raised;
        try {
            files.write_file(name, bytes_of(demo_dir / "DEMO.S41"), Where::current());
        } catch (const Raised& error) {
            raised = error.code;
        }
        EXPECT_EQ(raised, ErrorCode::disk_write_protect) << name;
    }
    EXPECT_EQ(bytes_of(image), bytes);
}

// A FAT16 root directory of thousands of entries is listed whole: the set after them is found.
TEST(FatImage, ALargeRootDirectoryIsListedWhole) {
    const TempFolder scratch;
    const fs::path image = scratch / "crowded.img";
    run_tool({"mkfs.fat", "-C", "-F", "16", "-r", "7168", image.string(), "16384"});
    // 6500 empty files, written straight into the root directory; then DEMO.S41 after them.
    std::vector<std::uint8_t> bytes = bytes_of(image);
    const std::size_t root = root_offset(bytes);
    constexpr int crowd = 6500;
    for (int i = 0; i < crowd; ++i) {
        char name[16];  // 11 characters and the end, with room the compiler cannot rule out
        std::snprintf(name, sizeof name, "F%07dTXT", i);
        std::copy(name, name + 11,
                  bytes.begin() + static_cast<std::ptrdiff_t>(root + 32 * static_cast<std::size_t>(i)));
        bytes[root + 32 * static_cast<std::size_t>(i) + 11] = 0x20;
    }
    write_bytes(image, bytes);
    run_tool({"mcopy", "-i", image.string(), (demo_dir / "DEMO.S41").string(), "::DEMO.S41"});

    ProgramMachine m;
    m.console.set_drive('B', image);
    Drives& drives = m.console.drives_for_testing();
    EXPECT_EQ(drives.entries('B', Where::current()).size(), static_cast<std::size_t>(crowd) + 1);
    EXPECT_EQ(contents_of(drives, "B:DEMO.S41"), bytes_of(demo_dir / "DEMO.S41"));
}

// A compressed stream is unpacked to pass a member: the walks of a set are one for the view and one
// for its members in order, and a walk stops at its budget, so a member of twice the budget in a few
// hundred kilobytes of gzip is a media error, never unpacked whole.
TEST(ArchiveWalks, OneWalkForTheMembersOfASetAndABudgetForEachWalk) {
    const TempFolder scratch;
    std::vector<Member> members = demo_members("DEMO.S4", '8');
    for (Member& member : members) member.zeros_after = std::uint64_t{1} << 20U;  // 1 MiB each to unpack
    write_archive(scratch / "set.tgz", archive_write_set_format_pax_restricted, members, archive_write_add_filter_gzip);
    ArchiveMedium set(scratch / "set.tgz");
    const MediumView view = set.read_view();
    ASSERT_EQ(view.status, MediumStatus::ok);
    ASSERT_EQ(view.entries.size(), 8U);
    for (const MediumEntry& entry : view.entries) {
        OpenedMember opened = set.open(entry, 4096);
        ASSERT_EQ(opened.status, OpenStatus::ok) << entry.member;
        std::vector<std::uint8_t> bytes(4096);
        const MemberReader::Result read = opened.reader->read(bytes);
        EXPECT_FALSE(read.failed) << entry.member;
        bytes.resize(read.count);
        const std::vector<std::uint8_t> file = bytes_of(demo_dir / entry.member);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), bytes.begin())) << entry.member;
    }
    EXPECT_EQ(set.walks(), 2U);
    // Going back to the first member begins a walk afresh.
    EXPECT_EQ(set.open(view.entries.front(), 4096).status, OpenStatus::ok);
    EXPECT_EQ(set.walks(), 3U);

    Member bomb{"BOMB.DAT", {}};
    bomb.zeros_after = ArchiveMedium::walk_byte_limit * 2;
    write_archive(scratch / "bomb.tgz", archive_write_set_format_pax_restricted,
                  {bomb, {"DEMO.S41", bytes_of(demo_dir / "DEMO.S41")}}, archive_write_add_filter_gzip);
    ASSERT_LT(fs::file_size(scratch / "bomb.tgz"), ArchiveMedium::walk_byte_limit / 8);
    ArchiveMedium bombed(scratch / "bomb.tgz");
    EXPECT_EQ(bombed.read_view().status, MediumStatus::media_error);
}

// An archive damaged part way (cut short) keeps the members before the damage on the drive: they
// are listed and load; the damage is where the walk stops.
TEST(ArchiveWalks, DamagePartWayKeepsTheMembersBeforeIt) {
    const TempFolder scratch;
    write_archive(scratch / "cut.tar", archive_write_set_format_pax_restricted, demo_members("DEMO.S4", '8'));
    std::vector<std::uint8_t> bytes = bytes_of(scratch / "cut.tar");
    bytes.resize(bytes.size() / 2 + 100);  // inside the fifth member or so
    write_bytes(scratch / "cut.tar", bytes);

    ProgramMachine m;
    m.console.set_drive('B', scratch / "cut.tar");
    Drives& drives = m.console.drives_for_testing();
    const std::vector<std::string> listed = listing_of(drives, 'B');
    ASSERT_GE(listed.size(), 3U);
    EXPECT_LT(listed.size(), 8U);
    EXPECT_EQ(listed.front(), "DEMO    .S41");
    EXPECT_EQ(contents_of(drives, "B:DEMO.S41"), bytes_of(demo_dir / "DEMO.S41"));
    EXPECT_EQ(contents_of(drives, "B:DEMO.S42"), bytes_of(demo_dir / "DEMO.S42"));
}

// One member of an archive as a name of a set of hard links: ino is the file's, nlink its names.
struct Linked {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string hardlink;  // the earlier name it is a link to, for a tar
    la_int64_t ino = 0;
    unsigned nlink = 1;
};

void write_linked_archive(const fs::path& path, int (*set_format)(archive*), const std::vector<Linked>& members) {
    archive* writer = archive_write_new();
    ASSERT_EQ(set_format(writer), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const Linked& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, 1'000'000'000, 0);
        archive_entry_set_ino64(entry, member.ino);
        archive_entry_set_nlink(entry, member.nlink);
        if (!member.hardlink.empty()) archive_entry_set_hardlink(entry, member.hardlink.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << member.name;
        if (!member.bytes.empty()) archive_write_data(writer, member.bytes.data(), member.bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// Every name of a set of hard links reads the set's data, wherever the archive keeps it: a cpio
// (newc) after the last name, as `cpio -o -H newc` writes it, a tar with the first name (here one in
// a folder). A link to a name the archive does not hold is found and is no file.
TEST(ArchiveWalks, EveryNameOfASetOfHardLinksReadsItsData) {
    const TempFolder scratch;
    const std::vector<std::uint8_t> screen = bytes_of(demo_dir / "DEMO.S41");
    const std::vector<std::uint8_t> other = bytes_of(demo_dir / "DEMO.S42");
    write_linked_archive(scratch / "links.cpio", archive_write_set_format_cpio_newc,
                         {{"DEMO.S41", {}, {}, 7, 3},
                          {"./SUB/SAME.S41", {}, {}, 7, 3},
                          {"LINK.S41", screen, {}, 7, 3},
                          {"DEMO.S42", other, {}, 8, 1}});
    // As cpio lays a set out: the first name's header gives no data (its size field is zeros).
    const std::vector<std::uint8_t> cpio = bytes_of(scratch / "links.cpio");
    ASSERT_GT(cpio.size(), 62U);
    EXPECT_EQ(std::string(cpio.begin() + 54, cpio.begin() + 62), "00000000");
    write_linked_archive(scratch / "links.tar", archive_write_set_format_pax_restricted,
                         {{"SUB/DEMO.S41", screen, {}, 0, 1},
                          {"DEMO.S41", {}, "SUB/DEMO.S41", 0, 1},
                          {"LINK.S41", {}, "./DEMO.S41", 0, 1},
                          {"DEMO.S42", other, {}, 0, 1},
                          {"GONE.S41", {}, "NOWHERE.S41", 0, 1}});
    for (const std::string archive_name : {"links.cpio", "links.tar"}) {
        SCOPED_TRACE(archive_name);
        ProgramMachine m;
        m.console.set_drive('B', scratch / archive_name);
        Drives& drives = m.console.drives_for_testing();
        EXPECT_EQ(contents_of(drives, "B:DEMO.S41"), screen);
        EXPECT_EQ(contents_of(drives, "B:LINK.S41"), screen);
        EXPECT_EQ(contents_of(drives, "B:DEMO.S42"), other);
        const auto entry = drives.resolve("B:DEMO.S41", Where::current());
        ASSERT_TRUE(entry.has_value());
        EXPECT_TRUE(entry->regular);
    }
    ProgramMachine m;
    m.console.set_drive('B', scratch / "links.tar");
    const auto gone = m.console.drives_for_testing().resolve("B:GONE.S41", Where::current());
    ASSERT_TRUE(gone.has_value());
    EXPECT_FALSE(gone->regular);
}

}  // namespace
}  // namespace flipreel
