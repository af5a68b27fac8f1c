// Arbitrary host file names in a drive's folder and an arbitrary pattern for list_files. The
// listing fails only as "File not found" or a disk error, and what it prints is the grid of
// 12-character entries: one per matching ordinary file, 13 columns apart, blanks between them,
// nothing elsewhere on the page.
//
// Input: a control byte, the pattern up to the first '\n', then host names separated by '\n'.
// Bits of the control byte choose the width and whether the pattern names drive B: as a folder
// that does not exist. A name ending in '/' becomes a folder instead of a file.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "fuzz_support.hpp"
#include "host/headless/headless_host.hpp"

namespace {

using namespace flipreel;
using flipreel::fuzzing::check;

// Enough names to fill the grid without scrolling at either width (23 rows of 3).
constexpr std::size_t max_names = 60;

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < max_names) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The 12 characters a listing prints for a name: the name field, a point (a blank when the
// extension is blank), the extension field.
std::string entry_text(const DosName& name) {
    std::string text(name.name.begin(), name.name.end());
    text += name.extension[0] == ' ' ? ' ' : '.';
    text.append(name.extension.begin(), name.extension.end());
    return text;
}

// Creates the host entries the names ask for, skipping names the file system refuses; returns the
// 8 + 3 names of the ordinary files among them.
std::set<std::string> create_entries(const std::filesystem::path& folder, const std::vector<std::string_view>& names) {
    std::set<std::string> listed;
    for (std::string_view name : names) {
        const bool as_folder = !name.empty() && name.back() == '/';
        if (as_folder) name.remove_suffix(1);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
            name.find('\0') != std::string_view::npos)
            continue;
        const std::filesystem::path path = folder / std::string(name);
        std::error_code error;
        if (std::filesystem::exists(path, error)) continue;
        if (as_folder) {
            if (!std::filesystem::create_directory(path, error)) continue;
        } else {
            std::ofstream out(path, std::ios::binary);
            if (!out) continue;
            out << 'x';
        }
        if (as_folder) continue;
        // A device name (CON, COM4.TXT, ...) names the device, never a file: no drive lists it.
        if (const std::optional<DosName> dos = dos_name_for(name); dos && !is_device_name(*dos))
            listed.insert(entry_text(*dos));
    }
    return listed;
}

// The page's cells as text, one string per row.
std::vector<std::string> page_rows(const Display& display) {
    std::vector<std::string> rows;
    for (int row = 1; row <= rows_per_page; ++row) {
        std::string text;
        for (int column = 1; column <= display.width(); ++column) {
            text += static_cast<char>(display.cell_char(display.active_page(), row, column));
        }
        rows.push_back(text);
    }
    return rows;
}

// The entries the pattern must find among the listed names, in the folder's 8 + 3 order.
std::vector<std::string> expected_entries(const std::set<std::string>& listed, const DosPattern& pattern) {
    std::vector<std::string> entries;
    for (const std::string& entry : listed) {
        DosName name;
        std::copy_n(entry.begin(), 8, name.name.begin());
        std::copy_n(entry.begin() + 9, 3, name.extension.begin());
        if (matches(pattern, name)) entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        // Name field first, then the extension field, whatever the separator.
        return a.substr(0, 8) + a.substr(9) < b.substr(0, 8) + b.substr(9);
    });
    return entries;
}

// The page after the listing is the cleared page with the entries at their grid places; the
// blanks between them are printed over blanks.
void check_layout(const std::vector<std::string>& rows, std::vector<std::string> cleared,
                  const std::vector<std::string>& entries, int width) {
    const std::size_t per_row = width == 80 ? 6 : 3;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::size_t row = k / per_row;
        const std::size_t column = 13 * (k % per_row);
        cleared[row].replace(column, 12, entries[k]);
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        check(rows[row] == cleared[row], "the listing is not the grid of its entries");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzing::TempFolder drive;
    drive.empty_out();

    fuzzing::InputReader input(std::span(data, size));
    const std::uint8_t control = input.byte();
    const int width = (control & 1U) != 0 ? 80 : 40;
    const bool drive_b_missing = (control & 2U) != 0;
    std::string_view text = fuzzing::as_text(input.rest());
    const std::size_t pattern_end = text.find('\n');
    const std::string_view pattern = text.substr(0, pattern_end);
    text = pattern_end == std::string_view::npos ? std::string_view{} : text.substr(pattern_end + 1);
    const std::set<std::string> listed = create_entries(drive.path(), split_lines(text));

    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    console.set_drive('A', drive.path());
    if (drive_b_missing) console.set_drive('B', drive.path() / "missing");
    console.set_width(width);
    console.clear_page();
    console.locate(1, 1);
    const std::vector<std::string> cleared = page_rows(console.display());

    std::optional<ErrorCode> error;
    console.set_error_handler();
    try {
        console.list_files(pattern);
    } catch (const TrappedError& trapped) {
        error = trapped.code;
        console.resume_at();
    }
    console.clear_error_handler();

    const DosPattern parsed = parse_pattern(pattern);
    const bool on_missing_folder = drive_b_missing && parsed.drive == 'B';
    const bool on_drive_a = parsed.drive == '\0' || parsed.drive == 'A';
    const std::vector<std::string> entries = on_drive_a ? expected_entries(listed, parsed) : std::vector<std::string>{};

    if (error) {
        check(*error == ErrorCode::file_not_found || *error == ErrorCode::disk_not_ready ||
                  *error == ErrorCode::disk_media_error,
              "an error that a listing cannot raise");
        if (*error == ErrorCode::file_not_found) check(entries.empty(), "File not found although files match");
        if (*error != ErrorCode::file_not_found) check(on_missing_folder, "a disk error on a readable folder");
    } else {
        check(!entries.empty(), "a listing without a match did not fail");
    }
    check_layout(page_rows(console.display()), cleared, error ? std::vector<std::string>{} : entries, width);
    return 0;
}
