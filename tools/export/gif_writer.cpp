#include "export/gif_writer.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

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

void put_delay(GifFileType* gif, int delay_cs) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
    control.UserInputFlag = false;
    control.DelayTime = std::clamp(delay_cs, 0, 0xFFFF);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    check(gif, EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
}

// The area of the picture, each pixel written across x down times.
void put_rectangle(GifFileType* gif, const render::IndexedFrame& picture, PixelRectangle area, int across, int down) {
    check(gif, EGifPutImageDesc(gif, area.left * across, area.top * down, area.width * across, area.height * down,
                                false, nullptr));
    std::vector<GifPixelType> line(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(across));
    for (int y = area.top; y < area.top + area.height; ++y) {
        const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width + area.left;
        for (int x = 0; x < area.width; ++x) {
            std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(x) * across, across, row[x]);
        }
        for (int i = 0; i < down; ++i) check(gif, EGifPutLine(gif, line.data(), static_cast<int>(line.size())));
    }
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
    if (!map) throw ExportError("cannot encode the GIF: out of memory");
    const render::IndexedFrame& first = animation.frames.front().picture;
    check(gif.get(), EGifPutScreenDesc(gif.get(), first.width * animation.across, first.height * animation.down,
                                       palette_bits, 0, map.get()));
    // Without the loop extension a GIF plays once; with it, the count is of repeats (0: for ever).
    if (!animation.plays || *animation.plays > 1) put_loop_count(gif.get(), animation.plays ? *animation.plays - 1 : 0);

    const render::IndexedFrame* previous = nullptr;
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        const AnimationFrame& frame = animation.frames[i];
        const int delay = centiseconds(frame.start + frame.duration) - centiseconds(frame.start);
        put_delay(gif.get(), delay);
        PixelRectangle area{0, 0, frame.picture.width, frame.picture.height};
        if (previous != nullptr) {
            area = changed_rectangle(*previous, frame.picture);
            // A frame must hold at least one pixel; an unchanged one repeats the top left pixel.
            if (area.width == 0) area = PixelRectangle{0, 0, 1, 1};
        }
        put_rectangle(gif.get(), frame.picture, area, animation.across, animation.down);
        previous = &frame.picture;
        if (on_frame) on_frame(i + 1, animation.frames.size());
    }
    GifFileType* const handle = gif.release();
    if (EGifCloseFile(handle, &error) == GIF_ERROR) fail(error);
    return bytes;
}

}  // namespace flipreel::exporting
