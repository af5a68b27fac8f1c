/*
 * Redraws one status line in place on standard error: update holds back by a start delay and a
 * refresh interval, and clear erases only what update has drawn.
 */
#include "export/progress.hpp"

#include <unistd.h>

#include <cstdio>

namespace flipreel::exporting {

namespace {

constexpr std::chrono::seconds quiet_time{1};
constexpr std::chrono::milliseconds refresh{100};

}  // namespace

Progress::Progress(std::string what)
    : what_(std::move(what)), start_(std::chrono::steady_clock::now()), on_terminal_(::isatty(STDERR_FILENO) != 0) {}

Progress::~Progress() { clear(); }

void Progress::clear() {
    if (!shown_) return;
    shown_ = false;
    std::fputs("\r\x1B[K", stderr);
    std::fflush(stderr);
}

void Progress::update(std::string_view stage, std::size_t done, std::size_t total) {
    if (!on_terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < quiet_time || now - last_shown_ < refresh) return;
    last_shown_ = now;
    shown_ = true;
    // The old line is erased before each drawing, so a shorter text leaves no tail of a longer
    // one.
    std::fprintf(stderr, "\r\x1B[K%s: %.*s %zu of %zu", what_.c_str(), static_cast<int>(stage.size()), stage.data(),
                 done, total);
    std::fflush(stderr);
}

}  // namespace flipreel::exporting
