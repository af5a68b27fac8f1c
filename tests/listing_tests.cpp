// Drives in the 8 + 3 view and the directory listing: patterns, names, the entry grid, errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/drives.hpp"
#include "drive_fixture.hpp"

namespace flipreel {
namespace {

using drive_testing::ConsoleOnDrive;
using drive_testing::TempFolder;

// Checks how names become blank-padded fields of eight and three characters, how patterns match
// them, and how a host folder is listed and searched through that view. The first tests call the
// name and pattern functions on tables of cases. The Listing tests then create files in a
// temporary folder, call list_files and read the result back from the screen cells and the cursor.
// The last ones query the drives directly for sort order and for the host path behind a name. Both
// routes depend on the same folding to capitals, so a file must be found under the name that it is
// listed with.
DosName dos(std::string_view name, std::string_view extension) {
    DosName result;
    // Positions past the given text keep the blanks of a new DosName. Lengths aren't checked, so
    // callers must pass at most eight and three characters.
    for (std::size_t i = 0; i < name.size(); ++i) result.name[i] = name[i];
    for (std::size_t i = 0; i < extension.size(); ++i) result.extension[i] = extension[i];
    return result;
}

TEST(Drives, ListingEntry_SeparatorOnlyWithExtension) {
    // An entry is twelve characters wide whatever the name: eight, a separator, three. The
    // separator is a point only if there is an extension, otherwise a blank.
    EXPECT_EQ(dos("SHOW", "S41").listing_entry(), "SHOW    .S41");
    EXPECT_EQ(dos("SHOW", "S4").listing_entry(), "SHOW    .S4 ");
    EXPECT_EQ(dos("README", "").listing_entry(), "README      ");
    EXPECT_EQ(dos("KINEDIT", "EXE").listing_entry(), "KINEDIT .EXE");
}

TEST(Drives, ParsePattern_DriveFieldsAndOddInput) {
    struct Case {
        std::string_view pattern;
        char drive;
        std::string_view entry;
    };
    // The first point splits the fields, so A.B.C leaves B.C as the extension. A drive is taken
    // only from a letter before a colon; in 1:X all three characters stay in the name.
    const Case cases[] = {
        {"show.s4?", '\0', "SHOW    .S4?"},    {"b:Show.S8?", 'B', "SHOW    .S8?"},
        {"A:", 'A', "            "},           {"", '\0', "            "},
        {"KINEDIT.EXE", '\0', "KINEDIT .EXE"}, {"ABCDEFGHIJ.KLMNO", '\0', "ABCDEFGH.KLM"},  // cut to the fields
        {"A.B.C", '\0', "A       .B.C"},                                      // the second point can never match
        {".", '\0', "            "},           {"::", '\0', "::          "},  // no drive without a letter
        {"1:X", '\0', "1:X         "},
    };
    for (const Case& c : cases) {
        const DosPattern parsed = parse_pattern(c.pattern);
        EXPECT_EQ(parsed.drive, c.drive) << c.pattern;
        std::string fields(parsed.fields.name.begin(), parsed.fields.name.end());
        // A blank first character means an empty extension, which gets a blank separator, as in a
        // listing entry.
        fields += parsed.fields.extension[0] == ' ' ? ' ' : '.';
        fields.append(parsed.fields.extension.begin(), parsed.fields.extension.end());
        EXPECT_EQ(fields, c.entry) << c.pattern;
    }
}

TEST(Drives, Matches_WildcardCoversPaddingOtherwiseEqual) {
    struct Case {
        std::string_view pattern;
        DosName entry;
        bool expected;
    };
    // Matching goes by position over the padded fields. A pattern without an extension therefore
    // asks for three blanks there, so SHOW doesn't match SHOW.S41, and A: asks for an entirely
    // blank name, which A is not.
    const Case cases[] = {
        {"SHOW.S4?", dos("SHOW", "S41"), true},
        {"SHOW.S4?", dos("SHOW", "S4"), true},  // '?' matches the padding blank
        {"SHOW.S4?", dos("SHOW", "S81"), false},
        {"SHOW.S4?", dos("SHOWX", "S41"), false},
        {"SHOW.S4?", dos("SHO", "S41"), false},
        {"????????.???", dos("A", ""), true},
        {"show.s41", dos("SHOW", "S41"), true},
        {"SHOW", dos("SHOW", ""), true},
        {"SHOW", dos("SHOW", "S41"), false},
        {"A:", dos("A", ""), false},
    };
    for (const Case& c : cases) EXPECT_EQ(matches(parse_pattern(c.pattern), c.entry), c.expected) << c.pattern;
}

TEST(Drives, DosNameFor_OnlyNamesThatFitEightPlusThree) {
    struct Case {
        std::string_view host;
        std::optional<std::string_view> entry;
    };
    // Small letters are folded to capitals, but a name that is too long is refused, not cut as a
    // pattern is. An empty name field, as in .S41, and a point with nothing after it, as in SHOW.,
    // are refused too.
    const Case cases[] = {
        {"SHOW.S41", "SHOW    .S41"},
        {"show.s41", "SHOW    .S41"},
        {"README", "README      "},
        {"A", "A           "},
        {"12345678.123", "12345678.123"},
        {"!#$%&'()._-@", "!#$%&'()._-@"},  // punctuation DOS allows, in both fields
        {"^_`{}~.a-1", "^_`{}~  .A-1"},
        {"123456789.S41", std::nullopt},
        {"SHOW.S411", std::nullopt},
        {".hidden", std::nullopt},
        {".S41", std::nullopt},
        {"SHOW.", std::nullopt},
        {"A.B.C", std::nullopt},
        {"WITH SP.S41", std::nullopt},
        {"caf\xC3\xA9.S41", std::nullopt},
        {"A+B.S41", std::nullopt},
        {"A*.S41", std::nullopt},
        {"A?.S41", std::nullopt},
        {"A:B", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<DosName> name = dos_name_for(c.host);
        // This has to stop the test on a mismatch: the comparison below reads c.entry, which holds
        // a value only if name should.
        ASSERT_EQ(name.has_value(), c.entry.has_value()) << c.host;
        if (name) {
            EXPECT_EQ(name->listing_entry(), *c.entry) << c.host;
        }
    }
}

// A diskette's names are code page 437 characters: codes 128-255 are allowed in both fields, as
// they are, under the same rules of length, points and punctuation; a host name holds none.
TEST(Drives, DosNameInCodePage_AlsoTakesCodesFrom128) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> entry;
    };
    // Only ASCII letters are folded: in the row with code 0x82 the t becomes T while 0x82 stays.
    // Blanks, control codes, plus signs and second points are refused here as well.
    const Case cases[] = {
        {"\x90T\x90.S41", "\x90T\x90     .S41"},                          // ÉTÉ.S41
        {"\xE5\xC9\xCD\xBB.\x80\xFF", "\xE5\xC9\xCD\xBB    .\x80\xFF "},  // box drawing, Ç and code 255
        {"show.s41", "SHOW    .S41"},
        {"\x82t\x82.s41", "\x82T\x82     .S41"},  // small accented letters stay as typed
        {"\x90\x90\x90\x90\x90\x90\x90\x90\x90.S41", std::nullopt},
        {"\x90 T.S41", std::nullopt},
        {"\x90+.S41", std::nullopt},
        {"\x90\x01.S41", std::nullopt},
        {"\x90.\x90.\x90", std::nullopt},
        {".\x90", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<DosName> name = dos_name_in_code_page(c.name);
        ASSERT_EQ(name.has_value(), c.entry.has_value()) << c.name;
        if (name) {
            EXPECT_EQ(name->listing_entry(), *c.entry) << c.name;
        }
        const bool beyond_ascii = std::any_of(c.name.begin(), c.name.end(), [](char ch) { return ch < 0; });
        // Rows of plain ASCII, such as show.s41, are left out because the host rule accepts some
        // of them.
        if (beyond_ascii) {
            EXPECT_FALSE(dos_name_for(c.name).has_value()) << c.name;  // the host rule stays ASCII
        }
    }
}

TEST(Drives, IsDeviceName_AnyCaseExtensionOrDrive) {
    // Only the part between the drive and the point counts, so con.s41 is still the device CON.
    for (const std::string_view name :
         {"CON", "con.s41", "A:PRN", "aux.txt", "NUL", "COM1", "com4.x", "LPT1", "b:lpt3.S81"}) {
        EXPECT_TRUE(Drives::is_device_name(name)) << name;
    }
    // The whole name must be equal, so CONS and XCON are ordinary names, and the port numbers end
    // at COM4 and LPT3.
    for (const std::string_view name : {"CONS.S41", "COM5", "LPT4", "COM", "SHOW.S41", "", "A:", "XCON"}) {
        EXPECT_FALSE(Drives::is_device_name(name)) << name;
    }
}

// Each test starts on an empty 40-column page with the cursor at the top left, so the first entry
// is expected in row 1. A test that lists again calls start_listing first to get the same start.
struct Listing : ConsoleOnDrive {
    Listing() { start_listing(40); }

    void start_listing(int width) {
        console.set_width(width);
        console.clear_page();
        console.locate(1, 1);
    }
    // Reads one row of the active page over the full current width, so the result has 40 or 80
    // characters, trailing blanks included. Rows and columns count from 1.
    std::string row_text(int row) const {
        std::string text;
        for (int c = 1; c <= console.display().width(); ++c) {
            text += static_cast<char>(console.display().cell_char(console.display().active_page(), row, c));
        }
        return text;
    }
    void write_numbered(int count, std::string_view extension) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            // The zero-padded number makes the sorted order equal to the numeric order. The
            // extension is copied to a string because %s needs a terminating zero, which a
            // string_view doesn't promise.
            std::snprintf(name, sizeof name, "F%03d.%s", i, std::string(extension).c_str());
            drive_a.write(name);
        }
    }
    // Row text cut to n characters: blank rows hold blanks (row 25 holds character 0 after a clear).
    std::string row_start(int row, std::size_t n) const { return row_text(row).substr(0, n); }
};

TEST_F(Listing, ListFiles_GridAt40And80Columns) {
    struct Case {
        int width, files;
        std::vector<int> entries_per_row;
        int end_row;
    };
    // Entries take twelve columns with one blank between them: three need 38 of 40 columns, six
    // need 77 of 80. A full last row must not be followed by an extra empty line, so three files
    // end on row 2 and four on row 3.
    const Case cases[] = {
        {40, 1, {1}, 2},    {40, 3, {3}, 2},  // the row's own line end, no second one
        {40, 4, {3, 1}, 3},                   // the fourth entry on row 2, then a final line end
        {80, 6, {6}, 2},    {80, 7, {6, 1}, 3}, {80, 13, {6, 6, 1}, 4},
    };
    for (const Case& c : cases) {
        // A new folder for each case, set as drive A, keeps the files of earlier cases out of the
        // count.
        TempFolder folder;
        console.set_drive('A', folder.path());
        for (int i = 0; i < c.files; ++i) folder.write("F" + std::to_string(100 + i) + ".S41");
        start_listing(c.width);
        console.list_files("F???.S4?");
        int next = 0;
        for (std::size_t r = 0; r < c.entries_per_row.size(); ++r) {
            std::string expected;
            for (int k = 0; k < c.entries_per_row[r]; ++k) {
                // The blank goes between entries only; the rest of the row is filled by the resize
                // below.
                if (k > 0) expected += ' ';
                expected += "F" + std::to_string(100 + next++) + "    .S41";
            }
            expected.resize(static_cast<std::size_t>(c.width), ' ');
            EXPECT_EQ(row_text(static_cast<int>(r) + 1), expected) << c.width << " columns, " << c.files << " files";
        }
        // The row after the last entry must be blank, which shows that nothing was listed twice or
        // wrapped.
        EXPECT_EQ(row_text(static_cast<int>(c.entries_per_row.size()) + 1),
                  std::string(static_cast<std::size_t>(c.width), ' '));
        EXPECT_EQ(console.cursor_row(), c.end_row) << c.width << "/" << c.files;
        EXPECT_EQ(console.cursor_column(), 1) << c.width << "/" << c.files;
    }
}

TEST_F(Listing, ListFiles_ExactColumnsOfSeparatorAndScreenNumber) {
    drive_a.write("SHOW.S41");
    drive_a.write("SHOW.S43");
    drive_a.write("SHOW.S47");
    console.list_files("SHOW.S4?");
    EXPECT_EQ(row_text(1), "SHOW    .S41 SHOW    .S43 SHOW    .S47  ");
    // Entries start at columns 1, 14 and 27, thirteen apart. The point is the ninth character,
    // hence 9, 22 and 35; the last character of the extension is the twelfth, hence 12, 25 and 38.
    for (const int column : {9, 22, 35}) EXPECT_EQ(console.read_screen_char(1, column), '.');
    EXPECT_EQ(console.read_screen_char(1, 12), '1');
    EXPECT_EQ(console.read_screen_char(1, 25), '3');
    EXPECT_EQ(console.read_screen_char(1, 38), '7');
}

TEST_F(Listing, ListFiles_TwoCharExtensionAndNoExtension) {
    drive_a.write("SHOW.S4");
    drive_a.write("SHOW.S41");
    console.list_files("SHOW.S4?");
    // S4 comes before S41 because its padding blank sorts below the digit.
    EXPECT_EQ(row_start(1, 25), "SHOW    .S4  SHOW    .S41");
    EXPECT_EQ(console.read_screen_char(1, 12), ' ');

    drive_a.write("SHOW");
    start_listing(40);
    console.list_files("SHOW");
    EXPECT_EQ(row_start(1, 12), "SHOW        ");
    // No point in the row also shows that SHOW.S4 and SHOW.S41, still in the folder, weren't
    // matched.
    EXPECT_EQ(row_text(1).find('.'), std::string::npos);
}

TEST_F(Listing, ListFiles_SmallLettersAndDrivePrefixListTheSame) {
    drive_a.write("SHOW.S41");
    drive_a.write("SHOW.S82");
    TempFolder drive_b;
    drive_b.write("SHOW.S41");
    drive_b.write("SHOW.S82");
    console.set_drive('B', drive_b.path());

    const std::string expected = "SHOW    .S41 SHOW    .S82";
    for (const std::string_view pattern :
         {"SHOW.S??", "show.s??", "Show.S??", "a:SHOW.S??", "B:SHOW.S??", "b:show.s??"}) {
        start_listing(40);
        console.list_files(pattern);
        EXPECT_EQ(row_start(1, 25), expected) << pattern;
        EXPECT_EQ(console.cursor_row(), 2) << pattern;
    }
    // Drive B: really is searched: a file only there is found only with its prefix.
    drive_b.write("ONLYB.S41");
    start_listing(40);
    console.list_files("B:ONLYB.S41");
    EXPECT_EQ(row_start(1, 12), "ONLYB   .S41");
    // Without a prefix drive B isn't searched, although the file is there.
    EXPECT_EQ(trapped_error([&] { console.list_files("ONLYB.S41"); }), ErrorCode::file_not_found);
}

TEST_F(Listing, ListFiles_MoreThan69MatchesScrollThePage) {
    // Three entries a row make 72 files fill 24 rows. With 69 files the cursor would end on row 24
    // and nothing would scroll.
    write_numbered(72, "S41");
    console.list_files("F???.S41");
    // 24 rows of three entries; the line end on row 24 scrolled the first row away.
    EXPECT_EQ(row_start(1, 4), "F003");
    EXPECT_EQ(row_start(23, 4), "F069");
    // Index 26 is column 27, where the third entry of the row starts. F071 is the last file, so no
    // entry was lost at the bottom.
    EXPECT_EQ(row_text(23).substr(26, 4), "F071");
    EXPECT_EQ(row_text(24), std::string(40, ' '));
    EXPECT_EQ(console.cursor_row(), 24);
    EXPECT_EQ(console.cursor_column(), 1);
}

TEST_F(Listing, ListFiles_NoMatchMissingDriveAndMissingFolder) {
    drive_a.write("SHOW.S41");
    console.locate(3, 5);
    console.print_text("MARK");
    // MARK, printed from column 5, leaves the cursor at column 9. A failed listing must change
    // neither the text nor the cursor, which the loop checks after each error.
    const std::string before = row_text(3);
    struct Case {
        std::string_view pattern;
        ErrorCode code;
    };
    const Case cases[] = {
        {"NONE.S4?", ErrorCode::file_not_found},
        {"B:SHOW.S41", ErrorCode::file_not_found},  // drive B: is not configured
        {"C:SHOW.S41", ErrorCode::file_not_found},
        {"A:", ErrorCode::file_not_found},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trapped_error([&] { console.list_files(c.pattern); }), c.code) << c.pattern;
        EXPECT_EQ(row_text(3), before) << c.pattern;
        EXPECT_EQ(console.cursor_row(), 3) << c.pattern;
        EXPECT_EQ(console.cursor_column(), 9) << c.pattern;
    }

    // A configured drive whose folder is gone, or is a file: the drive is not ready.
    console.set_drive('B', drive_a / "GONE");
    EXPECT_EQ(trapped_error([&] { console.list_files("B:SHOW.S41"); }), ErrorCode::disk_not_ready);
    console.set_drive('B', drive_a / "SHOW.S41");
    EXPECT_EQ(trapped_error([&] { console.list_files("B:SHOW.S41"); }), ErrorCode::disk_not_ready);
    EXPECT_EQ(row_text(3), before);
    // Removing the drive again: it has no entries.
    console.set_drive('B', {});
    // An unconfigured drive is reported as having no such file, unlike a configured one whose
    // folder can't be read.
    EXPECT_EQ(trapped_error([&] { console.list_files("B:SHOW.S41"); }), ErrorCode::file_not_found);
}

TEST_F(Listing, ListFiles_HostNamesOutsideTheViewAreNotListed) {
    for (const std::string_view name : {"averylongname.s41", ".hidden.s41", ".S41", "with space.s41", "caf\xC3\xA9.s41",
                                        "a.b.s41", "SHOW.S411", "plus+.s41", "trail."}) {
        drive_a.write(name);
    }
    drive_a.write("lower.s41");
    // These three names differ only in case and fold to the same entry, so the listing shows
    // FOLD.S42 once.
    drive_a.write("Fold.s42");
    drive_a.write("FOLD.S42");
    drive_a.write("fold.S42");
    console.list_files("????????.???");
    EXPECT_EQ(row_start(1, 25), "FOLD    .S42 LOWER   .S41");
    EXPECT_EQ(row_text(2), std::string(40, ' '));
}

TEST_F(Listing, ListFiles_OnlyRegularFilesAndLinksToThem) {
    drive_a.write("REAL.S41");
    drive_a.symlink("REAL.S41", "LINK.S41");
    drive_a.symlink("NOWHERE.S41", "BROKEN.S41");
    // The two links point at each other and never reach a file. They must be left out without
    // making the whole listing fail.
    drive_a.symlink("LOOP1.S41", "LOOP2.S41");
    drive_a.symlink("LOOP2.S41", "LOOP1.S41");
    drive_a.folder("FOLDER.S41");
    drive_a.symlink("FOLDER.S41", "DIRLINK.S41");
    drive_a.fifo("PIPE.S41");
    console.list_files("????????.S41");
    // LINK is listed under its own name, not its target's. The broken link, the loop, the folder,
    // the link to it and the pipe are all missing.
    EXPECT_EQ(row_start(1, 25), "LINK    .S41 REAL    .S41");
    EXPECT_EQ(row_text(2), std::string(40, ' '));
}

TEST_F(Listing, Entries_SortedByDosNameWhateverTheHostOrder) {
    for (const std::string_view name : {"ZED.S41", "SHOW.S48", "SHOW", "A.S41", "SHOW.S4", "SHOW.S41", "SHOWA.S41"}) {
        drive_a.write(name);
    }
    std::vector<std::string> listed;
    for (const DosEntry& entry : console.drives_for_testing().entries('A', Where::current()))
        listed.push_back(entry.name.listing_entry());
    // The order is that of the padded fields. A blank sorts before digits and letters, so SHOW
    // without an extension comes first among the SHOW names, and SHOWA follows all of them.
    const std::vector<std::string> expected{"A       .S41", "SHOW        ", "SHOW    .S4 ", "SHOW    .S41",
                                            "SHOW    .S48", "SHOWA   .S41", "ZED     .S41"};
    EXPECT_EQ(listed, expected);
}

TEST_F(Listing, Resolve_SameFileAsListedAndNothingOutside) {
    drive_a.write("Fold.s42", "mixed");
    drive_a.write("FOLD.S42", "capitals");
    drive_a.write("fold.s42", "small");
    drive_a.fifo("PIPE.S41");
    drive_a.folder("SUB");
    TempFolder outside;
    outside.write("SECRET.S41");

    // The listing's host path and resolve agree: the byte-wise smallest of the folded names.
    const std::vector<DosEntry> listed = console.drives_for_testing().find("FOLD.S42", Where::current());
    ASSERT_EQ(listed.size(), 1U);
    // Capitals have smaller byte values than small letters, so FOLD.S42 comes before Fold.s42 and
    // fold.s42 and stands for all three.
    EXPECT_EQ(listed[0].host_path.filename(), "FOLD.S42");
    for (const std::string_view name : {"FOLD.S42", "fold.s42", "A:Fold.S42"}) {
        const auto resolved = console.drives_for_testing().resolve(name, Where::current());
        ASSERT_TRUE(resolved.has_value()) << name;
        EXPECT_EQ(resolved->host_path, listed[0].host_path) << name;
        EXPECT_TRUE(resolved->regular);
    }

    // A regular file wins over a FIFO with the same 8 + 3 name even when the FIFO's name is smaller.
    drive_a.fifo("DUP.S41");
    drive_a.write("dup.s41");
    const auto dup = console.drives_for_testing().resolve("DUP.S41", Where::current());
    ASSERT_TRUE(dup.has_value());
    // By bytes DUP.S41 would win, but it is the pipe; the choice by smallest name applies among
    // regular files first.
    EXPECT_EQ(dup->host_path.filename(), "dup.s41");
    EXPECT_TRUE(dup->regular);

    const auto pipe = console.drives_for_testing().resolve("PIPE.S41", Where::current());
    ASSERT_TRUE(pipe.has_value());
    // Unlike the listing, resolve does report pipes and folders. Callers tell them apart by the
    // regular flag.
    EXPECT_FALSE(pipe->regular);
    const auto sub = console.drives_for_testing().resolve("SUB", Where::current());
    ASSERT_TRUE(sub.has_value());
    EXPECT_FALSE(sub->regular);

    // Joined to the drive's folder, this path would reach the outside file if both temporary
    // folders share a parent.
    const std::string escape = "../" + outside.path().filename().string() + "/SECRET.S41";
    // Apart from the escape path, the list covers separators of both kinds, the dot names, a
    // wildcard that find would accept, empty names, a file that isn't there and a drive that isn't
    // configured. Each must give no result.
    for (const std::string_view name :
         {std::string_view(escape), std::string_view("SUB/X"), std::string_view(".."), std::string_view("."),
          std::string_view("SUB\\X"), std::string_view("FOLD.S4?"), std::string_view(""), std::string_view("A:"),
          std::string_view("NONE.S41"), std::string_view("B:FOLD.S42")}) {
        EXPECT_FALSE(console.drives_for_testing().resolve(name, Where::current()).has_value()) << name;
    }
    // An absolute path names an existing file, yet it must not be taken as a host path.
    const std::string absolute = (outside / "SECRET.S41").string();
    EXPECT_FALSE(console.drives_for_testing().resolve(absolute, Where::current()).has_value());
}

}  // namespace
}  // namespace flipreel
