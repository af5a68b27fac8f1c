// The picture exports of flipreel-screen: the GIF and PNG writers read back by giflib's and libpng's
// own readers, the playing of a set by the program, the animation with its blink frames, the
// asciicast's events, file names with a number field, and outputs that appear whole or not at all.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "drive_fixture.hpp"
#include "export/cast_writer.hpp"
#include "export/commands.hpp"
#include "export/export_error.hpp"
#include "export/gif_writer.hpp"
#include "export/output_file.hpp"
#include "export/picture.hpp"
#include "export/png_writer.hpp"
#include "export/set_player.hpp"
#include "screenfile/screen_file.hpp"

namespace flipreel::exporting {
namespace {

using namespace std::chrono_literals;

// A small picture whose every pixel depends on its place and a seed, all 16 colours in use.
render::IndexedFrame pattern_picture(int width, int height, int seed) {
    // Neighbours in a row differ by 1 and rows are shifted by 3, so a swapped axis or a wrong row
    // length shows up. Pixel (7, 5) with seed 1 is (7 + 15 + 1) % 16 = 7. Seeds that differ by 1
    // to 15 give pictures that differ in every pixel.
    render::IndexedFrame frame;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) frame.pixels.push_back(static_cast<std::uint8_t>((x + 3 * y + seed) % 16));
    }
    return frame;
}

// Lays the pictures end to end, each starting where the one before it stops: three of 512 ms start
// at 0, 512 and 1024. The list is taken by value so that its pictures can be moved into the
// frames.
Animation animation_of(std::vector<render::IndexedFrame> pictures, Milliseconds each) {
    Animation animation;
    animation.palette = render::display_palette();
    Milliseconds start{0};
    for (render::IndexedFrame& picture : pictures) {
        animation.frames.push_back(AnimationFrame{std::move(picture), start, each});
        start += each;
    }
    return animation;
}

// ---- GIF, read back by giflib

struct ReadGif {
    std::vector<render::IndexedFrame> pictures;  // each frame drawn over the previous ones
    // In hundredths of a second, the unit of the GIF format, while the animation itself counts in
    // milliseconds.
    std::vector<int> delays_cs;
    std::vector<PixelRectangle> rectangles;
    std::vector<int> transparent;  // each frame's transparent index, NO_TRANSPARENT_COLOR for none
    std::vector<render::Rgb> colour_map;
    int loop_extensions = 0;
    int repeats = -1;  // from the loop extension; -1 without one
};

// Decodes the bytes with giflib and plays the frames onto one canvas as a viewer would. A test can
// then compare whole pictures, though the file may hold just a changed rectangle with transparent
// pixels. The raw rectangles, delays and transparent indexes are kept beside them.
ReadGif read_gif(const std::vector<std::byte>& bytes) {
    struct Source {
        const std::vector<std::byte>* bytes;
        std::size_t at = 0;
    } source{&bytes};
    // giflib takes a plain function pointer, so the lambda captures nothing and finds its place in
    // the bytes through UserData.
    const InputFunc read = [](GifFileType* gif, GifByteType* out, int length) {
        auto* from = static_cast<Source*>(gif->UserData);
        // Near the end fewer bytes may be left than asked for. The smaller count is returned, and
        // giflib reports the short read as an error instead of the copy running past the vector.
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(length), from->bytes->size() - from->at);
        std::memcpy(out, from->bytes->data() + from->at, count);
        from->at += count;
        return static_cast<int>(count);
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&source, read, &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    ReadGif result;
    // A failed open returns an empty result, so the caller's check of the frame count stops the
    // test instead of a null pointer being followed.
    if (gif == nullptr) return result;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    if (gif->SColorMap != nullptr) {
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType c = gif->SColorMap->Colors[i];
            result.colour_map.push_back(render::Rgb{c.Red, c.Green, c.Blue});
        }
    }
    // The canvas lives across the loop: a frame that covers one pixel relies on the earlier frames
    // for all the others.
    render::IndexedFrame canvas;
    canvas.width = gif->SWidth;
    canvas.height = gif->SHeight;
    canvas.pixels.assign(static_cast<std::size_t>(canvas.width * canvas.height), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
                ++result.loop_extensions;
                // The loop count is in the data block stored after the application block: a
                // leading byte, then the count with its low byte first. 299 is stored as 43 and 1,
                // since 43 + 1 * 256 = 299.
                const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
                result.repeats = data.Bytes[1] | (data.Bytes[2] << 8);
            }
        }
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        // Frames must stay in place after their delay, because the next one may redraw only a
        // part. Any other disposal would clear what it counts on.
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        result.delays_cs.push_back(control.DelayTime);
        result.transparent.push_back(control.TransparentColor);
        const GifImageDesc& d = image.ImageDesc;
        result.rectangles.push_back(PixelRectangle{d.Left, d.Top, d.Width, d.Height});
        // A transparent pixel leaves the one below it showing.
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const GifByteType index = image.RasterBits[y * d.Width + x];
                // Without a transparent colour the value is -1, which no pixel byte equals, so
                // every pixel is drawn.
                if (index == control.TransparentColor) continue;
                EXPECT_LT(index, 16) << "frame " << i << " draws a colour beyond the 16";
                // Rectangle positions are relative to the whole canvas, so the frame's left and
                // top are added before the index is worked out.
                canvas.pixels[static_cast<std::size_t>((d.Top + y) * canvas.width + d.Left + x)] = index;
            }
        }
        // Stores a copy, since the next frame paints over the same canvas.
        result.pictures.push_back(canvas);
    }
    DGifCloseFile(gif, &error);
    return result;
}

TEST(GifWriter, Encode_ReadsBackAsTheSameFramesInTheDisplayColours) {
    render::IndexedFrame third = pattern_picture(24, 10, 1);
    // The pattern has 7 at this place, so writing 15 is a real change. It is at x 7, y 5, which
    // gives the rectangle {7, 5, 1, 1} expected below.
    third.pixels[5 * 24 + 7] = 15;  // a change of one pixel only
    const Animation animation =
        animation_of({pattern_picture(24, 10, 0), pattern_picture(24, 10, 1), third}, Milliseconds{512});

    const ReadGif gif = read_gif(encode_gif(animation));

    ASSERT_EQ(gif.pictures.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(gif.pictures[i].pixels, animation.frames[i].picture.pixels) << i;
    ASSERT_EQ(gif.colour_map.size(), 16U);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(gif.colour_map[i], render::display_palette()[i]) << i;
    // The first frame whole, then only what changed.
    EXPECT_EQ(gif.rectangles[0], (PixelRectangle{0, 0, 24, 10}));
    EXPECT_EQ(gif.rectangles[2], (PixelRectangle{7, 5, 1, 1}));
    // 512 ms a frame: the delays follow the rounded start times, so they add up to 1.54 s.
    EXPECT_EQ(gif.delays_cs, (std::vector<int>{51, 51, 52}));
}

TEST(GifWriter, Encode_EnlargesEachPixelAsItWrites) {
    render::IndexedFrame second = pattern_picture(5, 4, 0);
    // Changes the pixel at x 3, y 2 from 9 to 15. Enlarged 2 across and 3 down, it begins at 3 * 2
    // = 6 and 2 * 3 = 6 and covers 2 by 3 pixels, the rectangle checked at the end.
    second.pixels[2 * 5 + 3] = 15;
    Animation animation = animation_of({pattern_picture(5, 4, 0), second}, Milliseconds{100});
    animation.across = 2;
    animation.down = 3;

    const ReadGif gif = read_gif(encode_gif(animation));

    ASSERT_EQ(gif.pictures.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(gif.pictures[i].width, 10);
        EXPECT_EQ(gif.pictures[i].height, 12);
        // The frames in the animation keep their small size and the writer enlarges them, so the
        // reference picture has to be enlarged here.
        EXPECT_EQ(gif.pictures[i].pixels, enlarge(animation.frames[i].picture, 2, 3).pixels) << i;
    }
    EXPECT_EQ(gif.rectangles[1], (PixelRectangle{6, 6, 2, 3}));
}

// Frames whose changed rectangle is mostly unchanged pixels: those are written transparent, the
// frame below showing through, with an index beyond the 16 colours when the changes use all 16.
TEST(GifWriter, Encode_UnchangedPixelsOfTheRectangleShowTheFrameBelow) {
    const render::IndexedFrame first = pattern_picture(96, 60, 0);
    render::IndexedFrame second = first;
    // Both corners hold 0 in the pattern, so 9 and 4 are real changes. All the pixels between them
    // stay as they were, which makes transparency worth using.
    second.pixels.front() = 9;  // two corners: the rectangle is the whole picture
    second.pixels.back() = 4;
    render::IndexedFrame third = second;
    // Row i gets colour i at column 2i + 1, where the pattern has 5i + 1. The two are never equal
    // modulo 16, so this changes sixteen pixels, one to each colour, and leaves no colour free to
    // stand for transparent.
    for (int i = 0; i < 16; ++i)
        third.pixels[static_cast<std::size_t>(i * 96 + 2 * i + 1)] = static_cast<std::uint8_t>(i);
    // A second set of sixteen real changes, from the bottom row upwards at column 90, so that the
    // changed rectangle spans most of the picture.
    for (int i = 0; i < 16; ++i)
        third.pixels[static_cast<std::size_t>((59 - i) * 96 + 90)] = static_cast<std::uint8_t>(i);
    // Run with and without enlarging across, because the rectangle and the transparent pixels have
    // to come out right for both.
    for (int across : {1, 3}) {
        Animation animation = animation_of({first, second, third}, Milliseconds{100});
        animation.across = across;
        animation.down = 2;

        const ReadGif gif = read_gif(encode_gif(animation));

        ASSERT_EQ(gif.pictures.size(), 3U);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(gif.pictures[i].pixels, enlarge(animation.frames[i].picture, across, 2).pixels) << i;
        }
        // The first frame has nothing below it to show through.
        EXPECT_EQ(gif.transparent[0], NO_TRANSPARENT_COLOR);
        EXPECT_EQ(gif.rectangles[1], (PixelRectangle{0, 0, 96 * across, 120}));
        EXPECT_NE(gif.transparent[1], NO_TRANSPARENT_COLOR);
        EXPECT_NE(gif.transparent[1], 9);  // not a colour the frame changes to
        EXPECT_NE(gif.transparent[1], 4);
        // With 0 to 15 all needed as drawn colours, the first index beyond them must be used.
        EXPECT_EQ(gif.transparent[2], 16);
    }
}

// A rectangle every pixel of which changes has nothing to leave showing: it stays opaque.
TEST(GifWriter, Encode_ARectangleAllChangedStaysOpaque) {
    // Going from seed 0 to seed 5 moves each pixel on by 5 modulo 16, so none keeps its colour.
    const Animation animation = animation_of({pattern_picture(32, 8, 0), pattern_picture(32, 8, 5)}, Milliseconds{100});
    const ReadGif gif = read_gif(encode_gif(animation));
    ASSERT_EQ(gif.pictures.size(), 2U);
    EXPECT_EQ(gif.pictures[1].pixels, animation.frames[1].picture.pixels);
    EXPECT_EQ(gif.transparent[1], NO_TRANSPARENT_COLOR);
}

TEST(GifWriter, Encode_AnUnchangedFrameStillKeepsItsDelay) {
    // The second picture equals the first. It must still come out as a frame of its own, or its
    // 320 ms would be missing from the playing time.
    const Animation animation = animation_of({pattern_picture(8, 4, 0), pattern_picture(8, 4, 0)}, Milliseconds{320});
    const ReadGif gif = read_gif(encode_gif(animation));
    ASSERT_EQ(gif.pictures.size(), 2U);
    EXPECT_EQ(gif.pictures[1].pixels, animation.frames[1].picture.pixels);
    EXPECT_EQ(gif.delays_cs, (std::vector<int>{32, 32}));
}

TEST(GifWriter, Encode_PlaysForEverUnlessToldHowOften) {
    struct Case {
        std::optional<int> plays;
        int loop_extensions;
        int repeats;
    };
    // A GIF without the loop extension plays once; the extension counts the repeats, 0 for ever.
    for (const Case& c : {Case{std::nullopt, 1, 0}, Case{1, 0, -1}, Case{2, 1, 1}, Case{300, 1, 299}}) {
        Animation animation = animation_of({pattern_picture(4, 4, 0), pattern_picture(4, 4, 1)}, Milliseconds{100});
        animation.plays = c.plays;
        const ReadGif gif = read_gif(encode_gif(animation));
        EXPECT_EQ(gif.loop_extensions, c.loop_extensions) << c.plays.value_or(0);
        EXPECT_EQ(gif.repeats, c.repeats) << c.plays.value_or(0);
    }
}

TEST(GifWriter, ChangedRectangle_HoldsEveryChangedPixelAndNoMore) {
    struct Case {
        std::vector<std::pair<int, int>> changed;  // x, y
        PixelRectangle expected;
    };
    // The sides come from different pixels where needed: (8, 0) and (1, 5) give left 1 and top 0,
    // width 8 - 1 + 1 = 8 and height 6. No change at all gives the default rectangle.
    const std::vector<Case> cases{
        {{}, PixelRectangle{}},
        {{{0, 0}}, PixelRectangle{0, 0, 1, 1}},
        {{{9, 5}}, PixelRectangle{9, 5, 1, 1}},
        {{{2, 1}, {7, 4}}, PixelRectangle{2, 1, 6, 4}},
        {{{8, 0}, {1, 5}}, PixelRectangle{1, 0, 8, 6}},
    };
    const render::IndexedFrame before = pattern_picture(10, 6, 0);
    for (const Case& c : cases) {
        render::IndexedFrame after = before;
        for (const auto& [x, y] : c.changed) {
            auto& pixel = after.pixels[static_cast<std::size_t>(y * 10 + x)];
            // Adding 1 modulo 16 is sure to change the pixel and keeps it a valid colour index.
            pixel = static_cast<std::uint8_t>((pixel + 1) % 16);
        }
        EXPECT_EQ(changed_rectangle(before, after), c.expected) << c.changed.size();
    }
}

// ---- PNG, read back by libpng

struct ReadPng {
    int width = 0;
    int height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int palette_size = 0;
    // Three bytes a pixel, row after row without padding.
    std::vector<std::uint8_t> rgb;
};

// Reads the file twice. libpng's simplified reader turns the pixels into RGB but hides how they
// were stored, so the low-level reader then looks at the bit depth, the colour type and the
// palette.
ReadPng read_png(const std::vector<std::byte>& bytes) {
    ReadPng result;
    // libpng wants this structure zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0) << image.message;
    // The format must be set after the header is read and before the size is worked out:
    // PNG_IMAGE_SIZE depends on it, and the last read converts the pixels to it.
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr), 0) << image.message;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);

    // The header and the palette through the low-level reader.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Begins again at the first byte, as the simplified reader shares no position with this one.
    struct Source {
        const std::vector<std::byte>* bytes;
        std::size_t at = 0;
    } source{&bytes};
    // A read function of libpng must deliver exactly the length asked for and has no way to return
    // a smaller count.
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t length) {
        auto* from = static_cast<Source*>(png_get_io_ptr(p));
        std::memcpy(out, from->bytes->data() + from->at, length);
        from->at += length;
    });
    // Reads up to the image data and no further, which is enough for the header and the palette.
    png_read_info(png, info);
    result.bit_depth = png_get_bit_depth(png, info);
    result.colour_type = png_get_color_type(png, info);
    // The palette entries belong to the info structure and go with it, so only their number is
    // kept.
    png_colorp palette = nullptr;
    png_get_PLTE(png, info, &palette, &result.palette_size);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

TEST(PngWriter, Encode_ReadsBackAsTheDisplayColoursOfEveryPixel) {
    // At 4 bits a pixel two pixels share a byte. Odd widths end each row in a half-used byte and
    // width 8 does not, so both kinds of row end are covered.
    for (const int width : {1, 7, 8, 33}) {
        const render::IndexedFrame picture = pattern_picture(width, 5, 2);
        const ReadPng png = read_png(encode_png(picture, render::display_palette()));
        ASSERT_EQ(png.width, width);
        ASSERT_EQ(png.height, 5);
        EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.bit_depth, 4);
        EXPECT_EQ(png.palette_size, 16);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < width; ++x) {
                const render::Rgb expected = render::display_palette()[picture.at(x, y)];
                const std::size_t at = static_cast<std::size_t>(y * width + x) * 3;
                ASSERT_EQ((render::Rgb{png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]}), expected)
                    << width << " wide, at " << x << "," << y;
            }
        }
    }
}

// ---- Playing a set with the program

struct SetOnDrive : ::testing::Test {
    drive_testing::TempFolder drive;
    // A screen whose first row reads text, the rest blank, white on blue.
    void write_screen(const std::string& name, const std::string& text, int width = 40,
                      std::uint8_t attribute = 0x1F) const {
        // Two bytes a cell, the character and then its attribute, for 25 rows: 2000 bytes at 40
        // columns and 4000 at 80.
        std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * 25 * 2);
        for (std::size_t cell = 0; cell < image.size() / 2; ++cell) {
            image[2 * cell] = cell < text.size() ? static_cast<std::uint8_t>(text[cell]) : ' ';
            image[2 * cell + 1] = attribute;
        }
        drive.write(name, make_screen_file(image));
    }
    // Takes every second byte, because the attributes lie between the characters.
    [[nodiscard]] static std::string first_row(const ShownPage& page, std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(page.cells[2 * i]);
        return text;
    }
    [[nodiscard]] PlayedSet play(const std::string& name, int delay = 512) const {
        return play_screen_set(SetToPlay{drive.path(), name, delay});
    }
};

TEST_F(SetOnDrive, Play_OneCycleFromTheFirstScreenAtThePlayersDelay) {
    // Each screen shows its own file name, so the first row of a played page tells which file it
    // came from.
    for (const char* name : {"ANIM.S41", "ANIM.S42", "ANIM.S43"}) write_screen(name, name);
    for (const int delay : {32, 256, 512, 4096}) {
        const PlayedSet set = play("anim", delay);
        ASSERT_EQ(set.pages.size(), 3U) << delay;
        EXPECT_EQ(set.width, 40);
        EXPECT_EQ(set.last_page, 2);
        // The cycle covers each page once, the last for its full delay: three pages at 512 ms make
        // 1536 ms.
        EXPECT_EQ(set.cycle, 3 * delay * 1ms) << delay;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(first_row(set.pages[i], 8), "ANIM.S4" + std::to_string(i + 1)) << delay;
            EXPECT_EQ(set.pages[i].start, static_cast<int>(i) * delay * 1ms) << delay;
            EXPECT_EQ(set.pages[i].look.visual_page, static_cast<int>(i));
        }
    }
}

TEST_F(SetOnDrive, Play_TakesTheProgramsDecisionsOnOddSets) {
    // A gap in the numbers closes up; a file without a number from 1 to 8 is left out.
    write_screen("GAPS.S41", "one");
    // Number 2 is missing, so this screen must become the second page and not leave an empty one.
    write_screen("GAPS.S43", "three");
    write_screen("GAPS.S49", "nine");
    const PlayedSet gaps = play("GAPS");
    ASSERT_EQ(gaps.pages.size(), 2U);
    EXPECT_EQ(first_row(gaps.pages[1], 5), "three");

    // An 80-column set of five screens loads its first four.
    for (int n = 1; n <= 5; ++n) write_screen("WIDE.S8" + std::to_string(n), "wide " + std::to_string(n), 80);
    const PlayedSet wide = play("WIDE");
    EXPECT_EQ(wide.width, 80);
    ASSERT_EQ(wide.pages.size(), 4U);
    EXPECT_EQ(first_row(wide.pages[3], 6), "wide 4");

    // One screen: one page for one delay.
    write_screen("ONE.S45", "alone");
    // With no second page to change to, the cycle must still last one delay and not come out as
    // zero.
    const PlayedSet one = play("ONE", 128);
    ASSERT_EQ(one.pages.size(), 1U);
    EXPECT_EQ(one.cycle, 128ms);
}

TEST_F(SetOnDrive, Play_TellsWhyASetCannotBePlayed) {
    write_screen("GOOD.S41", "good");
    // The first file of this set is good, so the failure comes in the middle of loading and the
    // message has to name the second file.
    write_screen("BAD.S41", "fine");
    drive.write("BAD.S42", std::string("this is not a screen file"));
    struct Case {
        std::string name;
        int delay;
        std::string message;
    };
    // The messages are parts to look for, since the full text may go on, for instance with a line
    // number. GOOD is a set that plays, so its row can fail on the delay alone.
    const std::vector<Case> cases{
        {"MISSING", 512, "screen set MISSING not found"},
        {"BAD", 512, "loading BAD.S42 ends the player with \"Bad file mode in line"},
        {"two words", 512, "is not a set name"},
        {"NINECHARS", 512, "is not a set name"},
        {"GOOD", 100, "the delay is one of 32, 64"},
    };
    for (const Case& c : cases) {
        try {
            (void)play(c.name, c.delay);
            // Reached only when the call did not throw; without it, a bad set that played would
            // pass the test.
            ADD_FAILURE() << c.name << " played";
        } catch (const ExportError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // A drive folder that does not exist must be told with the same exception type as a bad set.
    EXPECT_THROW((void)play_screen_set(SetToPlay{drive / "no such folder", "GOOD", 512}), ExportError);
}

// ---- From the played set to an animation

ShownPage page_of(char ch, std::uint8_t attribute, Nanoseconds start) {
    ShownPage page;
    page.start = start;
    page.look.width = 40;
    // A visible cursor could blink and bring in frames of its own, which would upset the frame
    // counts in these tests.
    page.look.cursor_visible = false;
    // Fills all 1000 cells alike, so two pages look the same exactly when character and attribute
    // give the same picture.
    for (int i = 0; i < 40 * 25; ++i) {
        page.cells.push_back(static_cast<std::uint8_t>(ch));
        page.cells.push_back(attribute);
    }
    return page;
}

TEST(Animate, AFramePerPageAndMoreWhereBlinkingCharactersChange) {
    PlayedSet set;
    set.pages.push_back(page_of('A', 0x1F, 0ms));
    // 0x9F is 0x1F with the top bit set, which marks a blinking character; the colours are the
    // same as on the other pages.
    set.pages.push_back(page_of('B', 0x9F, 512ms));  // blinking: on, off, on, off in 1024 ms
    set.pages.push_back(page_of('C', 0x1F, 1536ms));
    set.cycle = 2048ms;
    const Animation animation = animate(set, PictureOptions{});

    std::vector<Milliseconds> starts;
    // The page times 512 and 1536 ms round to 510 and 1540. The blink change at 266.7 ms adds no
    // frame, because nothing on the first page blinks.
    for (const AnimationFrame& frame : animation.frames) starts.push_back(frame.start);
    // Blink changes every 266.7 ms from the start of the cycle: at 53, 80, 107 and 133 hundredths.
    EXPECT_EQ(starts, (std::vector<Milliseconds>{0ms, 510ms, 530ms, 800ms, 1070ms, 1330ms, 1540ms}));
    // The end at 2048 ms is rounded to whole hundredths like the starts.
    EXPECT_EQ(animation.duration(), 2050ms);
    ASSERT_EQ(animation.frames.size(), 7U);
    // The blinking page starts in the off phase, which shows no 'B', and alternates from there.
    const ShownPage blank = page_of(' ', 0x1F, 0ms);
    // With its characters off, a blinking page shows plain background, the same as spaces in the
    // colours without the blink bit.
    EXPECT_EQ(animation.frames[1].picture.pixels, picture_of(blank.view(), PictureOptions{}).pixels);
    EXPECT_EQ(animation.frames[1].picture.pixels, animation.frames[3].picture.pixels);
    EXPECT_EQ(animation.frames[2].picture.pixels, animation.frames[4].picture.pixels);
    EXPECT_NE(animation.frames[1].picture.pixels, animation.frames[2].picture.pixels);
}

// At every time of the animation, away from a page change by more than the rounding to hundredths
// and from a blink change by more than the two hundredths a frame must last, the frame on view is
// the page on view in the blink phase of that time; and both phases show, however short the cycle.
TEST(Animate, BlinkingShowsInItsPhaseAtEverySpeed) {
    for (const int delay_ms : {32, 64, 128, 256}) {
        PlayedSet set;
        const Milliseconds delay{delay_ms};
        const char letters[] = {'A', 'B', 'C'};
        // All three pages blink, so the phase matters at each time that is checked.
        for (int i = 0; i < 3; ++i) set.pages.push_back(page_of(letters[i], 0x9F, delay * i));
        set.cycle = delay * 3;
        const Animation animation = animate(set, PictureOptions{});
        const std::string what = "pages of " + std::to_string(delay_ms) + " ms";
        // One full on and off of the blinking lasts about 533 ms. Pages of 32 ms make a cycle of
        // 96 ms, so the animation must hold at least six cycles (576 ms) for both phases to show.
        EXPECT_GE(animation.cycles * set.cycle, 533ms) << what;
        const auto near_a_change = [&](Milliseconds t) {
            // Frames start on whole hundredths: a page's within 5 ms of its time.
            for (Milliseconds page = 0ms; page <= animation.duration(); page += delay) {
                if (page - 6ms < t && t < page + 6ms) return true;
            }
            // Asks for the first blink change after a point 20 ms back. If it falls before 20 ms
            // ahead, the time is too close to judge.
            const Nanoseconds change = next_character_blink_change(t - 20ms);
            return change < t + 20ms;
        };
        int off_phase_seen = 0;
        // Samples lie in the middle of a hundredth, at 5, 15, 25 ms and so on, while frames start
        // on whole hundredths, so no sample falls on a border.
        for (Milliseconds t = 5ms; t < animation.duration(); t += 10ms) {
            if (near_a_change(t)) continue;
            const auto frame =
                std::find_if(animation.frames.begin(), animation.frames.end(),
                             [t](const AnimationFrame& f) { return f.start <= t && t < f.start + f.duration; });
            ASSERT_NE(frame, animation.frames.end()) << what << " at " << t.count() << " ms";
            // The animation may hold several cycles, so the time is first brought back into one.
            // With 64 ms pages, 405 % 192 = 21 is on page 0.
            const ShownPage& page = set.pages[static_cast<std::size_t>((t % set.cycle) / delay)];
            const render::BlinkPhases phases = blink_phases_at(t);
            EXPECT_EQ(frame->picture.pixels, picture_of(page.view(), PictureOptions{}, phases).pixels)
                << what << " at " << t.count() << " ms";
            // Counts the samples with the characters off. If blinking were lost and the skipped
            // times hid it, the check after the loop would still fail.
            if (!phases.characters_on) ++off_phase_seen;
        }
        EXPECT_GT(off_phase_seen, 0) << what;
    }
}

TEST(Animate, PagesThatLookTheSameAreOneFrame) {
    PlayedSet set;
    set.pages.push_back(page_of('A', 0x1F, 0ms));
    set.pages.push_back(page_of('A', 0x1F, 64ms));
    set.pages.push_back(page_of('Z', 0x1F, 128ms));
    // The first two pages look alike and become one frame from 0 to 128 ms. Its end rounds to 130,
    // where the next frame starts.
    set.cycle = 192ms;
    const Animation animation = animate(set, PictureOptions{});
    ASSERT_EQ(animation.frames.size(), 2U);
    EXPECT_EQ(animation.frames[0].duration, 130ms);
    EXPECT_EQ(animation.frames[1].start, 130ms);
}

TEST(Animate, PicturesKeepTheDisplaysProportionsAtEveryScale) {
    struct Case {
        int columns;
        render::Font font;
        int scale;
        int width;
        int height;
    };
    // The 40-column cga picture is 320 by 200, and 80 columns double that in both directions to
    // keep the shape. With the vga font both widths come to 640 by 400 before scaling.
    for (const Case& c : {Case{40, render::Font::cga, 1, 320, 200}, Case{80, render::Font::cga, 1, 640, 400},
                          Case{40, render::Font::vga, 1, 640, 400}, Case{80, render::Font::vga, 2, 1280, 800},
                          Case{40, render::Font::cga, 3, 960, 600}}) {
        ShownPage page = page_of('x', 0x1F, 0ms);
        page.look.width = c.columns;
        // page_of makes a 40-column page, so the cells are extended to 50 bytes for each column
        // (25 rows of two bytes). The size is what matters here, not what the added cells show.
        page.cells.resize(static_cast<std::size_t>(c.columns) * 50, 0x1F);
        const render::IndexedFrame picture = picture_of(page.view(), PictureOptions{c.font, false, c.scale});
        EXPECT_EQ(picture.width, c.width) << c.columns << " columns, scale " << c.scale;
        EXPECT_EQ(picture.height, c.height) << c.columns << " columns, scale " << c.scale;
    }
}

TEST(Animate, EnlargeRepeatsEveryPixel) {
    const render::IndexedFrame small = pattern_picture(3, 2, 0);
    const render::IndexedFrame big = enlarge(small, 2, 3);
    ASSERT_EQ(big.width, 6);
    ASSERT_EQ(big.height, 6);
    for (int y = 0; y < 6; ++y) {
        // Integer division leads each enlarged pixel back to its source: x 4 and 5 both come from
        // column 2, and y 3 to 5 from row 1.
        for (int x = 0; x < 6; ++x) EXPECT_EQ(big.at(x, y), small.at(x / 2, y / 3)) << x << "," << y;
    }
}

// ---- The asciicast

TEST(CastWriter, TerminalPicture_DoublesFortyColumnCellsInTheFrontEndsColours) {
    ShownPage page = page_of(' ', 0x1E, 0ms);
    // Cells 0 and 2 of the byte list are the characters of the first two columns; the bytes
    // between them are attributes.
    page.cells[0] = 'A';
    page.cells[2] = 0xDB;  // a full block runs on into the cell's right half
    // Column c of the screen takes terminal columns 2c and 2c + 1. The right half is a space for a
    // letter, but a block has to fill both halves or solid areas would show gaps.
    const std::vector<TerminalCell> cells = terminal_picture(page.view(), ColourDepth::xterm256, true);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(cast_columns * cast_rows));
    EXPECT_EQ(cells[0].glyph, U'A');
    EXPECT_EQ(cells[1].glyph, U' ');
    EXPECT_EQ(cells[2].glyph, U'█');
    EXPECT_EQ(cells[3].glyph, U'█');
    // Attribute 0x1E splits into foreground 14 and background 1.
    EXPECT_EQ(cells[0].foreground, xterm256_colour(14));
    EXPECT_EQ(cells[0].background, xterm256_colour(1));
    EXPECT_EQ(cells[79].background, xterm256_colour(1));
}

TEST(CastWriter, TerminalPicture_BlinkingCharactersVanishInTheOffPhase) {
    ShownPage page = page_of('B', 0x9E, 0ms);
    EXPECT_EQ(terminal_picture(page.view(), ColourDepth::sixteen, true)[0].glyph, U'B');
    // The same page with the flag for shown characters turned off: the blinking letter becomes a
    // space.
    EXPECT_EQ(terminal_picture(page.view(), ColourDepth::sixteen, false)[0].glyph, U' ');
}

TEST(CastWriter, Encode_AHeaderAndAnEventPerChangeAtItsTime) {
    PlayedSet set;
    set.pages.push_back(page_of('A', 0x1F, 0ms));
    set.pages.push_back(page_of('B', 0x1F, 256ms));
    set.cycle = 512ms;
    CastTerminal terminal;
    // These are terminfo strings. The %i makes the row and column count from 1, as the terminal
    // expects.
    terminal.strings.cup = "\x1B[%i%p1%d;%p2%dH";
    terminal.strings.sgr0 = "\x1B[m";
    terminal.strings.setaf = "\x1B[38;5;%p1%dm";
    terminal.strings.setab = "\x1B[48;5;%p1%dm";
    terminal.start = "\x1B[?25l\x1B[H\x1B[2J";
    CastOptions options;
    // The quotes in the title must be escaped in the header, or its JSON would end early.
    options.title = "set \"A\"";
    options.plays = 2;
    const std::string cast = encode_cast(set, terminal, options);

    std::vector<std::string> lines;
    std::istringstream in(cast);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 7U);  // the header, the set-up, two pages twice, and the end
    // rfind from position 0 tests that the line begins with the text; the header may go on after
    // the title.
    EXPECT_EQ(lines[0].rfind("{\"version\": 2, \"width\": 80, \"height\": 25, \"title\": \"set \\\"A\\\"\"", 0), 0U)
        << lines[0];
    EXPECT_EQ(lines[1], "[0.000000, \"o\", \"\\u001b[?25l\\u001b[H\\u001b[2J\"]");
    EXPECT_EQ(lines[2].rfind("[0.000000, \"o\", \"", 0), 0U) << lines[2];
    // Each 40-column cell is two terminal columns.
    EXPECT_NE(lines[2].find("A A A A"), std::string::npos);
    EXPECT_EQ(lines[3].rfind("[0.256000, \"o\", ", 0), 0U) << lines[3];
    EXPECT_NE(lines[3].find("B B B B"), std::string::npos);
    // The second cycle starts at 512 ms, so its pages come at 0.512 and at 0.512 + 0.256 = 0.768
    // seconds.
    EXPECT_EQ(lines[4].rfind("[0.512000, \"o\", ", 0), 0U) << lines[4];
    EXPECT_EQ(lines[5].rfind("[0.768000, \"o\", ", 0), 0U) << lines[5];
    // The second page lasts its time in the last cycle too: an event with no output ends it.
    EXPECT_EQ(lines[6], "[1.024000, \"o\", \"\"]");
    // Escape sequences are JSON escapes.
    EXPECT_NE(lines[2].find("\\u001b[0;38;5;231;48;5;19m"), std::string::npos) << lines[2];
}

TEST(CastWriter, Stream_HandsOverACycleAtATime) {
    PlayedSet set;
    set.pages.push_back(page_of('A', 0x1F, 0ms));
    set.pages.push_back(page_of('B', 0x1F, 256ms));
    set.cycle = 512ms;
    CastTerminal terminal;
    terminal.strings.cup = "\x1B[%i%p1%d;%p2%dH";
    CastOptions options;
    options.plays = 1000;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    std::size_t total = 0;
    // The callback adds up sizes and does not keep the text, so the test itself does not hold the
    // recording.
    const std::size_t events = stream_cast(set, terminal, options, [&](std::string_view piece) {
        ++pieces;
        largest = std::max(largest, piece.size());
        total += piece.size();
    });
    // 1000 cycles of two pages and the closing event make 2001. There is no set-up event here, as
    // terminal.start is left empty.
    EXPECT_EQ(events, 2001U);  // two pages a cycle, and the end
    // One piece for each of the 1000 cycles and one more.
    EXPECT_EQ(pieces, 1001U);
    EXPECT_LT(largest * 100, total);  // never the whole recording at once
    // The streamed pieces must add up to the same length as the recording built in one go.
    EXPECT_EQ(total, encode_cast(set, terminal, options).size());
}

TEST(CastWriter, Encode_TruecolorSendsTheDisplaysExactRgb) {
    PlayedSet set;
    set.pages.push_back(page_of('A', 0x1E, 0ms));  // yellow on blue
    set.cycle = 512ms;
    CastTerminal terminal;
    terminal.strings.cup = "\x1B[%i%p1%d;%p2%dH";
    terminal.strings.sgr0 = "\x1B[m";
    // The colour strings use the palette form on purpose: direct colour must not go through them,
    // which the last check sees by the absence of "38;5;".
    terminal.strings.setaf = "\x1B[38;5;%p1%dm";
    terminal.strings.setab = "\x1B[48;5;%p1%dm";
    CastOptions options;
    options.depth = ColourDepth::direct;
    const std::string cast = encode_cast(set, terminal, options);
    // Foreground 14 of attribute 0x1E is the display's yellow, 255, 255, 85, and background 1 its
    // blue, 0, 0, 170.
    EXPECT_NE(cast.find("38;2;255;255;85"), std::string::npos) << cast.substr(0, 400);
    EXPECT_NE(cast.find("48;2;0;0;170"), std::string::npos) << cast.substr(0, 400);
    EXPECT_EQ(cast.find("38;5;"), std::string::npos) << cast.substr(0, 400);
}

TEST(CastWriter, JsonString_EscapesQuotesBackslashesAndControls) {
    struct Case {
        std::string text;
        std::string json;
    };
    // Carriage return and line feed also take the long form with four hex digits, and the bytes of
    // a UTF-8 letter pass through unchanged.
    for (const Case& c : {Case{"plain", "\"plain\""}, Case{"a\"b", "\"a\\\"b\""}, Case{"a\\b", "\"a\\\\b\""},
                          Case{"\x1B[H\r\n", "\"\\u001b[H\\u000d\\u000a\""}, Case{"caf\xC3\xA9", "\"caf\xC3\xA9\""}}) {
        EXPECT_EQ(json_string(c.text), c.json) << c.text;
    }
}

// ---- Output names and files

TEST(OutputNames, NumberedName_OneNumberFieldOnly) {
    struct Case {
        std::string pattern;
        int number;
        std::optional<std::string> name;
    };
    // The width is a minimum, so 123 in a field of two keeps all three digits, and %3d without the
    // zero pads with spaces. A double percent sign is plain text and not a field. Names with no
    // field, two fields, another conversion, a flag or a lone percent sign are refused.
    const std::vector<Case> cases{
        {"frame-%02d.png", 3, "frame-03.png"},
        {"frame-%02d.png", 123, "frame-123.png"},
        {"%d.png", 12, "12.png"},
        {"out/%3d.png", 7, "out/  7.png"},
        {"100%%-%d.png", 1, "100%-1.png"},
        {"frame.png", 1, std::nullopt},
        {"%d-%d.png", 1, std::nullopt},
        {"%s.png", 1, std::nullopt},
        {"%x.png", 1, std::nullopt},
        {"frame%", 1, std::nullopt},
        {"%-2d.png", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<NumberedName> name = NumberedName::parse(c.pattern);
        // Stops the test unless both are present or both absent, so the expected name below has a
        // value when it is read.
        ASSERT_EQ(name.has_value(), c.name.has_value()) << c.pattern;
        if (name) {
            EXPECT_EQ(name->name(c.number), *c.name) << c.pattern;
        }
    }
}

TEST(OutputNames, OutputKind_FromTheName) {
    EXPECT_EQ(output_kind("a/demo.gif"), OutputKind::gif);
    EXPECT_EQ(output_kind("DEMO.GIF"), OutputKind::gif);
    EXPECT_EQ(output_kind("demo.cast"), OutputKind::cast);
    // A PNG holds one picture, so the name counts as a series when it has a number field; plain
    // demo.png is no kind of output.
    EXPECT_EQ(output_kind("f-%02d.png"), OutputKind::png_series);
    EXPECT_EQ(output_kind("demo.png"), std::nullopt);
    EXPECT_EQ(output_kind("demo.jpg"), std::nullopt);
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFiles, AFileAppearsOnlyWhenCommitted) {
    drive_testing::TempFolder folder;
    {
        OutputFile file(folder / "out.gif");
        file.write(std::string_view("GIF89a"));
        EXPECT_EQ(names_in(folder.path()).size(), 1U);  // the temporary file, under another name
        EXPECT_FALSE(std::filesystem::exists(folder / "out.gif"));
        // commit returns the number of bytes written, here the six of "GIF89a".
        EXPECT_EQ(file.commit(), 6U);
    }
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"out.gif"}));
    std::ifstream in(folder / "out.gif");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "GIF89a");

    {
        // Leaves its block without a commit. The destructor must then remove the temporary file,
        // so that the folder lists the same as before.
        OutputFile abandoned(folder / "other.gif");
        abandoned.write(std::string_view("half"));
    }
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"out.gif"}));
}

TEST(OutputFiles, ASeriesAppearsTogetherOrNotAtAll) {
    drive_testing::TempFolder folder;
    {
        // Both files are written in full, yet nothing may remain, because the series as a whole
        // was not committed.
        OutputSeries series;
        series.add(folder / "f-1.png").write(std::string_view("one"));
        series.add(folder / "f-2.png").write(std::string_view("two"));
    }
    EXPECT_TRUE(names_in(folder.path()).empty());
    OutputSeries series;
    series.add(folder / "f-1.png").write(std::string_view("one"));
    series.add(folder / "f-2.png").write(std::string_view("two"));
    // The total over the series: three bytes from each file.
    EXPECT_EQ(series.commit(), 6U);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"f-1.png", "f-2.png"}));
}

TEST(OutputFiles, AFailedSeriesLeavesTheFilesThereBeforeAsTheyWere) {
    drive_testing::TempFolder folder;
    for (const char* name : {"f-1.png", "f-2.png", "f-4.png"}) folder.write(name, std::string_view("old"));
    // A folder with the name of an output makes that one step of the commit fail. It stands
    // between files that can be replaced, so the test covers outputs on both sides of it.
    folder.folder("f-3.png");  // cannot be replaced by a file
    {
        OutputSeries series;
        for (int i = 1; i <= 4; ++i) {
            series.add(folder / ("f-" + std::to_string(i) + ".png")).write(std::string_view("new"));
        }
        // Outputs already in place when the third fails must be put back, and the checks after the
        // block look for the old content.
        EXPECT_THROW(series.commit(), ExportError);
    }
    // The list must match exactly, so a leftover temporary or saved file under another name would
    // fail here too.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"f-1.png", "f-2.png", "f-3.png", "f-4.png"}));
    for (const char* name : {"f-1.png", "f-2.png", "f-4.png"}) {
        std::ifstream in(folder / name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old") << name;
    }
    // Once every file can go in place, the old ones are replaced and nothing else is left.
    std::filesystem::remove(folder / "f-3.png");
    OutputSeries series;
    series.add(folder / "f-1.png").write(std::string_view("new"));
    // The folder is gone, so this name is now a new file, while f-1.png replaces an old one: one
    // commit does both.
    series.add(folder / "f-3.png").write(std::string_view("new"));
    series.commit();
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"f-1.png", "f-2.png", "f-3.png", "f-4.png"}));
    std::ifstream in(folder / "f-1.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
}

TEST(OutputFiles, AnOutputThatIsTheInputOrTheDriveIsRefused) {
    drive_testing::TempFolder folder;
    folder.write("set.gif", std::string_view("PK\x03\x04 an archive drive"));
    folder.write("PAGE.PNG", std::string_view("\xFD a screen file"));
    // A hard link is the same file under a name that has nothing in common with the first, so
    // comparing paths would not find it out.
    std::filesystem::create_hard_link(folder / "set.gif", folder / "other-name.gif");
    // The other way to reach the input: a symbolic link, which has to be followed before the two
    // files are compared.
    folder.symlink("PAGE.PNG", "link.png");

    ExportRequest onto_drive;
    onto_drive.set.name = "DEMO";
    onto_drive.set.drive = folder / "set.gif";
    for (const char* output : {"set.gif", "other-name.gif"}) {
        onto_drive.output = folder / output;
        // The refusal must come as a RequestError and before anything is written, since the output
        // would replace the drive being read.
        EXPECT_THROW(export_set(onto_drive), RequestError) << output;
    }
    RenderRequest onto_page;
    onto_page.input = folder / "PAGE.PNG";
    for (const char* output : {"PAGE.PNG", "link.png"}) {
        onto_page.output = folder / output;
        EXPECT_THROW(render_page(onto_page), RequestError) << output;
    }
    // The folder holds just what the test put there, so a refused request left no temporary file
    // behind.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"PAGE.PNG", "link.png", "other-name.gif", "set.gif"}));
    std::ifstream in(folder / "set.gif");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PK\x03\x04 an archive drive");
}

TEST(OutputFiles, AnUnwritableFolderIsToldAtOnce) {
    drive_testing::TempFolder folder;
    // Construction alone must throw, before a byte is written, so that a bad output folder is told
    // before the work of making the pictures.
    EXPECT_THROW(OutputFile(folder / "missing" / "out.gif"), ExportError);
    // An ordinary file used as if it were a folder, the other way in which the path cannot be
    // opened.
    folder.write("plain", std::string_view("x"));
    EXPECT_THROW(OutputFile(folder / "plain" / "out.gif"), ExportError);
}

}  // namespace
}  // namespace flipreel::exporting
