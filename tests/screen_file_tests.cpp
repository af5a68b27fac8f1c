// Screen files: the header, the copy into display memory, and every way a load can fail.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drive_fixture.hpp"
#include "screenset/memory_image.hpp"

namespace flipreel {
namespace {

using drive_testing::ConsoleOnDrive;
using drive_testing::TempFolder;

// Also what run() fills display memory with before a load. As 0xAA is 170 and image_byte() yields
// i % 170, pattern bytes run from 0 to 169 and can't equal it, so a byte that was not copied can't
// pass for a copied one.
constexpr std::uint8_t untouched = 0xAA;

// Image byte i: every value but the one that marks untouched memory, 0 and 26 included.
std::uint8_t image_byte(std::size_t i) { return static_cast<std::uint8_t>(i % untouched); }

// The pattern starts again after 170 bytes, so byte 1999 of a 2000-byte image is 1999 % 170 = 129.
// Most shifts of a copy therefore show up as wrong bytes.
std::vector<std::uint8_t> image_of(std::size_t count) {
    std::vector<std::uint8_t> image(count);
    for (std::size_t i = 0; i < count; ++i) image[i] = image_byte(i);
    return image;
}

// A file whose header announces length bytes and that holds image_count of them.
std::vector<std::uint8_t> screen_bytes(std::uint16_t length, std::size_t image_count, std::uint16_t segment = 0xB800,
                                       std::uint16_t offset = 0) {
    // make_screen_file() records the true image size, so the length field is overwritten
    // afterwards. That is how a file can announce more or fewer bytes than it holds.
    std::vector<std::uint8_t> file = make_screen_file(image_of(image_count), segment, offset);
    // The length is stored low byte first: 2000 is 0x07D0, so file[5] becomes 0xD0 and file[6]
    // becomes 0x07.
    file[5] = static_cast<std::uint8_t>(length & 0xFF);
    file[6] = static_cast<std::uint8_t>(length >> 8);
    return file;
}

TEST(ScreenFile, MakeAndParseHeader_RoundTrip) {
    const std::vector<std::uint8_t> image{0, 26, 0xFD, 0xFF};
    const std::vector<std::uint8_t> file = make_screen_file(image, 0xB900, 0x1234);
    // Marker 0xFD, then segment, offset and length as 16-bit values with the low byte first, then
    // the image. The 0xFD inside the image is ordinary data and is neither escaped nor taken as a
    // second marker.
    const std::vector<std::uint8_t> expected{0xFD, 0x00, 0xB9, 0x34, 0x12, 0x04, 0x00, 0, 26, 0xFD, 0xFF};
    EXPECT_EQ(file, expected);
    const std::optional<ScreenFileHeader> header = parse_screen_header(file);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->segment, 0xB900);
    EXPECT_EQ(header->offset, 0x1234);
    EXPECT_EQ(header->length, 4);

    // Six bytes, one short of a whole header. The next check has all seven but the wrong first
    // byte, so each fails for one reason only.
    EXPECT_FALSE(parse_screen_header(std::vector<std::uint8_t>{0xFD, 0, 0xB8, 0, 0, 0xD0}).has_value());
    EXPECT_FALSE(parse_screen_header(std::vector<std::uint8_t>{0x00, 0, 0xB8, 0, 0, 0xD0, 0x07}).has_value());
    EXPECT_FALSE(parse_screen_header({}).has_value());
    // 0x10000 is 65536 bytes, one more than the 16-bit length field can express.
    EXPECT_THROW(make_screen_file(std::vector<std::uint8_t>(0x10000)), std::length_error);
}

TEST(ScreenFile, ParseScreenFile_Parts) {
    const std::vector<std::uint8_t> tail{9, 8, 7};
    const std::vector<std::uint8_t> whole = make_screen_file(image_of(2000), 0xB800, 0x0800, tail);
    ASSERT_EQ(whole.size(), screen_header_size + 2000 + 3);
    EXPECT_EQ(whole[5], 0xD0);
    EXPECT_EQ(whole[6], 0x07);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // nullopt means the file must parse without a problem.
        std::optional<ErrorCode> problem;
        std::size_t image;
        std::size_t after;
    };
    // Only the first byte differs from the valid file, so nothing but the marker can cause the
    // failure.
    std::vector<std::uint8_t> not_marked = whole;
    not_marked[0] = 0xFE;
    const Case cases[] = {
        {"image and what follows it", whole, std::nullopt, 2000, 3},
        {"first byte not the marker", not_marked, ErrorCode::bad_file_mode, 0, 0},
        {"empty", {}, ErrorCode::bad_file_mode, 0, 0},
        {"header cut short", {0xFD, 0x00, 0xB8, 0x00}, ErrorCode::input_past_end, 0, 0},
        {"image cut short", screen_bytes(2000, 1500), ErrorCode::input_past_end, 1500, 0},
        {"length 0: everything after the header follows the image", screen_bytes(0, 10), std::nullopt, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenFileParts parts = parse_screen_file(c.bytes);
        EXPECT_EQ(parts.problem, c.problem);
        EXPECT_EQ(parts.image.size(), c.image);
        EXPECT_EQ(parts.after.size(), c.after);
        // The image must point into the bytes that were passed in, just behind the header, and not
        // into a copy. The input therefore has to outlive the parts. An empty image gets no
        // pointer check.
        if (c.image > 0) {
            EXPECT_EQ(parts.image.data(), c.bytes.data() + screen_header_size);
        }
    }
    const ScreenFileParts parts = parse_screen_file(whole);
    EXPECT_EQ(parts.header.segment, 0xB800);
    EXPECT_EQ(parts.header.offset, 0x0800);
    EXPECT_EQ(parts.header.length, 2000);
    EXPECT_EQ(std::vector<std::uint8_t>(parts.after.begin(), parts.after.end()), tail);
}

TEST(ScreenFile, PageGeometry) {
    // Two bytes a cell over 25 rows: 40 * 25 * 2 = 2000. A page takes 2048 bytes, which leaves 48
    // spare after the visible cells, or 96 at 80 columns.
    EXPECT_EQ(visible_image_size(40), 2000U);
    EXPECT_EQ(visible_image_size(80), 4000U);
    EXPECT_EQ(page_image_size(40), 2048U);
    EXPECT_EQ(page_image_size(80), 4096U);
    EXPECT_EQ(page_offset(40, 3), 3 * 2048);
    EXPECT_EQ(page_offset(80, 3), 3 * 4096);
    // Row and column count from 0 here: (24 * 40 + 39) * 2 = 1998, the last visible cell of a
    // 40-column page.
    EXPECT_EQ(cell_byte_offset(40, 24, 39), 1998U);
    EXPECT_EQ(cell_byte_offset(80, 1, 0), 160U);
}

struct LoadCase {
    const char* what;
    std::string name;
    // Called by run() once drive A points at the fresh folder and before the load, to create the
    // files the case needs.
    std::function<void(const TempFolder&)> setup;
    // nullopt means the load must raise no error.
    std::optional<ErrorCode> error;
    std::size_t copied;  // image bytes expected at the destination; the rest of display memory untouched
    int width = 40;
    int segment = 0xB800;
    // The start of page 1 at 40 columns, so that bytes wrongly written to page 0 are noticed too.
    int offset = 2048;
};

void put(const TempFolder& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    folder.write(name, bytes);
}

struct ScreenFileLoad : ConsoleOnDrive {
    // Fills display memory with the marker value, loads with errors trapped, then compares every
    // byte of display memory with what the case expects. A failed load is checked in the same way,
    // as it may have copied part of the image.
    void run(const LoadCase& c) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps files apart: two cases use the name LINK.S41 for
        // different links.
        TempFolder folder;
        console.set_drive('A', folder.path());
        console.set_width(c.width);
        c.setup(folder);
        std::uint8_t* display = console.memory_for_testing().display_memory();
        // The fill comes after set_width(), so nothing that call may write to display memory can
        // disturb the pattern.
        std::fill(display, display + display_memory_size, untouched);
        // Read after the fill and just before the load, so a later difference comes from the load.
        const std::uint64_t generation = console.display().generation();

        EXPECT_EQ(trapped_error([&] { load_memory_image(console, c.name, c.segment, c.offset); }), c.error);

        const std::uint32_t destination = absolute_address(c.segment, c.offset);
        std::size_t wrong = 0;
        for (std::uint32_t address = display_memory_base; address < display_memory_base + display_memory_size;
             ++address) {
            // With copied at 0 no address is inside, so the whole of display memory must still
            // hold the marker. This also covers a destination that lies outside it.
            const bool inside = address >= destination && address < destination + c.copied;
            const std::uint8_t expected = inside ? image_byte(address - destination) : untouched;
            // The count goes up for every mismatch, but only the first three are printed, so a
            // misplaced image doesn't flood the log.
            if (console.memory().read(address) != expected && wrong++ < 3) {
                ADD_FAILURE() << "byte at 0x" << std::hex << address << " is " << int(console.memory().read(address))
                              << ", expected " << int(expected);
            }
        }
        EXPECT_EQ(wrong, 0U);
        // The fill stopped short of this byte, so it must still read 0 and not the marker.
        EXPECT_EQ(console.memory().read(display_memory_base + display_memory_size), 0) << "written past display memory";
        if (c.copied > 0) {
            EXPECT_NE(console.display().generation(), generation) << "display not touched";
        }
    }
};

TEST_F(ScreenFileLoad, LoadMemoryImage_Cases) {
    // The returned setup owns its name and bytes, because it runs later, from run(), when the
    // arguments are gone.
    const auto file = [](std::string name, std::vector<std::uint8_t> bytes) {
        return
            [name = std::move(name), bytes = std::move(bytes)](const TempFolder& folder) { put(folder, name, bytes); };
    };
    const auto nothing = [](const TempFolder&) {};
    // Cases that leave out the last fields load at 40 columns to 0xB800:2048. An over-long length
    // stops at the page size: 5000 bytes become 2048, and 9000 at 80 columns become 4096. In the
    // END.S41 case the destination is 0x3C00, and 0x3C00 + 1024 = 0x4000 is the end of display
    // memory, so only half of the 2048 bytes fit.
    const LoadCase cases[] = {
        {"a full 40-column screen fills rows 1-25, spare bytes kept", "SHOW.S41",
         file("SHOW.S41", screen_bytes(2000, 2000)), std::nullopt, 2000},
        {"missing file", "NONE.S41", nothing, ErrorCode::file_not_found, 0},
        {"drive B: not configured", "B:SHOW.S41", file("SHOW.S41", screen_bytes(2000, 2000)), ErrorCode::file_not_found,
         0},
        {"device name, even with such a file", "CON.S41", file("CON.S41", screen_bytes(2000, 2000)),
         ErrorCode::bad_file_name, 0},
        {"device name with drive", "A:nul", nothing, ErrorCode::bad_file_name, 0},
        {"a FIFO in the file's place", "PIPE.S41", [](const TempFolder& f) { f.fifo("PIPE.S41"); },
         ErrorCode::bad_file_name, 0},
        {"a folder in the file's place", "DIR.S41", [](const TempFolder& f) { f.folder("DIR.S41"); },
         ErrorCode::bad_file_name, 0},
        {"first byte not the marker", "BAD.S41",
         [](const TempFolder& f) {
             // Length and image agree, which leaves the marker as the only thing wrong.
             std::vector<std::uint8_t> bytes = screen_bytes(2000, 2000);
             bytes[0] = 0x00;
             put(f, "BAD.S41", bytes);
         },
         ErrorCode::bad_file_mode, 0},
        {"empty file", "EMPTY.S41", file("EMPTY.S41", {}), ErrorCode::bad_file_mode, 0},
        {"header cut short", "CUT.S41", file("CUT.S41", {0xFD, 0x00, 0xB8}), ErrorCode::input_past_end, 0},
        {"image ends early: the bytes before the end stay", "SHORT.S41", file("SHORT.S41", screen_bytes(2000, 1000)),
         ErrorCode::input_past_end, 1000},
        {"over-long length copies one page only", "LONG.S41", file("LONG.S41", screen_bytes(5000, 5000)), std::nullopt,
         2048},
        {"over-long length at 80 columns", "LONG.S81", file("LONG.S81", screen_bytes(9000, 9000)), std::nullopt, 4096,
         80, 0xB800, 4096},
        {"length 0 copies nothing", "ZERO.S41", file("ZERO.S41", screen_bytes(0, 100)), std::nullopt, 0},
        {"trailing bytes ignored", "TAIL.S41", file("TAIL.S41", screen_bytes(100, 300)), std::nullopt, 100},
        {"header segment and offset ignored", "ELSE.S41", file("ELSE.S41", screen_bytes(2000, 2000, 0x0040, 0x1800)),
         std::nullopt, 2000},
        {"never past the end of display memory", "END.S41", file("END.S41", screen_bytes(2048, 2048)), std::nullopt,
         1024, 40, 0xB800, 0x3C00},
        {"destination outside display memory", "SHOW.S41", file("SHOW.S41", screen_bytes(2000, 2000)),
         ErrorCode::illegal_function_call, 0, 40, 0x1000, 0},
        {"small letters on the host, drive prefix in the name", "A:SHOW.S41",
         file("show.s41", screen_bytes(2000, 2000)), std::nullopt, 2000},
        {"a link to a screen file", "LINK.S41",
         [](const TempFolder& f) {
             put(f, "REAL.S41", screen_bytes(2000, 2000));
             f.symlink("REAL.S41", "LINK.S41");
         },
         std::nullopt, 2000},
        {"a broken link", "LINK.S41", [](const TempFolder& f) { f.symlink("GONE.S41", "LINK.S41"); },
         ErrorCode::file_not_found, 0},
        {"a name that climbs out of the drive", "../SHOW.S41", nothing, ErrorCode::file_not_found, 0},
    };
    for (const LoadCase& c : cases) run(c);
}

TEST_F(ScreenFileLoad, LoadMemoryImage_FullScreenShowsOnItsPage) {
    std::vector<std::uint8_t> image(2000);
    // Character and attribute bytes alternate. The letters repeat every 26 cells, so cell 39 holds
    // 'A' + 13 = 'N' and the last one, 999, holds 'A' + 11 = 'L'.
    for (std::size_t cell = 0; cell < 1000; ++cell) {
        image[2 * cell] = static_cast<std::uint8_t>('A' + cell % 26);
        image[2 * cell + 1] = 0x1E;
    }
    // The header says offset 0, yet the load below names 2048. The picture must appear on page 1,
    // which shows that the arguments decide and not the header.
    drive_a.write("SHOW.S42", make_screen_file(image, 0xB800, 0));
    console.set_width(40);
    load_memory_image(console, "SHOW.S42", 0xB800, 2048);
    // cell_char() takes the page from 0, but row and column from 1.
    EXPECT_EQ(console.display().cell_char(1, 1, 1), 'A');
    EXPECT_EQ(console.display().cell_char(1, 1, 40), 'A' + 39 % 26);
    EXPECT_EQ(console.display().cell_char(1, 25, 40), 'A' + 999 % 26);
    EXPECT_EQ(console.display().cell_attribute(1, 25, 40), 0x1E);
    // Page 0 stays blank, although the header named its offset.
    EXPECT_EQ(console.display().cell_char(0, 1, 1), ' ');
}

// Without trapped_error() around the load, the error must arrive as a ProgramEnd exception that
// carries the report.
TEST_F(ScreenFileLoad, LoadMemoryImage_WithoutHandlerEndsWithReport) {
    console.set_width(40);
    try {
        load_memory_image(console, "NONE.S41", 0xB800, 0);
        // Reached only if the load returns normally; without it, a load that raised nothing would
        // pass the test.
        ADD_FAILURE() << "the load did not fail";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.end_kind, 3);
        // rfind() with position 0 tests for a prefix, so the line number that follows is left
        // open.
        EXPECT_EQ(end.report.rfind("File not found in line ", 0), 0U) << end.report;
    }
}

}  // namespace
}  // namespace flipreel
