// Arbitrary bytes as a screen file, loaded into one page at 40 and at 80 columns. The load may
// change only the destination page, copies exactly the image bytes the header announces (at most
// one page), and fails only in the ways a screen file can fail.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "fuzz_support.hpp"
#include "host/headless/headless_host.hpp"
#include "screenset/memory_image.hpp"

namespace {

using namespace flipreel;
using flipreel::fuzzing::check;

// What loading these file bytes must do to a page of page_size bytes.
struct ExpectedLoad {
    std::optional<ErrorCode> error;
    std::size_t copied = 0;  // image bytes in place afterwards
};

ExpectedLoad expected_load(std::span<const std::uint8_t> file, std::size_t page_size) {
    if (file.empty() || file[0] != screen_file_marker) return {ErrorCode::bad_file_mode, 0};
    if (file.size() < screen_header_size) return {ErrorCode::input_past_end, 0};
    const std::size_t length = static_cast<std::size_t>(file[5] | (file[6] << 8U));
    const std::size_t wanted = std::min(length, page_size);
    const std::size_t available = file.size() - screen_header_size;
    if (available < wanted) return {ErrorCode::input_past_end, available};
    return {std::nullopt, wanted};
}

bool is_screen_file_error(ErrorCode code) {
    switch (code) {
    case ErrorCode::file_not_found:
    case ErrorCode::bad_file_mode:
    case ErrorCode::input_past_end:
    case ErrorCode::bad_file_name:
    case ErrorCode::disk_media_error: return true;
    default: return false;
    }
}

// A recognisable fill, so that a write of the same bytes elsewhere is unlikely to go unseen.
void fill_display_memory(MemoryImage& memory) {
    std::uint8_t* display = memory.display_memory();
    for (std::uint32_t i = 0; i < display_memory_size; ++i) display[i] = static_cast<std::uint8_t>(0xA5U ^ (i * 7U));
}

// A console kept for all inputs at one width, with the memory image as it stood before the first
// load: loads change display memory only, so everything else must still be as it was then.
struct Machine {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    std::vector<std::uint8_t> outside_before;

    Machine(const fuzzing::TempFolder& drive, int width) {
        console.set_drive('A', drive.path());
        console.set_width(width);
        const std::uint8_t* all = whole_image();
        outside_before.assign(all, all + MemoryImage::size);
    }
    // A pointer to byte 0 of the memory image, from the display memory's place in it.
    [[nodiscard]] const std::uint8_t* whole_image() { return console.memory().display_memory() - display_memory_base; }
};

void check_outside_display_memory(Machine& machine) {
    const std::uint8_t* now = machine.whole_image();
    const std::uint8_t* before = machine.outside_before.data();
    const std::size_t display_end = display_memory_base + display_memory_size;
    check(std::memcmp(now, before, display_memory_base) == 0, "memory below the display memory changed");
    check(std::memcmp(now + display_end, before + display_end, MemoryImage::size - display_end) == 0,
          "memory above the display memory changed");
}

void load_at_width(Machine& machine, const std::string& file_name, std::span<const std::uint8_t> file,
                   std::uint8_t page_choice) {
    Console& console = machine.console;
    fill_display_memory(console.memory_for_testing());
    std::vector<std::uint8_t> display_before(console.memory().display_memory(),
                                             console.memory().display_memory() + display_memory_size);

    const int page = page_choice % console.display().page_count();
    const auto page_size = static_cast<std::size_t>(console.display().page_size());
    const std::size_t page_start = static_cast<std::size_t>(page) * page_size;

    std::optional<ErrorCode> error;
    console.set_error_handler();
    try {
        load_memory_image(console, file_name, 0xB800, static_cast<int>(page_start));
    } catch (const TrappedError& trapped) {
        error = trapped.code;
        console.resume_at();
    }
    console.clear_error_handler();

    if (error) check(is_screen_file_error(*error), "an error that a screen file cannot raise");
    const ExpectedLoad expected = expected_load(file, page_size);
    check(error == expected.error, "the load's outcome differs from what the header and the file size imply");

    check_outside_display_memory(machine);
    const std::uint8_t* now = console.memory().display_memory();
    const std::uint8_t* before = display_before.data();
    check(std::memcmp(now, before, page_start) == 0, "a page before the destination changed");
    const std::size_t page_end = page_start + page_size;
    check(std::memcmp(now + page_end, before + page_end, display_memory_size - page_end) == 0,
          "a page after the destination changed");
    if (expected.copied > 0) {
        check(std::memcmp(now + page_start, file.data() + screen_header_size, expected.copied) == 0,
              "the page does not hold the image bytes of the file");
    }
    check(std::memcmp(now + page_start + expected.copied, before + page_start + expected.copied,
                      page_size - expected.copied) == 0,
          "the page changed beyond the bytes copied");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzing::TempFolder drive;
    static Machine forty(drive, 40);
    static Machine eighty(drive, 80);
    const std::span<const std::uint8_t> file(data, size);
    drive.write("FUZZ.S41", file);
    drive.write("FUZZ.S81", file);
    // The destination page follows from the file, so that the fuzzer reaches every page.
    const auto page_choice = static_cast<std::uint8_t>(size + (size > 1 ? data[1] : 0));
    load_at_width(forty, "FUZZ.S41", file, page_choice);
    load_at_width(eighty, "A:FUZZ.S81", file, page_choice);
    return 0;
}
