// Loading a screen set: widths, pages, the loading notice, and a file gone since discovery.

#include "program_fixture.hpp"

namespace flipreel {
namespace {

using program_testing::ProgramMachine;

// Writes numbered screen files to drive A, plays the set through the whole program by scripted
// keys, then reads display memory, width and program state. The files must be written before
// load_and_play, because it runs the machine itself. An empty result from a run means that the
// program was still going at the time limit, so these tests expect it wherever loading should
// succeed.
struct LoadingCase {
    const char* name;
    std::vector<std::string> files;  // each screen file holds its own last character in every cell
    int width;
    // -1 when no file carries a usable screen number, so that no page is loaded.
    int last_page;
    std::string pages;  // the character on each loaded page, in page order
};

// Type the set's name on the entry screen, pass the help page, and let the player run a while.
std::optional<ProgramEnd> load_and_play(ProgramMachine& m, const std::string& name) {
    m.set_parameters({45, 0, 28, 0, 0, 90, 1});
    m.host.type(name).key(keys::enter).key(keys::enter);
    m.host.set_time_limit(std::chrono::seconds(3));
    return m.run();
}

TEST(Loading, LoadScreenSet_PresentScreensFillPagesFromZero) {
    const LoadingCase cases[] = {
        {"screens 2, 5 and 6", {"SET.S42", "SET.S45", "SET.S46"}, 40, 2, "256"},
        {"all eight at 40 columns",
         {"SET.S41", "SET.S42", "SET.S43", "SET.S44", "SET.S45", "SET.S46", "SET.S47", "SET.S48"},
         40,
         7,
         "12345678"},
        {"five at 80 columns: four pages", {"SET.S81", "SET.S82", "SET.S83", "SET.S84", "SET.S85"}, 80, 3, "1234"},
        {"no screen number", {"SET.S40", "SET.S49"}, 40, -1, ""},
    };
    for (const LoadingCase& c : cases) {
        ProgramMachine m;
        for (const std::string& file : c.files)
            m.drive_a.write_screen(file, c.width, static_cast<std::uint8_t>(file.back()));
        EXPECT_FALSE(load_and_play(m, "set")) << c.name;
        EXPECT_EQ(m.program.state().last_page, c.last_page) << c.name;
        EXPECT_EQ(m.console.display().width(), c.width) << c.name;
        // A 40-column page holds 40 * 25 cells of two bytes, 2000 in all, and starts on a
        // 2048-byte boundary; at 80 columns 4000 bytes take 4096. Page 2 of the first case is thus
        // read at offset 4096.
        const int page_size = c.width == 80 ? 4096 : 2048;
        for (std::size_t page = 0; page < c.pages.size(); ++page) {
            const auto at =
                display_memory_base + static_cast<std::uint32_t>(page) * static_cast<std::uint32_t>(page_size);
            EXPECT_EQ(m.console.memory().read(at), c.pages[page]) << c.name << ", page " << page;
        }
    }
}

TEST(Loading, LoadScreen_Row25BlankedUpToColumn39) {
    ProgramMachine m;
    // The attribute 0x4E differs from the 0x0F of a blanked cell, so both bytes show where the
    // blanking stops.
    m.drive_a.write_screen("SET.S41", 40, '1', 0x4E);
    EXPECT_FALSE(load_and_play(m, "set"));
    const Display& d = m.console.display();
    for (int column = 1; column <= 39; ++column) {
        EXPECT_EQ(d.cell_char(0, 25, column), ' ') << column;
        EXPECT_EQ(d.cell_attribute(0, 25, column), 0x0F) << column;
    }
    EXPECT_EQ(d.cell_char(0, 25, 40), '1');
    EXPECT_EQ(d.cell_attribute(0, 25, 40), 0x4E);
    EXPECT_EQ(d.cell_char(0, 24, 1), '1');
}

// The blanking ends at column 39 here too: the limit is a fixed column and does not follow the
// width.
TEST(Loading, LoadScreen_At80ColumnsRow25KeepsColumns40To80) {
    ProgramMachine m;
    m.drive_a.write_screen("SET.S81", 80, '8');
    EXPECT_FALSE(load_and_play(m, "set"));
    EXPECT_EQ(m.console.display().cell_char(0, 25, 39), ' ');
    EXPECT_EQ(m.console.display().cell_char(0, 25, 40), '8');
    EXPECT_EQ(m.console.display().cell_char(0, 25, 80), '8');
}

TEST(Loading, LoadScreen_FileGoneSinceDiscoveryEndsWithTheReport) {
    ProgramMachine m;
    m.set_parameters({45, 0, 28, 0, 0, 90, 1});
    m.drive_a.write_screen("SET.S41", 40, '1');
    m.drive_a.write_screen("SET.S42", 40, '2');
    m.host.type("set").key(keys::enter);
    // Runs between the two Enters, when the set has been found but not yet loaded. Removed any
    // earlier, the file would just be missing from the set, as in the cases with gaps above.
    m.host.then([&] { std::filesystem::remove(m.drive_a.path() / "SET.S42"); });
    m.host.key(keys::enter);
    const auto end = m.run();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 3);
    // rfind with position 0 matches only at the start, so the report may go on after this text.
    EXPECT_EQ(end->report.rfind("File not found in line 7", 0), 0U) << end->report;
    EXPECT_EQ(m.console.memory().read(0x501), 3);
}

}  // namespace
}  // namespace flipreel
