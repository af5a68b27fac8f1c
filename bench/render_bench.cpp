// The pixel renderer: one full 80x25 frame (every cell a different glyph and colour pair, the
// border around it), in both fonts, into a frame kept from the last one as the window draws it;
// and the RGB picture a screenshot makes from it. Beside them, in the same
// run, two references that know nothing of the renderer: filling a frame of the same size with one
// byte (the least any renderer must write) and copying it (what a cache of finished frames would do).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "host/window/window_front_end.hpp"
#include "render/render.hpp"

namespace flipreel {
namespace {

std::vector<std::uint8_t> busy_page() {
    std::vector<std::uint8_t> cells;
    for (int i = 0; i < 80 * 25; ++i) {
        cells.push_back(static_cast<std::uint8_t>(i * 7));
        cells.push_back(static_cast<std::uint8_t>((i * 13) & 0x7F));
    }
    return cells;
}

DisplayView view_of(const std::vector<std::uint8_t>& cells) {
    DisplayView view;
    view.width = 80;
    view.cells = cells;
    view.cursor_visible = true;
    view.border_colour = 1;
    return view;
}

void BM_RenderFrame80x25(benchmark::State& state) {
    const std::vector<std::uint8_t> cells = busy_page();
    const DisplayView view = view_of(cells);
    render::RenderOptions options;
    options.font = state.range(0) == 0 ? render::Font::cga : render::Font::vga;
    options.border = true;
    render::IndexedFrame frame;
    for (auto _ : state) {
        render::render_display(view, options, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetLabel(state.range(0) == 0 ? "cga 768x248" : "vga 768x496");
}
BENCHMARK(BM_RenderFrame80x25)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);

// A screenshot's picture: the frame and its scaling to RGB dots.
void BM_ScreenshotPicture80x25(benchmark::State& state) {
    const std::vector<std::uint8_t> cells = busy_page();
    const DisplayView view = view_of(cells);
    render::RenderOptions options;
    options.border = true;
    for (auto _ : state) {
        render::RgbFrame picture = window_picture(render::render_display(view, options), 80, options.font);
        benchmark::DoNotOptimize(picture.rgb.data());
    }
}
BENCHMARK(BM_ScreenshotPicture80x25)->Repetitions(5)->ReportAggregatesOnly(true);

// References: a frame of the vga size (768x496 bytes) filled with one value, and copied.
void BM_PeerFillFrame(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(768) * 496, 1);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_PeerFillFrame)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PeerCopyFrame(benchmark::State& state) {
    const std::vector<std::uint8_t> source(static_cast<std::size_t>(768) * 496, 1);
    for (auto _ : state) {
        std::vector<std::uint8_t> frame(source);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_PeerCopyFrame)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace flipreel
