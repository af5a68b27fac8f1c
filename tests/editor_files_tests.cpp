// The editor's set on a drive: loading as the player loads (a damaged screen named, the others
// loaded), the bytes a saved screen gets, and saving that writes only what changed, asks before it
// overwrites what it should not, and never writes a read-only medium.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drive_fixture.hpp"
#include "editor/model/edit_session.hpp"
#include "editor/model/set_files.hpp"
#include "screenfile/screen_file.hpp"
#include "screenset/memory_image.hpp"

namespace flipreel::editor {
namespace {

namespace fs = std::filesystem;
using drive_testing::ConsoleOnDrive;

// Opened as binary so that every byte, line ends and 0x1A among them, arrives as it is stored. A
// file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An image of count bytes, byte i = i % 251 (every cell different, 0 and 26 among them).
std::vector<std::uint8_t> image_of(std::size_t count) {
    // 251 does not divide the 80 bytes of a 40-column row or the 2000 of its visible rows, so an
    // image shifted by a row or by that size does not match by chance.
    std::vector<std::uint8_t> image(count);
    for (std::size_t i = 0; i < count; ++i) image[i] = static_cast<std::uint8_t>(i % 251);
    return image;
}

// Writes another length into the header, low byte first: 2000 is 0x07D0 and becomes 0xD0, 0x07.
// The image stays as it is, so a header can promise more bytes than follow. The file is taken by
// value, so the caller's own copy does not change.
std::vector<std::uint8_t> with_length(std::vector<std::uint8_t> file, std::uint16_t length) {
    file[5] = static_cast<std::uint8_t>(length & 0xFFU);
    file[6] = static_cast<std::uint8_t>(length >> 8U);
    return file;
}

// The file must be at least as long as the header, or the range runs past its end.
std::vector<std::uint8_t> header_of(const std::vector<std::uint8_t>& file) {
    return {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(screen_header_size)};
}

// Bytes that follow the image in a file. A save has to carry them along, the closing 0x1A
// included.
const std::vector<std::uint8_t> trailer{'T', 'A', 'I', 'L', 0x1A};
// Differs from a blank cell and from the first cell of image_of, which is character 0 with
// attribute 1, so setting it is a real change on every screen here.
const Cell changed{'#', 0x4E};

TEST(SetFiles, ScreenFileBytes_KeptAndMade) {
    // One row is a file as read, what is done to the screen, and the saved file in three parts:
    // the header, the size of the image, and what follows the visible rows. The defaults describe
    // a changed first screen of 40 columns.
    struct Case {
        const char* what = "";
        std::vector<std::uint8_t> file;  // the file read; empty for a screen made in the editor
        int columns = 40;
        // The place of the screen in the set. It decides the offset in a header made afresh; a
        // header that was read keeps its own.
        int number = 1;
        bool change = true;  // the top left cell changed
        std::vector<std::uint8_t> header;
        std::size_t image_size = 0;
        std::vector<std::uint8_t> after_visible;  // what follows the visible rows in the saved file
    };
    // A segment and an offset that a new file would not get, 48 bytes more than the 2000 that are
    // visible, and a trailer: each would be lost if the file were built anew.
    const std::vector<std::uint8_t> odd = make_screen_file(image_of(2048), 0x1234, 0x0040, trailer);
    const std::vector<std::uint8_t> long_image = image_of(5000);
    // The header is the marker, then segment, offset and length, each low byte first. A 40-column
    // page takes 0x0800 bytes, so screen 3 starts at 0x1000, written 0x00, 0x10. An 80-column page
    // takes 0x1000, which gives screen 2 the same offset. The length 5000 is 0x1388, written 0x88,
    // 0x13.
    const Case cases[] = {
        {"a new 40-column screen: the third page's offset, length 2000",
         {},
         40,
         3,
         true,
         {0xFD, 0x00, 0xB8, 0x00, 0x10, 0xD0, 0x07},
         2000,
         {}},
        {"a new 80-column screen", {}, 80, 2, true, {0xFD, 0x00, 0xB8, 0x00, 0x10, 0xA0, 0x0F}, 4000, {}},
        {"unchanged: the bytes as read", odd, 40, 5, false, header_of(odd), 2048,
         std::vector<std::uint8_t>(odd.begin() + 7 + 2000, odd.end())},
        {"changed: header, spare page bytes and what follows kept", odd, 40, 5, true, header_of(odd), 2048,
         std::vector<std::uint8_t>(odd.begin() + 7 + 2000, odd.end())},
        {"changed, a short image: the length grows to the visible rows",
         make_screen_file(image_of(1000), 7, 9, trailer),
         40,
         1,
         true,
         {0xFD, 7, 0, 9, 0, 0xD0, 0x07},
         2000,
         trailer},
        {"changed, an image longer than a page: all of it kept",
         make_screen_file(long_image, 0xB800, 0),
         40,
         1,
         true,
         {0xFD, 0, 0xB8, 0, 0, 0x88, 0x13},
         5000,
         std::vector<std::uint8_t>(long_image.begin() + 2000, long_image.end())},
        {"changed, an image cut short: the header kept, the length the visible rows",
         with_length(make_screen_file(image_of(1500), 0xB800, 0x0800), 2000),
         40,
         2,
         true,
         {0xFD, 0, 0xB8, 0, 0x08, 0xD0, 0x07},
         2000,
         {}},
        {"changed, not a screen file: made afresh",
         {'M', 'Z', 1, 2, 3, 4, 5, 6, 7, 8},
         40,
         4,
         true,
         {0xFD, 0x00, 0xB8, 0x00, 0x18, 0xD0, 0x07},
         2000,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen(c.columns);
        // A screen with a file gets it through source_from_file, so it remembers the bytes it came
        // from; the others begin blank with no source.
        if (!c.file.empty()) screen = Screen(source_from_file("DEMO.S41", c.file, c.columns), c.columns);
        if (c.change) screen.set_cell({0, 0}, changed);
        const std::vector<std::uint8_t> saved = screen_file_bytes(screen, c.number);
        // Ends the test on a short result, since header_of and the iterator sums below would run
        // past its end.
        ASSERT_GE(saved.size(), screen_header_size + visible_image_size(c.columns));
        EXPECT_EQ(header_of(saved), c.header);
        // The saved bytes are read back as a screen file: even those made from a short, cut or
        // foreign file must now parse without a problem.
        const ScreenFileParts parts = parse_screen_file(saved);
        EXPECT_EQ(parts.problem, std::nullopt);
        EXPECT_EQ(parts.image.size(), c.image_size);
        // The visible rows are the screen's cells.
        const std::vector<std::uint8_t> visible = screen.image();
        // Only as many bytes as the visible rows are compared; the image may go on with spare
        // bytes, which the next check covers.
        EXPECT_TRUE(std::equal(visible.begin(), visible.end(), parts.image.begin()));
        EXPECT_EQ(std::vector<std::uint8_t>(
                      saved.begin() + static_cast<std::ptrdiff_t>(7 + visible_image_size(c.columns)), saved.end()),
                  c.after_visible);
        if (!c.change) {
            // Without a change the whole file must be equal, byte for byte, not just its parts.
            EXPECT_EQ(saved, c.file);
        }
    }
}

// Writes and reads the files straight in the folder behind drive A:, so a test judges what is
// really on the drive and not what the editor reports. The drives are the console's own, which
// lets the player's load see the same files.
struct EditorFiles : ConsoleOnDrive {
    Drives& drives() { return console.drives(); }
    void put(const std::string& name, const std::vector<std::uint8_t>& bytes) const { drive_a.write(name, bytes); }
    [[nodiscard]] std::vector<std::uint8_t> file(const std::string& name) const { return bytes_of(drive_a / name); }
};

TEST_F(EditorFiles, Load_ADamagedScreenIsNamedAndTheOthersLoad) {
    put("DEMO.S41", make_screen_file(image_of(2000)));
    std::vector<std::uint8_t> not_marked = make_screen_file(image_of(2000));
    // Byte 0 is the marker; without it the rest of the file, though complete, is not taken as an
    // image.
    not_marked[0] = 0x00;
    put("DEMO.S43", not_marked);
    // The header promises 2000 bytes, but only 900 follow.
    put("DEMO.S44", with_length(make_screen_file(image_of(900)), 2000));
    put("DEMO.S49", make_screen_file(image_of(2000)));  // no screen number
    put("DEMO.S81", make_screen_file(image_of(4000)));  // the 40-column files come first

    // Drive and name are given in small letters; the identity has them in capitals.
    const LoadedSet loaded = load_set(drives(), 'a', "demo");
    EXPECT_TRUE(loaded.found);
    EXPECT_EQ(loaded.set.identity, (SetIdentity{'A', "DEMO", 40}));
    // S41, S43 and S44 become screens 0, 1 and 2: a missing number leaves no gap, and a damaged
    // file still takes its place.
    ASSERT_EQ(loaded.set.screens.size(), 3U);
    EXPECT_EQ(loaded.problems, (std::vector<std::string>{"DEMO.S43: Bad file mode", "DEMO.S44: Input past end"}));
    EXPECT_EQ(loaded.set.screens[0].image(), image_of(2000));
    EXPECT_TRUE(loaded.set.screens[0].as_read());
    EXPECT_EQ(loaded.set.screens[1].source()->load_error, "Bad file mode");
    EXPECT_EQ(loaded.set.screens[1].cell({0, 0}), blank_cell) << "nothing copied from a file that is not a screen file";
    EXPECT_EQ(loaded.set.screens[2].cell({0, 0}), (Cell{0, 1}));
    // Cell (11,9) is number 11 * 40 + 9 = 449, so its bytes are 898 and 899, the last two of the
    // 900.
    EXPECT_EQ(loaded.set.screens[2].cell({11, 9}), (Cell{898 % 251, 899 % 251})) << "the last cell that was there";
    EXPECT_EQ(loaded.set.screens[2].cell({11, 10}), blank_cell);
    // by_number is indexed by the file's number less one, not by the screen's place: index 2 is
    // S43 although its screen is number 1 in the set, and index 1 is the absent S42.
    EXPECT_EQ(loaded.files.by_number[2], std::optional(not_marked));
    EXPECT_FALSE(loaded.files.by_number[1].has_value());
}

TEST_F(EditorFiles, Load_WidthsLimitsAndMissingDrives) {
    // One file more than a set of 80-column screens can hold. The fifth is named as a problem and
    // the first four still load.
    for (int number = 1; number <= 5; ++number)
        put("WIDE.S8" + std::to_string(number), make_screen_file(image_of(4000)));
    const LoadedSet wide = load_set(drives(), 'A', "WIDE");
    EXPECT_EQ(wide.set.identity.columns, 80);
    EXPECT_EQ(wide.set.screens.size(), 4U);
    EXPECT_EQ(wide.problems,
              std::vector<std::string>{"WIDE.S85 is not loaded: a set of 80-column screens has 4 screens"});

    // A name without files is not an error: the result is a set of one screen, ready to be drawn
    // on.
    const LoadedSet none = load_set(drives(), 'A', "NONE");
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.set.screens.size(), 1U);
    EXPECT_TRUE(none.problems.empty());

    // The folder does not exist, so the drive itself is not ready. That is reported as a problem,
    // unlike a set that is merely absent.
    console.set_drive('B', drive_a / "gone");
    const LoadedSet unready = load_set(drives(), 'B', "DEMO");
    EXPECT_FALSE(unready.found);
    EXPECT_EQ(unready.problems, std::vector<std::string>{"B: Disk not Ready"});
}

TEST_F(EditorFiles, Save_OnlyWhatChanged_AndWhatThePlayerLoads) {
    for (int number = 1; number <= 3; ++number) {
        // The images are 2001, 2002 and 2003 bytes long, so header and last image byte tell which
        // file a screen came from.
        put("ANIM.S4" + std::to_string(number),
            make_screen_file(image_of(2000 + static_cast<std::size_t>(number)), 0xB800, 0, trailer));
    }
    // The lambda is called at once, so the copies are taken before any save and can be const.
    const auto before = [&] {
        std::vector<std::vector<std::uint8_t>> files;
        for (int number = 1; number <= 3; ++number) files.push_back(file("ANIM.S4" + std::to_string(number)));
        return files;
    }();
    LoadedSet loaded = load_set(drives(), 'A', "ANIM");
    EditSession session(loaded.set);

    // A change undone: nothing is written, every file as it was.
    session.go_to_screen(1);
    session.type('x');
    session.undo();
    SaveReport report = save_set(drives(), session.set(), loaded.files);
    EXPECT_EQ(report.result, SaveReport::Result::saved);
    EXPECT_EQ(report.files_written, 0);

    // The second screen deleted: the third moves into its file, the third file goes.
    ASSERT_TRUE(session.delete_screen().ok());
    // Goes into the former third screen, which came into view when the second was deleted. It has
    // both moved and changed, yet its file is written once.
    session.type('y');
    report = save_set(drives(), session.set(), loaded.files);
    EXPECT_EQ(report.result, SaveReport::Result::saved) << report.message;
    EXPECT_EQ(report.files_written, 1);
    EXPECT_EQ(report.files_removed, 1);
    EXPECT_EQ(file("ANIM.S41"), before[0]);
    EXPECT_FALSE(fs::exists(drive_a / "ANIM.S43"));
    const std::vector<std::uint8_t> second = file("ANIM.S42");
    // Header and ending belong to the screen and move with it: the length is 2003 from the old
    // S43, not 2002 from the S42 that was overwritten.
    EXPECT_EQ(header_of(second), header_of(before[2]));
    // Six bytes are the five of the trailer and the last one of the image before it.
    EXPECT_EQ(std::vector<std::uint8_t>(second.end() - 6, second.end()),
              std::vector<std::uint8_t>(before[2].end() - 6, before[2].end()));

    // What was written is what the player's load puts in a page.
    console.set_width(40);
    load_memory_image(console, "ANIM.S42", 0xB800, 0);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 40; ++column) {
            // The display counts rows and columns from 1, the session from 0. The checks are
            // ASSERTs so that a wrong load stops at its first cell instead of reporting up to a
            // thousand.
            const Cell cell = session.screen(1).cell({row - 1, column - 1});
            ASSERT_EQ(console.display().cell_char(0, row, column), cell.character) << row << "," << column;
            ASSERT_EQ(console.display().cell_attribute(0, row, column), cell.attribute) << row << "," << column;
        }
    }
    // The session still differs from the set first loaded, so a save that compared with that alone
    // would write again.
    EXPECT_EQ(save_set(drives(), session.set(), loaded.files).files_written, 0) << "saved twice, written once";
}

TEST_F(EditorFiles, Save_AsksBeforeOverwritingWhatItShouldNot) {
    std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o'};
    put("ODD.S41", make_screen_file(image_of(2000)));
    put("ODD.S42", text);
    LoadedSet loaded = load_set(drives(), 'A', "ODD");
    EditSession session(loaded.set);
    session.go_to_screen(1);
    session.type('x');  // the screen that was not a screen file
    session.go_to_screen(0);
    session.type('x');
    // Happens after the load, so the bytes on the drive no longer match those kept in
    // loaded.files.
    put("ODD.S41", make_screen_file(image_of(1999)));  // changed by someone else meanwhile

    SaveReport report = save_set(drives(), session.set(), loaded.files);
    EXPECT_EQ(report.result, SaveReport::Result::needs_answer);
    // One question for each file in doubt, in the order of the screens and not of the edits: the
    // second screen was changed first.
    ASSERT_EQ(report.questions.size(), 2U);
    EXPECT_EQ(report.questions[0].file_name, "ODD.S41");
    EXPECT_EQ(report.questions[0].reason, "has changed on the drive since it was read");
    EXPECT_EQ(report.questions[1].file_name, "ODD.S42");
    EXPECT_EQ(report.questions[1].reason, "is not a screen file");
    // Neither file may be touched while a question is open, or a refusal would come too late for
    // half of the set.
    EXPECT_EQ(file("ODD.S42"), text) << "nothing is written before the answer";

    // The same call with the answer added; both files are now written, and the text file gets the
    // marker in place of its h.
    report = save_set(drives(), session.set(), loaded.files, Overwrite::agreed);
    EXPECT_EQ(report.result, SaveReport::Result::saved);
    EXPECT_EQ(report.files_written, 2);
    EXPECT_EQ(file("ODD.S42")[0], screen_file_marker);

    // A new set given the name of one the editor never read.
    EditSession fresh(ScreenSet::fresh({'A', "", 40}));
    fresh.type('z');
    // An empty record: as far as this save knows, no file on the drive was read by the editor.
    SetFiles none;
    // Refused, not asked: agreeing to overwrite would not give the set a name.
    EXPECT_EQ(save_set(drives(), fresh.set(), none).result, SaveReport::Result::refused) << "no name yet";
    fresh.rename('A', "ODD");
    report = save_set(drives(), fresh.set(), none);
    EXPECT_EQ(report.result, SaveReport::Result::needs_answer);
    // The set has one screen, so only ODD.S41 is in its way. ODD.S42 lies beyond its end and would
    // be removed if it were one of the set's own files.
    ASSERT_EQ(report.questions.size(), 1U);
    EXPECT_EQ(report.questions[0].reason, "was not read by the editor: another set of this name?");
    EXPECT_TRUE(fs::exists(drive_a / "ODD.S42")) << "files the editor never read are never removed";
}

TEST_F(EditorFiles, Save_AReadOnlyDriveIsRefused) {
    put("ZIP.S41", make_screen_file(image_of(2000)));
    drive_testing::TempFolder zips;
    const std::string zip = (zips / "set.zip").string();
    // Needs a POSIX shell and the zip program; without them the test stops here. The cd keeps
    // folders out of the archive, so ZIP.S41 lies at its root, and the quotes allow for spaces in
    // the paths.
    ASSERT_EQ(std::system(("cd '" + drive_a.path().string() + "' && zip -q -X '" + zip + "' ZIP.S41").c_str()), 0);
    const std::vector<std::uint8_t> archive = bytes_of(zip);
    console.set_drive('B', zip);

    LoadedSet loaded = load_set(drives(), 'B', "ZIP");
    // Reading from an archive works as from a folder; only the save is turned down.
    ASSERT_TRUE(loaded.found);
    EditSession session(loaded.set);
    session.type('x');
    const SaveReport report = save_set(drives(), session.set(), loaded.files);
    EXPECT_EQ(report.result, SaveReport::Result::refused);
    EXPECT_EQ(report.message, "B: is an archive, which is only read");
    // The same sentence can be had before a save is tried; a drive that can be written gives
    // std::nullopt.
    EXPECT_EQ(unwritable_drive(drives(), 'B'), "B: is an archive, which is only read");
    EXPECT_EQ(unwritable_drive(drives(), 'A'), std::nullopt);
    // The archive must be the same to the last byte, not only hold the same screen.
    EXPECT_EQ(bytes_of(zip), archive);
}

// The check splits off the drive, turns the name into capitals and then judges it. An empty
// problem means that the name can be used.
TEST(SetFiles, CheckSetName) {
    struct Case {
        const char* typed;
        char drive;
        const char* name;
        const char* problem;
    };
    // "b:Anim8" gives drive B and ANIM8; without a prefix the drive is A. Eight characters pass
    // and nine do not. A name that fails is still returned in capitals, as with MY-SET, but behind
    // a wrong drive letter it comes back empty.
    const Case cases[] = {
        {"demo", 'A', "DEMO", ""},
        {"b:Anim8", 'B', "ANIM8", ""},
        {"12345678", 'A', "12345678", ""},
        {"123456789", 'A', "123456789", "A set name has 1 to 8 letters or digits"},
        {"", 'A', "", "A set name has 1 to 8 letters or digits"},
        {"a:", 'A', "", "A set name has 1 to 8 letters or digits"},
        {"my-set", 'A', "MY-SET", "A set name has 1 to 8 letters or digits"},
        {"demo.s41", 'A', "DEMO.S41", "A set name has 1 to 8 letters or digits"},
        {"con", 'A', "CON", "CON is the name of a device"},
        {"b:lpt1", 'B', "LPT1", "LPT1 is the name of a device"},
        {"c:demo", 'C', "", "The drive is A: or B:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const SetNameCheck check = check_set_name(c.typed);
        EXPECT_EQ(check.drive, c.drive);
        EXPECT_EQ(check.name, c.name);
        EXPECT_EQ(check.problem, c.problem);
    }
}

}  // namespace
}  // namespace flipreel::editor
