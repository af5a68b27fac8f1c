#pragma once
// Plays a screen set with the program itself, on a front-end of its own with virtual time: the
// keys a user would type (4, the name, Enter, Enter on the help page, Up or Down to the speed), and
// one cycle of the auto method recorded as the pages it shows, each with the time it came.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.hpp"
#include "console/host_port.hpp"
#include "player/frame_delay.hpp"

namespace flipreel::exporting {

struct SetToPlay {
    std::filesystem::path drive;          // drive A:: a folder, a diskette image or an archive
    std::string name;                     // as typed into the entry field
    int frame_delay = start_frame_delay;  // the player's delay between pages, in iterations of 1 ms
};

// A page of the set as it was on view.
struct ShownPage {
    Nanoseconds start{0};  // from the start of the cycle
    DisplayView look;      // all but the cells and the rows' generations
    std::vector<std::uint8_t> cells;
    std::vector<std::uint64_t> row_generations;
    [[nodiscard]] DisplayView view() const {
        DisplayView v = look;
        v.cells = cells;
        v.row_generations = row_generations;
        return v;
    }
};

struct PlayedSet {
    std::vector<ShownPage> pages;  // one cycle, from the set's first screen on
    Nanoseconds cycle{0};          // the time from the first page until it comes again
    int width = 40;
    int last_page = -1;                     // the program's highest loaded page; -1: no screen was loaded
    std::vector<std::string> screen_files;  // the names the loader read, page 0 first
};

// A name the entry field takes: one to eight letters and digits, optionally behind "A:".
[[nodiscard]] bool is_set_name(std::string_view name);

// One screen file loaded into page 0 of a display of the given width by the program's own loader,
// as the player shows it. Throws ExportError when the loader stops on it.
[[nodiscard]] ShownPage load_screen_page(const std::filesystem::path& file, int width);

// The bytes of a file of drive A: as the program reads them (a folder, an image or an archive), at
// most limit of them. Throws ExportError when the program could not read it.
[[nodiscard]] std::vector<std::uint8_t> read_drive_file(const std::filesystem::path& drive, const std::string& name,
                                                        std::size_t limit);

// Throws ExportError with the reason when the set cannot be played (not found, a screen file the
// program stops on, ...).
[[nodiscard]] PlayedSet play_screen_set(const SetToPlay& request);

}  // namespace flipreel::exporting
