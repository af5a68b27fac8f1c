#pragma once
// A screen set read from a drive and saved to it through the console's file service: the files
// NAME.S41 to NAME.S48 (NAME.S81 to NAME.S84 at 80 columns), in the screen file format.
//
// Saving writes screen n of the set to file number n. A screen whose cells are still those its file
// gave is written as the bytes read, and a file that would get the bytes it already holds is not
// written at all. A changed screen read from a screen file keeps that file's segment and offset
// fields and every byte after the visible 25 rows (the rest of a longer image, and what follows the
// image); its length field grows to the visible rows (2000 or 4000) when it was shorter. A new
// screen, or one read from a file that was not a screen file, is written as 0xFD, segment 0xB800,
// the offset of its page (number - 1 pages), the length 2000 or 4000 and the visible rows. Files of
// the set that this editor read or wrote and whose numbers the set no longer has (after a screen
// was deleted) are removed; files it never read are never removed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/drives.hpp"
#include "editor/model/screen_set.hpp"

namespace flipreel::editor {

// What the drive held of a set the last time it was read or written: the bytes of each file
// number (index 0 for file 1); nothing where there was no file.
struct SetFiles {
    std::vector<std::optional<std::vector<std::uint8_t>>> by_number =
        std::vector<std::optional<std::vector<std::uint8_t>>>(8);
};

struct LoadedSet {
    bool found = false;  // some file of the set is on the drive
    ScreenSet set;       // its screens, in the order of their numbers (a fresh set when not found)
    SetFiles files;
    // One line per screen that did not load as the player would load it, in the player's words:
    // "DEMO.S43: Bad file mode"; and about files left out ("DEMO.S85 is not loaded: an 80-column
    // set has 4 screens").
    std::vector<std::string> problems;
};

// The set NAME on drive ('A' or 'B'): the 40-column files when there are any, else the 80-column
// ones, as the player finds them; at 80 columns the first four present. A screen file that is
// damaged is a screen of its own showing what the player's load would have copied, with the error
// named; the others load as ever. A drive that cannot be read at all is one problem and no screen.
LoadedSet load_set(Drives& drives, char drive, std::string_view name);

// Why a drive cannot take a save (a diskette image or an archive is read-only; no such drive), in
// words for the user; nothing when it can.
std::optional<std::string> unwritable_drive(Drives& drives, char drive);

// Files that saving would overwrite although the user may not mean it, each with the reason:
// a file that is not a screen file, a file of that name that this editor never read (another set
// of the same name), or a file changed on the drive since it was read.
struct SaveQuestion {
    std::string file_name;
    std::string reason;
};

struct SaveReport {
    enum class Result : std::uint8_t {
        saved,         // every file written or already right
        needs_answer,  // nothing written: questions holds what the user must agree to
        refused,       // nothing written: the drive takes no save (message says why)
        failed,        // a write failed (message names the file); the files before it were written
    };
    Result result = Result::saved;
    std::string message;
    std::vector<SaveQuestion> questions;
    int files_written = 0;
    int files_removed = 0;
};

enum class Overwrite : std::uint8_t { ask, agreed };

// Save the set's screens; files is what the drive held (from load_set or the last save) and becomes
// what it holds now. With Overwrite::ask, any question stops the save before anything is written.
SaveReport save_set(Drives& drives, const ScreenSet& set, SetFiles& files, Overwrite overwrite = Overwrite::ask);

// The bytes saving gives screen number (from 1) of the set: kept from its source, or made afresh.
std::vector<std::uint8_t> screen_file_bytes(const Screen& screen, int number);

// What the player's load gives for the bytes of file_name at the set's width.
std::shared_ptr<const ScreenSource> source_from_file(std::string file_name, std::vector<std::uint8_t> bytes,
                                                     int columns);

// A set name as the user types it, "[d:]NAME": up to 8 characters a DOS name allows, no
// extension, not a device name. The name in capitals, or why not.
struct SetNameCheck {
    char drive = 'A';
    std::string name;
    std::string problem;  // empty when the name is good
};
SetNameCheck check_set_name(std::string_view typed, char default_drive = 'A');

}  // namespace flipreel::editor
