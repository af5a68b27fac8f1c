// Discovery and loading on a drive of 100,000 files: the set's name typed at the set entry, Enter,
// Enter on the help page, and the three screens loaded (virtual time: only the work counts).
// Beside it, in the same run, one bare read of the same folder's names (opendir/readdir), the
// least that any look at the folder costs; and the same pass on a folder of only the three files.
// Then the drive's view of a folder of 100,000 links that stay inside it, by the kernel's check
// (openat2) and by the walk that serves kernels without it. Then the same pass from a ZIP of the three screens, and
// from one whose first screen is a bomb: 256 MiB that deflate to a few hundred KiB, its sizes given only after its
// data.

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/drives/archive_module.hpp"
#include "console/drives/directory_medium.hpp"
#include "console/drives/medium_kind.hpp"
#include "frame/program.hpp"
#include "host/headless/headless_host.hpp"
#include "screenfile/screen_file.hpp"

namespace flipreel {
namespace {

namespace fs = std::filesystem;

// The benchmark binary does not sit beside flipreel-archive.so: it names the module the build made.
const bool archive_module_named = [] {
    ArchiveModule::use_module_at(FLIPREEL_ARCHIVE_MODULE_PATH);
    return true;
}();

// A folder with the screen set ANIM (three 40-column screens) and filler files whose names all
// fit 8 + 3, so that every one of them is in the drive's view.
class CrowdedFolder {
public:
    enum class Filler : std::uint8_t { files, links };
    explicit CrowdedFolder(int filler_files, Filler filler = Filler::files) {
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
            if (filler == Filler::links) {
                fs::create_symlink("ANIM.S41", path_ / name.data());
            } else {
                std::ofstream(path_ / name.data()).put('x');
            }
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
    Console console(host, clock, host_media());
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
    if (program.state().last_page != 2) throw std::runtime_error("the set did not load");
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

// The view of a folder of links inside it: arg 0 by the kernel's check, 1 by the walk.
void BM_ViewOfLinksInside(benchmark::State& state) {
    static const CrowdedFolder folder(100'000, CrowdedFolder::Filler::links);
    const BeneathCheck check = state.range(0) == 0 ? BeneathCheck::kernel_if_available : BeneathCheck::walk;
    DirectoryMedium medium(folder.path(), check);
    for (auto _ : state) {
        const MediumView view = medium.read_view();
        if (view.entries.size() != 100'003) throw std::runtime_error("links missing from the view");
    }
    state.counters["links"] = 100'000;
}
BENCHMARK(BM_ViewOfLinksInside)
    ->ArgName("walk")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// ANIM.S41-S43 in a ZIP written by libarchive; the first member padded with zeros to padded_size.
fs::path write_zip(const fs::path& path, std::uint64_t padded_size) {
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open_filename(writer, path.c_str());
    const std::vector<std::uint8_t> screen = make_screen_file(std::vector<std::uint8_t>(2000, 0x1F));
    const std::vector<std::uint8_t> zeros(std::size_t{1} << 20U);
    for (const char n : {'1', '2', '3'}) {
        const std::uint64_t size = n == '1' ? std::max<std::uint64_t>(padded_size, screen.size()) : screen.size();
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, (std::string("ANIM.S4") + n).c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(size));
        archive_write_header(writer, entry);
        archive_write_data(writer, screen.data(), screen.size());
        for (std::uint64_t left = size - screen.size(); left > 0;) {
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
            archive_write_data(writer, zeros.data(), count);
            left -= count;
        }
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return path;
}

void BM_DiscoveryAndLoadingFromZip(benchmark::State& state) {
    const bool bomb = state.range(0) != 0;
    const CrowdedFolder& folder = folder_of(0);
    static std::map<bool, fs::path> archives;
    if (archives[bomb].empty()) {
        archives[bomb] = write_zip(folder.path() / (bomb ? "bomb.zip" : "plain.zip"), bomb ? (256ULL << 20U) : 0);
    }
    for (auto _ : state) discover_and_load(archives[bomb]);
    state.counters["archive_bytes"] = static_cast<double>(fs::file_size(archives[bomb]));
}
BENCHMARK(BM_DiscoveryAndLoadingFromZip)
    ->ArgName("bomb")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
// A ZIP of ten thousand members beside ANIM.S41-S43: discovery lists every member. The peer is what
// `bsdtar -tf` does of it, in process: libarchive reading every header, nothing else.
constexpr int crowded_zip_members = 10'000;

const fs::path& crowded_zip() {
    static const fs::path path = [] {
        const fs::path zip = folder_of(0).path() / "crowded.zip";
        archive* writer = archive_write_new();
        archive_write_set_format_zip(writer);
        archive_write_open_filename(writer, zip.c_str());
        const std::vector<std::uint8_t> screen = make_screen_file(std::vector<std::uint8_t>(2000, 0x1F));
        const auto add = [writer](const std::string& name, const std::vector<std::uint8_t>& bytes) {
            archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, name.c_str());
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_mtime(entry, 1'700'000'000, 0);
            archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
            archive_write_header(writer, entry);
            archive_write_data(writer, bytes.data(), bytes.size());
            archive_entry_free(entry);
        };
        for (const char n : {'1', '2', '3'}) add(std::string("ANIM.S4") + n, screen);
        for (int i = 0; i < crowded_zip_members; ++i) add("M" + std::to_string(i) + ".TXT", {'x'});
        archive_write_close(writer);
        archive_write_free(writer);
        return zip;
    }();
    return path;
}

void BM_DiscoveryOfACrowdedZip(benchmark::State& state) {
    for (auto _ : state) discover_and_load(crowded_zip());
    state.counters["members"] = crowded_zip_members + 3;
}
BENCHMARK(BM_DiscoveryOfACrowdedZip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PeerListACrowdedZip(benchmark::State& state) {
    for (auto _ : state) {
        archive* reader = archive_read_new();
        archive_read_support_format_zip(reader);
        if (archive_read_open_filename(reader, crowded_zip().c_str(), 64 * 1024) != ARCHIVE_OK) {
            state.SkipWithError("cannot open the archive");
            break;
        }
        archive_entry* entry = nullptr;
        std::size_t names = 0;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            names += std::strlen(archive_entry_pathname(entry)) > 0 ? 1U : 0U;
            benchmark::DoNotOptimize(archive_entry_mtime(entry));
        }
        benchmark::DoNotOptimize(names);
        archive_read_free(reader);
    }
}
BENCHMARK(BM_PeerListACrowdedZip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace flipreel
