// Timing on the real clock: the whole program (Console + Program) on MonotonicClock with a host
// that blocks in real timed waits, as the terminal front-end does, and records when the picture
// changes and when tones start. Measured: the interval between page flips at frame_delay 512 and
// 32, the length of the error tone's note, and the latency from a player key to the picture.
// Beside each, in the same run, a peer that shows what the machine itself allows: a bare loop of
// absolute-deadline sleeps at the same period, and a bare wake-up of a sleeping thread.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "frame/program.hpp"
#include "host/headless/headless_host.hpp"
#include "screenfile/screen_file.hpp"

namespace flipreel {
namespace {

using std::chrono::milliseconds;

// Thrown by the host to end a session once it has seen enough.
struct SessionOver {};

// A front-end on the real clock. Keys come from a script delivered when the program waits for a
// key with nothing in hand (menus, name entry) and from inject(), called by a driver thread at
// chosen moments (player keys). Each present() that changes the picture is recorded.
class RealTimeHost final : public Host {
public:
    struct Change {
        Nanoseconds time;
        int visual_page;
    };
    struct StartedTone {
        Nanoseconds called;
        Tone tone;
    };

    explicit RealTimeHost(MonotonicClock& clock) : clock_(clock), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (wake_fd_ < 0) throw std::runtime_error("no eventfd");
    }
    ~RealTimeHost() override { ::close(wake_fd_); }
    RealTimeHost(const RealTimeHost&) = delete;
    RealTimeHost& operator=(const RealTimeHost&) = delete;

    // Before the session runs.
    void script_key(KeyEvent key) {
        script_.push_back(key);
        script_left_.store(script_.size());
    }
    void script_text(std::string_view text) {
        for (const char ch : text) script_key(keys::character(ch));
    }

    // From any thread: a key pressed now, as the terminal's reader thread delivers one.
    void inject(KeyEvent key) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(key);
        }
        input_signal_.raise();
        wake();
    }
    // From any thread: end the session at the program's next present or wait.
    void finish() {
        over_.store(true);
        wake();
    }

    // What was seen; safe to read once the session has ended, or under changes().
    std::vector<Change> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    [[nodiscard]] std::size_t change_count() const { return change_count_.load(); }
    // Block (on another thread) until more than `seen` changes have been recorded.
    void await_change_count_above(std::size_t seen) const {
        for (std::size_t now = change_count_.load(); now <= seen; now = change_count_.load()) change_count_.wait(now);
    }
    const std::vector<StartedTone>& tones() const { return tones_; }
    // How many scripted keys are still to be given.
    [[nodiscard]] std::size_t script_left() const { return script_left_.load(); }
    // Whether the program has waited for a key with the script used up.
    [[nodiscard]] bool idle() const { return idle_waits_.load() > 0; }

    void present(const DisplayView& view) override {
        check_over();
        if (view.visual_page == last_page_ &&
            std::equal(view.cells.begin(), view.cells.end(), last_cells_.begin(), last_cells_.end())) {
            return;
        }
        last_page_ = view.visual_page;
        last_cells_.assign(view.cells.begin(), view.cells.end());
        {
            std::lock_guard lock(mutex_);
            changes_.push_back({clock_.now(), view.visual_page});
        }
        change_count_.fetch_add(1);
        change_count_.notify_all();
    }

    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override {
        check_over();
        take_events(events);
        if (!events.empty()) return;
        if (deadline == no_deadline && !script_.empty()) {
            events.push_back(script_.front());
            script_.pop_front();
            script_left_.store(script_.size());
            return;
        }
        if (deadline == no_deadline) idle_waits_.fetch_add(1);
        const Nanoseconds now = clock_.now();
        if (now >= deadline) return;
        timespec timeout{};
        if (deadline != no_deadline) {
            const auto wait = deadline - now;
            timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
        }
        pollfd fd{wake_fd_, POLLIN, 0};
        ::ppoll(&fd, 1, deadline == no_deadline ? nullptr : &timeout, nullptr);
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
        check_over();
        take_events(events);
    }

    void take_events(std::vector<KeyEvent>& events) override {
        std::lock_guard lock(mutex_);
        events.insert(events.end(), queue_.begin(), queue_.end());
        queue_.clear();
    }

    void play_tone(const Tone& tone) override { tones_.push_back({clock_.now(), tone}); }
    void stop_sound() override {}
    void restore() override {}
    InputSignal& input_signal() override { return input_signal_; }

private:
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
    }
    void check_over() const {
        if (over_.load()) throw SessionOver{};
    }

    MonotonicClock& clock_;
    int wake_fd_;
    InputSignal input_signal_;
    std::deque<KeyEvent> script_;
    std::atomic<std::size_t> script_left_{0};
    std::atomic<int> idle_waits_{0};
    mutable std::mutex mutex_;
    std::vector<KeyEvent> queue_;
    std::vector<Change> changes_;
    std::atomic<std::size_t> change_count_{0};
    std::vector<StartedTone> tones_;
    int last_page_ = -1;
    std::vector<std::uint8_t> last_cells_;
    std::atomic<bool> over_{false};
};

// A diskette with a set of four 80-column screens, each different all over.
class BenchDrive {
public:
    BenchDrive() {
        path_ = std::filesystem::temp_directory_path() / ("flipreel-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
        for (int screen = 1; screen <= 4; ++screen) {
            std::vector<std::uint8_t> image;
            for (int cell = 0; cell < 80 * 25; ++cell) {
                image.push_back(static_cast<std::uint8_t>('A' + (cell + screen) % 26));
                image.push_back(static_cast<std::uint8_t>(0x10 + screen));
            }
            const std::vector<std::uint8_t> file = make_screen_file(image);
            std::ofstream out(path_ / ("BENCH.S8" + std::to_string(screen)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
    }
    ~BenchDrive() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchDrive(const BenchDrive&) = delete;
    BenchDrive& operator=(const BenchDrive&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The program on the real clock. The driver runs on its own thread while the program runs on the
// calling one; the session ends when the driver returns.
class Session {
public:
    Session() {
        console.set_drive('A', drive.path());
        const std::array<std::uint8_t, 7> parameters{45, 0, 28, 0, 0, 90, 0};
        console.set_parameter_area(parameters);
    }

    // Menu choice 4, the set's name, Enter, and Enter on the help page: playback begins.
    void script_to_playback() {
        host.script_text("4");
        host.script_text("bench");
        host.script_key(keys::enter);
        host.script_key(keys::enter);
    }

    void run(const std::function<void()>& driver) {
        std::thread thread([&] {
            driver();
            host.finish();
        });
        try {
            console.run(program.entry());
        } catch (const SessionOver&) {
        } catch (...) {
            host.finish();
            thread.join();
            throw;
        }
        thread.join();
    }

    // Wait (on the driver thread) until no more than `left` scripted keys are still to be given.
    void await_script(std::size_t left) const {
        while (host.script_left() > left) std::this_thread::sleep_for(milliseconds(1));
    }

    // Wait (on the driver thread) until the picture has changed `count` more times.
    void await_changes(std::size_t count) const { host.await_change_count_above(host.change_count() + count - 1); }

    MonotonicClock clock;
    RealTimeHost host{clock};
    Console console{host, clock, host_media()};
    Program program{console};
    BenchDrive drive;
};

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Nearest-rank percentile.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double to_ms(Nanoseconds d) { return static_cast<double>(d.count()) / 1e6; }

// Intervals between successive page flips among changes, skipping the first `skip` flips.
std::vector<double> flip_intervals_ms(const std::vector<RealTimeHost::Change>& changes, std::size_t skip) {
    std::vector<double> intervals;
    for (std::size_t i = skip + 1; i < changes.size(); ++i) {
        intervals.push_back(to_ms(changes[i].time - changes[i - 1].time));
    }
    return intervals;
}

struct IntervalFigures {
    double median_ms;
    double median_error_pct;
    double p99_deviation_ms;
};

IntervalFigures interval_figures(const std::vector<double>& intervals, double nominal_ms) {
    std::vector<double> deviations;
    for (const double interval : intervals) deviations.push_back(std::abs(interval - nominal_ms));
    const double middle = median(intervals);
    return {middle, 100.0 * std::abs(middle - nominal_ms) / nominal_ms, percentile(deviations, 99)};
}

// The peer: nothing but clock_nanosleep to absolute deadlines a period apart.
std::vector<double> sleep_loop_intervals_ms(int period_ms, std::size_t count) {
    std::vector<double> intervals;
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    timespec previous = deadline;
    for (std::size_t i = 0; i < count; ++i) {
        deadline.tv_nsec += static_cast<long>(period_ms) * 1'000'000;
        deadline.tv_sec += deadline.tv_nsec / 1'000'000'000;
        deadline.tv_nsec %= 1'000'000'000;
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        timespec woke{};
        ::clock_gettime(CLOCK_MONOTONIC, &woke);
        intervals.push_back(static_cast<double>(woke.tv_sec - previous.tv_sec) * 1e3 +
                            static_cast<double>(woke.tv_nsec - previous.tv_nsec) / 1e6);
        previous = woke;
    }
    return intervals;
}

// How many flips each measurement takes: about ten seconds of playback.
std::size_t flips_for(int frame_delay) { return frame_delay >= 512 ? 20 : 300; }

// The flips of the program and, on a thread of its own over the same seconds, the peer's.
void BM_FlipInterval(benchmark::State& state) {
    const int frame_delay = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Session session;
        session.script_to_playback();
        const std::size_t flips = flips_for(frame_delay);
        std::size_t first_counted = 0;
        std::vector<double> peer_intervals;
        session.run([&] {
            // The help page, then the first page of the set.
            session.await_script(0);
            session.await_changes(2);
            for (int delay = 512; delay > frame_delay; delay /= 2) {
                session.host.inject(keys::up);
                std::this_thread::sleep_for(milliseconds(5));
            }
            // The speed applies from the next page on: count from the one after that.
            session.await_changes(2);
            first_counted = session.host.change_count() - 1;
            std::thread peer([&] { peer_intervals = sleep_loop_intervals_ms(frame_delay, flips); });
            session.await_changes(flips);
            peer.join();
        });
        const IntervalFigures program =
            interval_figures(flip_intervals_ms(session.host.changes(), first_counted), frame_delay);
        const IntervalFigures peer = interval_figures(peer_intervals, frame_delay);
        state.counters["median_ms"] = program.median_ms;
        state.counters["median_error_pct"] = program.median_error_pct;
        state.counters["p99_deviation_ms"] = program.p99_deviation_ms;
        state.counters["peer_median_ms"] = peer.median_ms;
        state.counters["peer_p99_deviation_ms"] = peer.p99_deviation_ms;
        state.counters["samples"] = static_cast<double>(flips);
    }
}
BENCHMARK(BM_FlipInterval)
    ->Arg(512)
    ->Arg(32)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The error tone's note at the main menu: the program waits for it to end before the rest that
// follows starts, so the time between the two starts is the note's length, 169 ticks.
void BM_ErrorToneWait(benchmark::State& state) {
    constexpr int tones = 12;
    for (auto _ : state) {
        Session session;
        for (int i = 0; i < tones; ++i) session.host.script_text("x");
        session.run([&] {
            while (!session.host.idle()) std::this_thread::sleep_for(milliseconds(1));
        });
        const auto& started = session.host.tones();
        std::vector<double> lengths_ticks;
        for (std::size_t i = 0; i + 1 < started.size(); ++i) {
            if (started[i].tone.frequency_hz != 0 && started[i].tone.ticks == 169 &&
                started[i + 1].tone.frequency_hz == 0) {
                const double tick_ms = to_ms(ticks_to_ns(1'000'000)) / 1e6;
                lengths_ticks.push_back(to_ms(started[i + 1].called - started[i].called) / tick_ms);
            }
        }
        std::vector<double> deviations;
        for (const double length : lengths_ticks) deviations.push_back(std::abs(length - 169.0));
        state.counters["nominal_ticks"] = 169;
        state.counters["median_ticks"] = median(lengths_ticks);
        state.counters["max_deviation_ticks"] =
            deviations.empty() ? NAN : *std::max_element(deviations.begin(), deviations.end());
        state.counters["samples"] = static_cast<double>(lengths_ticks.size());
    }
}
BENCHMARK(BM_ErrorToneWait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void report_latencies(benchmark::State& state, const std::vector<double>& latencies_ms) {
    state.counters["median_ms"] = median(latencies_ms);
    state.counters["p99_ms"] = percentile(latencies_ms, 99);
    state.counters["samples"] = static_cast<double>(latencies_ms.size());
}

// From a player key to the changed picture. Arg 0: Up in the step method (the wait for a trapped
// key); arg 1: F1 during the auto method's delay (the paced sleep), which brings the help page.
void BM_KeyLatency(benchmark::State& state) {
    const bool during_delay = state.range(0) == 1;
    const int presses = during_delay ? 12 : 60;
    for (auto _ : state) {
        Session session;
        session.script_to_playback();
        // Each help page is left with Enter when it waits for a key.
        if (during_delay) {
            for (int i = 0; i < presses; ++i) session.host.script_key(keys::enter);
        }
        std::vector<Nanoseconds> pressed;
        session.run([&] {
            session.await_script(during_delay ? static_cast<std::size_t>(presses) : 0);
            session.await_changes(2);
            if (!during_delay) {
                // F2 beeps before it rebinds Up; an Up pressed meanwhile would still change the speed.
                session.host.inject(keys::function(2));
                std::this_thread::sleep_for(milliseconds(600));
            }
            for (int i = 0; i < presses; ++i) {
                // Away from the flips and the beeps' waits, at varying points of a delay iteration.
                std::this_thread::sleep_for(during_delay ? milliseconds(600) : milliseconds(20));
                std::this_thread::sleep_for(std::chrono::microseconds(137 * i % 1000));
                const std::size_t before = session.host.change_count();
                pressed.push_back(session.clock.now());
                session.host.inject(during_delay ? keys::function(1) : keys::up);
                session.host.await_change_count_above(before);
                // The help page goes again with the scripted Enter.
                if (during_delay) session.await_changes(1);
            }
        });
        const auto changes = session.host.changes();
        std::vector<double> latencies;
        for (const Nanoseconds at : pressed) {
            const auto after =
                std::find_if(changes.begin(), changes.end(), [&](const auto& c) { return c.time >= at; });
            if (after != changes.end()) latencies.push_back(to_ms(after->time - at));
        }
        report_latencies(state, latencies);
    }
}
BENCHMARK(BM_KeyLatency)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: one thread sleeping in ppoll on an eventfd, another waking it.
void BM_PeerWakeLatency(benchmark::State& state) {
    constexpr int wakes = 60;
    for (auto _ : state) {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::atomic<std::int64_t> woke_ns{0};
        std::thread sleeper([&] {
            for (int i = 0; i < wakes; ++i) {
                pollfd p{fd, POLLIN, 0};
                ::ppoll(&p, 1, nullptr, nullptr);
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
                woke_ns.store(std::chrono::steady_clock::now().time_since_epoch().count());
                woke_ns.notify_one();
            }
        });
        std::vector<double> latencies;
        for (int i = 0; i < wakes; ++i) {
            std::this_thread::sleep_for(milliseconds(20));
            woke_ns.store(0);
            const auto at = std::chrono::steady_clock::now().time_since_epoch().count();
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
            woke_ns.wait(0);
            latencies.push_back(static_cast<double>(woke_ns.load() - at) / 1e6);
        }
        sleeper.join();
        ::close(fd);
        report_latencies(state, latencies);
    }
}
BENCHMARK(BM_PeerWakeLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace flipreel
