#include "export/gif_writer.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "export/export_error.hpp"

namespace flipreel::exporting {

namespace {

constexpr int palette_bits = 4;  // 16 colours

[[noreturn]] void fail(int error) {
    const char* text = GifErrorString(error);
    throw ExportError(std::string("cannot encode the GIF: ") + (text != nullptr ? text : "giflib failed"));
}

int append_to_buffer(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<std::byte>*>(gif->UserData);
    const auto* first = reinterpret_cast<const std::byte*>(bytes);
    out->insert(out->end(), first, first + length);
    return length;
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

void check(GifFileType* gif, int result) {
    if (result == GIF_ERROR) fail(gif->Error);
}

// Hundredths of a second, rounded.
int centiseconds(Milliseconds time) { return static_cast<int>((time.count() + 5) / 10); }

void put_loop_count(GifFileType* gif, int repeats) {
    static constexpr char application[] = "NETSCAPE2.0";
    const GifByteType loop[3] = {1, static_cast<GifByteType>(repeats & 0xFF),
                                 static_cast<GifByteType>((repeats >> 8) & 0xFF)};
    check(gif, EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
    check(gif, EGifPutExtensionBlock(gif, static_cast<int>(std::strlen(application)), application));
    check(gif, EGifPutExtensionBlock(gif, 3, loop));
    check(gif, EGifPutExtensionTrailer(gif));
}

void put_control(GifFileType* gif, int delay_cs, int transparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
    control.UserInputFlag = false;
    control.DelayTime = std::clamp(delay_cs, 0, 0xFFFF);
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    check(gif, EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
}

// One frame's image as it is written: the rectangle at output size and its indexes, and the index
// that leaves the pixel below showing (NO_TRANSPARENT_COLOR: none).
struct FrameImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<GifPixelType> pixels;
    int transparent = NO_TRANSPARENT_COLOR;
    // The colour map of its own (the 16 colours and room for index 16) that a transparent index
    // beyond the 16 colours needs; null: the global one.
    ColorMapObject* local_map = nullptr;
};

// The area of the picture, each pixel written across x down times; where previous is given, the
// pixels that are the same in it become the transparent index, but for those that continue a run of
// their colour when keep_runs (a longer run may code shorter).
FrameImage enlarge_area(const render::IndexedFrame& picture, const render::IndexedFrame* previous, int transparent,
                        PixelRectangle area, int across, int down, bool keep_runs = false) {
    FrameImage image{area.left * across,
                     area.top * down,
                     area.width * across,
                     area.height * down,
                     {},
                     previous != nullptr ? transparent : NO_TRANSPARENT_COLOR};
    image.pixels.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    std::vector<GifPixelType> line(static_cast<std::size_t>(image.width));
    for (int y = area.top; y < area.top + area.height; ++y) {
        const auto offset = static_cast<std::ptrdiff_t>(y) * picture.width + area.left;
        const auto row = picture.pixels.begin() + offset;
        for (int x = 0; x < area.width; ++x) {
            GifPixelType index = row[x];
            const bool continues_run =
                keep_runs && x > 0 && line[static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(across)] == index;
            if (previous != nullptr && previous->pixels[static_cast<std::size_t>(offset + x)] == index &&
                !continues_run) {
                index = static_cast<GifPixelType>(transparent);
            }
            std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(x) * across, across, index);
        }
        for (int i = 0; i < down; ++i) image.pixels.insert(image.pixels.end(), line.begin(), line.end());
    }
    return image;
}

void put_image(GifFileType* gif, FrameImage& image) {
    check(gif, EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, false, image.local_map));
    for (int y = 0; y < image.height; ++y) {
        GifPixelType* line = image.pixels.data() + static_cast<std::ptrdiff_t>(y) * image.width;
        check(gif, EGifPutLine(gif, line, image.width));
    }
}

// The bytes giflib codes an image in, from a file of its own that holds only it.
std::size_t coded_size(FrameImage& image, ColorMapObject* map) {
    std::vector<std::byte> bytes;
    int error = 0;
    GifHandle gif(EGifOpen(&bytes, append_to_buffer, &error));
    if (!gif) fail(error);
    check(gif.get(),
          EGifPutScreenDesc(gif.get(), image.left + image.width, image.top + image.height, palette_bits, 0, map));
    put_image(gif.get(), image);
    GifFileType* const handle = gif.release();
    if (EGifCloseFile(handle, &error) == GIF_ERROR) fail(error);
    return bytes.size();
}

// A palette index that none of the area's changed pixels uses, to stand for "unchanged"; 16 (beyond
// the colours) when every one is used.
int unused_index(const render::IndexedFrame& before, const render::IndexedFrame& after, PixelRectangle area) {
    std::array<bool, 16> used{};
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            const auto at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(after.width) + static_cast<std::size_t>(x);
            if (before.pixels[at] != after.pixels[at]) used[after.pixels[at] & 0x0F] = true;
        }
    }
    const auto free = std::find(used.begin(), used.end(), false);
    return static_cast<int>(free - used.begin());
}

// A frame after the first: its changed rectangle, opaque, with the unchanged pixels transparent, or
// with those transparent that do not continue a run, whichever giflib codes in fewer bytes. wide_map holds the 16
// colours and index 16, for a frame whose changes use all 16.
FrameImage next_frame_image(const render::IndexedFrame& previous, const render::IndexedFrame& picture,
                            ColorMapObject* map, ColorMapObject* wide_map, int across, int down) {
    PixelRectangle area = changed_rectangle(previous, picture);
    // A frame must hold at least one pixel; an unchanged one repeats the top left pixel.
    if (area.width == 0) area = PixelRectangle{0, 0, 1, 1};
    FrameImage opaque = enlarge_area(picture, nullptr, NO_TRANSPARENT_COLOR, area, across, down);
    const int transparent = unused_index(previous, picture, area);
    FrameImage best = std::move(opaque);
    std::size_t best_size = coded_size(best, map);
    for (const bool keep_runs : {false, true}) {
        FrameImage see_through = enlarge_area(picture, &previous, transparent, area, across, down, keep_runs);
        if (transparent == 16) see_through.local_map = wide_map;
        const std::size_t size = coded_size(see_through, map);
        if (size < best_size) {
            best = std::move(see_through);
            best_size = size;
        }
    }
    return best;
}

}  // namespace

PixelRectangle changed_rectangle(const render::IndexedFrame& before, const render::IndexedFrame& after) {
    int left = after.width;
    int right = -1;
    int top = after.height;
    int bottom = -1;
    for (int y = 0; y < after.height; ++y) {
        const auto offset = static_cast<std::ptrdiff_t>(y) * after.width;
        const auto a = before.pixels.begin() + offset;
        const auto b = after.pixels.begin() + offset;
        const auto first = std::mismatch(a, a + after.width, b).first - a;
        if (first == after.width) continue;
        int last = after.width - 1;
        while (a[last] == b[last]) --last;
        left = std::min(left, static_cast<int>(first));
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0) return {};
    return PixelRectangle{left, top, right - left + 1, bottom - top + 1};
}

std::vector<std::byte> encode_gif(const Animation& animation, const StepReport& on_frame) {
    if (animation.frames.empty()) throw ExportError("cannot encode the GIF: there is no frame");
    std::vector<std::byte> bytes;
    int error = 0;
    GifHandle gif(EGifOpen(&bytes, append_to_buffer, &error));
    if (!gif) fail(error);
    EGifSetGifVersion(gif.get(), true);

    GifColorType colours[16];
    for (std::size_t i = 0; i < 16; ++i) {
        colours[i] = GifColorType{animation.palette[i].r, animation.palette[i].g, animation.palette[i].b};
    }
    std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(GifMakeMapObject(16, colours), GifFreeMapObject);
    GifColorType wide_colours[32]{};
    std::copy(std::begin(colours), std::end(colours), std::begin(wide_colours));
    std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> wide_map(GifMakeMapObject(32, wide_colours),
                                                                          GifFreeMapObject);
    if (!map || !wide_map) throw ExportError("cannot encode the GIF: out of memory");
    const render::IndexedFrame& first = animation.frames.front().picture;
    check(gif.get(), EGifPutScreenDesc(gif.get(), first.width * animation.across, first.height * animation.down,
                                       palette_bits, 0, map.get()));
    // Without the loop extension a GIF plays once; with it, the count is of repeats (0: for ever).
    if (!animation.plays || *animation.plays > 1) put_loop_count(gif.get(), animation.plays ? *animation.plays - 1 : 0);

    const render::IndexedFrame* previous = nullptr;
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        const AnimationFrame& frame = animation.frames[i];
        const int delay = centiseconds(frame.start + frame.duration) - centiseconds(frame.start);
        FrameImage image = previous == nullptr
                               ? enlarge_area(frame.picture, nullptr, NO_TRANSPARENT_COLOR,
                                              PixelRectangle{0, 0, frame.picture.width, frame.picture.height},
                                              animation.across, animation.down)
                               : next_frame_image(*previous, frame.picture, map.get(), wide_map.get(), animation.across,
                                                  animation.down);
        put_control(gif.get(), delay, image.transparent);
        put_image(gif.get(), image);
        previous = &frame.picture;
        if (on_frame) on_frame(i + 1, animation.frames.size());
    }
    GifFileType* const handle = gif.release();
    if (EGifCloseFile(handle, &error) == GIF_ERROR) fail(error);
    return bytes;
}

}  // namespace flipreel::exporting
