// The two operations the program's loops are made of: a polling point with nothing to dispatch,
// and read_key on an empty keyboard ring. Beside them, in the same run, one read of the monotonic
// clock: the cheapest thing the loops could do instead of counting polling points.

#include <benchmark/benchmark.h>

#include <chrono>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "host/headless/headless_host.hpp"

namespace flipreel {
namespace {

struct IdleConsole {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
};

void BM_PollNothingToDispatch(benchmark::State& state) {
    IdleConsole idle;
    for (auto _ : state) idle.console.poll();
    benchmark::DoNotOptimize(idle.console.polls());
}
BENCHMARK(BM_PollNothingToDispatch)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_ReadKeyEmptyRing(benchmark::State& state) {
    IdleConsole idle;
    for (auto _ : state) {
        std::string key = idle.console.read_key();
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_ReadKeyEmptyRing)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_PeerClockRead(benchmark::State& state) {
    for (auto _ : state) {
        auto now = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_PeerClockRead)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace flipreel
