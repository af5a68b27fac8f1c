// The benchmarks' main: Google Benchmark's console report as usual, and each result also as lines
// of "benchmark <tab> quantity <tab> value" in flipreel_bench.tsv beside the binary (or in
// $FLIPREEL_BENCH_TSV), which bench/run_system_bench.sh reads for its table of figures.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class TsvTeeReporter final : public benchmark::ConsoleReporter {
public:
    explicit TsvTeeReporter(const std::filesystem::path& path) : out_(path, std::ios::trunc) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                out_ << run.benchmark_name() << "\terror\t" << run.error_message << "\n";
                continue;
            }
            const double ns_per_unit = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            out_ << run.benchmark_name() << "\treal_ns\t" << run.GetAdjustedRealTime() * ns_per_unit << "\n";
            for (const auto& [name, counter] : run.counters) {
                out_ << run.benchmark_name() << "\t" << name << "\t" << counter.value << "\n";
            }
        }
        out_.flush();
    }

private:
    std::ofstream out_;
};

std::filesystem::path tsv_path(const char* argv0) {
    if (const char* chosen = std::getenv("FLIPREEL_BENCH_TSV"); chosen != nullptr && *chosen != '\0') return chosen;
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = argv0;
    return self.parent_path() / "flipreel_bench.tsv";
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path path = tsv_path(argc > 0 ? argv[0] : "flipreel_bench");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TsvTeeReporter reporter(path);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
