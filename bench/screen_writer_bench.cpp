// The screen writer's own time for a page flip: two 80x25 pages in a 100x30 terminal, drawn in
// turn, that differ in a share of their cells (half of those also in colour), as the probe's PAIR
// sets do. The bytes of a flip are counted too, so that a faster encoding shows what it costs.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "host/terminal/screen_writer.hpp"

namespace {

using flipreel::ScreenWriter;
using flipreel::TerminalCell;
using flipreel::TerminalStrings;

// tmux-256color's strings.
TerminalStrings tmux_strings() {
    TerminalStrings s;
    s.cup = "\x1b[%i%p1%d;%p2%dH";
    s.home = "\x1b[H";
    s.hpa = "\x1b[%i%p1%dG";
    s.vpa = "\x1b[%i%p1%dd";
    s.cuf = "\x1b[%p1%dC";
    s.cuf1 = "\x1b[C";
    s.cub = "\x1b[%p1%dD";
    s.cub1 = "\b";
    s.cud = "\x1b[%p1%dB";
    s.cud1 = "\n";
    s.cuu = "\x1b[%p1%dA";
    s.cuu1 = "\x1bM";
    s.cr = "\r";
    s.sgr0 = "\x1b[m\x0f";
    s.bold = "\x1b[1m";
    s.rev = "\x1b[7m";
    s.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    s.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    s.line_feed_keeps_column = true;
    return s;
}

constexpr int columns = 100;
constexpr int rows = 30;
constexpr int page_columns = 80;
constexpr int page_rows = 25;
// The display's 16 colours as the 256-colour cube gives them.
constexpr std::array<int, 16> cube{16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

std::vector<TerminalCell> random_frame(std::mt19937& random) {
    std::vector<TerminalCell> frame(columns * rows, TerminalCell{U' ', cube[7], cube[0], false, false});
    TerminalCell pen{};
    int run = 0;
    for (int row = 0; row < page_rows; ++row) {
        for (int column = 0; column < page_columns; ++column) {
            if (run-- == 0) {
                run = std::uniform_int_distribution(3, 12)(random);
                pen.background = cube[std::uniform_int_distribution<std::size_t>(0, 7)(random)];
                pen.foreground = cube[std::uniform_int_distribution<std::size_t>(0, 15)(random)];
            }
            pen.glyph = static_cast<char32_t>(std::uniform_int_distribution(33, 126)(random));
            frame[static_cast<std::size_t>((row + 2) * columns + column + 10)] = pen;
        }
    }
    return frame;
}

std::vector<TerminalCell> changed_frame(std::vector<TerminalCell> frame, int percent, std::mt19937& random) {
    for (int row = 0; row < page_rows; ++row) {
        for (int column = 0; column < page_columns; ++column) {
            if (std::uniform_int_distribution(0, 99)(random) >= percent) continue;
            TerminalCell& cell = frame[static_cast<std::size_t>((row + 2) * columns + column + 10)];
            cell.glyph = cell.glyph == U'~' ? U'!' : cell.glyph + 1;
            if (std::uniform_int_distribution(0, 1)(random) == 1) {
                cell.background = cube[std::uniform_int_distribution<std::size_t>(0, 7)(random)];
            }
        }
    }
    return frame;
}

void BM_ScreenWriterFlip(benchmark::State& state) {
    std::mt19937 random(20240229);
    const std::vector<TerminalCell> first = random_frame(random);
    const std::vector<TerminalCell> second = changed_frame(first, static_cast<int>(state.range(0)), random);
    ScreenWriter writer(tmux_strings());
    std::string out;
    writer.draw(first, columns, rows, out);
    std::size_t bytes = 0;
    std::size_t flips = 0;
    for (auto _ : state) {
        out.clear();
        writer.draw(flips % 2 == 0 ? second : first, columns, rows, out);
        bytes += out.size();
        ++flips;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_flip"] = static_cast<double>(bytes) / static_cast<double>(flips);
}
BENCHMARK(BM_ScreenWriterFlip)->Arg(5)->Arg(30)->Arg(100);

// The same changes, but never one drawn before from the same picture: twenty frames in turn, more
// than the writer keeps, so each flip is encoded anew (the figure above is a change seen again, as
// an animation's flips are from its second cycle on).
void BM_ScreenWriterFlipNeverSeen(benchmark::State& state) {
    std::mt19937 random(20240229);
    const std::vector<TerminalCell> first = random_frame(random);
    std::vector<std::vector<TerminalCell>> frames;
    for (int i = 0; i < 20; ++i) frames.push_back(changed_frame(first, static_cast<int>(state.range(0)), random));
    ScreenWriter writer(tmux_strings());
    std::string out;
    writer.draw(first, columns, rows, out);
    std::size_t bytes = 0;
    std::size_t flips = 0;
    for (auto _ : state) {
        out.clear();
        writer.draw(frames[flips % frames.size()], columns, rows, out);
        bytes += out.size();
        ++flips;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_flip"] = static_cast<double>(bytes) / static_cast<double>(flips);
}
BENCHMARK(BM_ScreenWriterFlipNeverSeen)->Arg(5)->Arg(30)->Arg(100);

}  // namespace
