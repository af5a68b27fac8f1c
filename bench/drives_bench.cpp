// Discovery and loading on a drive of 100,000 files: the set's name typed at the set entry, Enter,
// Enter on the help page, and the three screens loaded (virtual time: only the work counts).
// Beside it, in the same run, one bare read of the same folder's names (opendir/readdir), the
// least that any look at the folder costs; and the same pass on a folder of only the three files.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "frame/program.hpp"
#include "host/headless/headless_host.hpp"
#include "screenset/screen_file.hpp"

namespace flipreel {
namespace {

namespace fs = std::filesystem;

// A folder with the screen set ANIM (three 40-column screens) and filler files whose names all
// fit 8 + 3, so that every one of them is in the drive's view.
class CrowdedFolder {
public:
    explicit CrowdedFolder(int filler_files) {
        std::string pattern = (fs::temp_directory_path() / "flipreel-drives-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        const std::vector<std::uint8_t> screen = make_screen_file(std::vector<std::uint8_t>(2000, 0x1F));
        for (const char n : {'1', '2', '3'}) {
            std::ofstream out(path_ / (std::string("ANIM.S4") + n), std::ios::binary);
            out.write(reinterpret_cast<const char*>(screen.data()), static_cast<std::streamsize>(screen.size()));
        }
        std::array<char, 16> name{};
        for (int i = 0; i < filler_files; ++i) {
            std::snprintf(name.data(), name.size(), "F%07d.DAT", i);
            std::ofstream(path_ / name.data()).put('x');
        }
    }
    ~CrowdedFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    CrowdedFolder(const CrowdedFolder&) = delete;
    CrowdedFolder& operator=(const CrowdedFolder&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const CrowdedFolder& folder_of(int filler_files) {
    static std::map<int, std::unique_ptr<CrowdedFolder>> folders;
    auto& folder = folders[filler_files];
    if (!folder) folder = std::make_unique<CrowdedFolder>(filler_files);
    return *folder;
}

// One pass: a fresh machine at the set entry, the name, Enter, Enter; loading ends in playback,
// which the end of three seconds of virtual time stops (page flips cost next to nothing).
void discover_and_load(const fs::path& drive) {
    VirtualClock clock;
    HeadlessHost host(clock);
    Console console(host, clock);
    Program program(console);
    console.set_drive('A', drive);
    const std::array<std::uint8_t, 7> parameters{45, 0, 28, 0, 0, 90, 1};
    console.set_parameter_area(parameters);
    host.type("anim").key(keys::enter).key(keys::enter);
    host.set_time_limit(clock.now() + std::chrono::seconds(3));
    try {
        console.run(program.entry());
    } catch (const ScriptExhausted&) {
    }
    if (program.last_page != 2) throw std::runtime_error("the set did not load");
    if (console.drives().view_reads() != 1) throw std::runtime_error("the drive was read more than once");
}

void BM_DiscoveryAndLoading(benchmark::State& state) {
    const CrowdedFolder& folder = folder_of(static_cast<int>(state.range(0)));
    for (auto _ : state) discover_and_load(folder.path());
    state.counters["files"] = static_cast<double>(state.range(0) + 3);
}
BENCHMARK(BM_DiscoveryAndLoading)
    ->Arg(0)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The reference: the folder's names read once, and nothing done with them.
void BM_PeerReadFolderNames(benchmark::State& state) {
    const CrowdedFolder& folder = folder_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DIR* stream = ::opendir(folder.path().c_str());
        std::size_t names = 0;
        while (::readdir(stream) != nullptr) ++names;
        ::closedir(stream);
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_PeerReadFolderNames)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace flipreel
