#pragma once
// One clock for all waiting: the console, the sound model and the hosts read time from it.
// Real monotonic time in use; virtual time in tests, which the headless host advances.

#include <chrono>
#include <cstdint>
#include <optional>

namespace flipreel {

using Nanoseconds = std::chrono::nanoseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Time since the clock's own epoch.
    [[nodiscard]] virtual Nanoseconds now() const = 0;
    // The moment t of this clock on the system's monotonic clock (steady_clock, CLOCK_MONOTONIC),
    // for waits the system times to an absolute deadline; none for a clock of its own (virtual).
    [[nodiscard]] virtual std::optional<Nanoseconds> on_system_clock(Nanoseconds /*t*/) const { return std::nullopt; }
};

class MonotonicClock final : public Clock {
public:
    MonotonicClock() : start_(std::chrono::steady_clock::now()) {}
    [[nodiscard]] Nanoseconds now() const override {
        return std::chrono::duration_cast<Nanoseconds>(std::chrono::steady_clock::now() - start_);
    }
    [[nodiscard]] std::optional<Nanoseconds> on_system_clock(Nanoseconds t) const override {
        const auto epoch = std::chrono::duration_cast<Nanoseconds>(start_.time_since_epoch());
        // A moment too far off to name there is as good as never.
        return t > Nanoseconds::max() - epoch ? Nanoseconds::max() : t + epoch;
    }

private:
    std::chrono::steady_clock::time_point start_;
};

class VirtualClock final : public Clock {
public:
    [[nodiscard]] Nanoseconds now() const override { return now_; }
    void advance_to(Nanoseconds t) {
        if (t > now_) now_ = t;
    }
    void advance_by(Nanoseconds d) { now_ += d; }

private:
    Nanoseconds now_{0};
};

// The sound timer's tick: 2048 periods of the 1,193,180 Hz timer clock (about 1.7164 ms).
inline constexpr std::int64_t timer_clock_hz = 1'193'180;
inline constexpr std::int64_t ticks_divisor = 2048;

constexpr Nanoseconds ticks_to_ns(std::int64_t ticks) {
    return Nanoseconds{ticks * ticks_divisor * 1'000'000'000LL / timer_clock_hz};
}

// A far deadline: "wait until something happens".
inline constexpr Nanoseconds no_deadline = Nanoseconds::max();

}  // namespace flipreel
