/*
 * Turns a set's numbered files into screens and writes the screens back, touching only files whose
 * bytes must change. The functions that reach a drive work through a FileAccess, which turns
 * console errors into exceptions, and they catch these before returning, so a caller gets text
 * instead. load_set records the bytes of each file it could read in SetFiles; save_set compares
 * that record with the drive as it is now and with the bytes it wants there, then brings the
 * record up to date. The same SetFiles must therefore go from the load into each later save of the
 * set.
 */
#include "editor/model/set_files.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "console/errors.hpp"
#include "console/file_service.hpp"
#include "screenfile/screen_file.hpp"

namespace flipreel::editor {

namespace {

// A screen file is a few kilobytes; a file longer than this is read only this far, and saving
// never overwrites it without a question, since what follows would be lost.
constexpr std::size_t longest_file_kept = std::size_t{1} << 20U;

// Thrown and caught only inside this file; it carries just the code, which message_of turns into
// the user's text.
struct FileError {
    ErrorCode code;
};

class ThrowingSink final : public ErrorSink {
public:
    // Has to leave by throwing: it is marked noreturn, so the code that raised the error is never
    // resumed. The place of the error is dropped, as the messages built here name the file or the
    // drive instead.
    [[noreturn]] void raise(ErrorCode code, const Where& /*where*/) override { throw FileError{code}; }
};

// The drives and the file service with every failure thrown as a FileError, for the caller to name.
class FileAccess {
public:
    explicit FileAccess(Drives& drives) : redirect_(drives, sink_), files_(drives, sink_) {}
    FileService& files() { return files_; }

private:
    // Declared first because members are built in the order of their declaration, and both others
    // are given this sink in their constructors.
    ThrowingSink sink_;
    Drives::RaisingTo redirect_;
    FileService files_;
};

std::string message_of(ErrorCode code) { return std::string(error_message(code)); }

std::string in_capitals(std::string_view text) {
    std::string result(text);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char above 127 can have.
    for (char& ch : result) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return result;
}

// The whole file, up to one byte past longest_file_kept.
std::vector<std::uint8_t> read_whole(FileService& files, const std::string& name) {
    DosFile file = files.open_for_reading(name, longest_file_kept + 1, Where::current());
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 8192> buffer{};
    // Ends at the end of the file or once the size has passed longest_file_kept. The extra byte is
    // what lets save_set tell a longer file from one of exactly 1048576 bytes.
    while (bytes.size() <= longest_file_kept) {
        const std::size_t got = file.read(buffer, Where::current());
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return bytes;
}

// The screen numbers the drive has for the set at a width, as the player's discovery finds them:
// whether the pattern matched anything at all, and the numbers 1-8 among the matches.
struct Numbers {
    bool listed = false;
    std::vector<int> present;
};

Numbers numbers_of(Drives& drives, const SetIdentity& identity) {
    const std::string stem =
        std::string(1, identity.drive) + ":" + identity.name + (identity.columns == 80 ? ".S8" : ".S4");
    Numbers numbers;
    for (const DosEntry& entry : drives.find(stem + "?", Where::current())) {
        // Set for any match, even one whose last character is not 1 to 8. A set can thus be listed
        // with no numbers present, and load_set then gives it one blank screen.
        numbers.listed = true;
        const char digit = entry.name.extension[2];
        if (digit >= '1' && digit <= '8') numbers.present.push_back(digit - '0');
    }
    std::sort(numbers.present.begin(), numbers.present.end());
    return numbers;
}

// Looks at the first byte only; a damaged file that starts with the marker still counts as a
// screen file.
bool is_screen_file(const std::vector<std::uint8_t>& bytes) { return !bytes.empty() && bytes[0] == screen_file_marker; }

// What the drive has under a name now.
struct OnDrive {
    bool exists = false;
    std::optional<std::vector<std::uint8_t>> bytes;  // nothing when it exists but cannot be read
    std::string read_error;
};

OnDrive on_drive(FileService& files, const std::string& name) {
    OnDrive found;
    try {
        found.bytes = read_whole(files, name);
        found.exists = true;
    } catch (const FileError& error) {
        // Only "not found" means the name is free. After any other error the file counts as
        // existing without bytes, so save_set asks before overwriting it and never removes it.
        if (error.code != ErrorCode::file_not_found) {
            found.exists = true;
            found.read_error = message_of(error.code);
        }
    }
    return found;
}

// The name without its drive, for messages: "DEMO.S43".
std::string bare(const std::string& name) { return name.substr(name.find(':') + 1); }

}  // namespace

std::shared_ptr<const ScreenSource> source_from_file(std::string file_name, std::vector<std::uint8_t> bytes,
                                                     int columns) {
    auto source = std::make_shared<ScreenSource>();
    source->file_name = std::move(file_name);
    // Every cell starts blank, so an image shorter than the visible rows leaves the rest of the
    // page blank.
    source->cells.assign(static_cast<std::size_t>(screen_rows) * static_cast<std::size_t>(columns), blank_cell);
    const ScreenFileParts parts = parse_screen_file(bytes);
    if (parts.problem) source->load_error = message_of(*parts.problem);
    // The page shows what the load copies: the image's bytes as far as the visible rows reach.
    const std::size_t shown = std::min(parts.image.size(), visible_image_size(columns));
    // Characters and attributes alternate: byte 6 is the character of cell 3 and byte 7 its
    // attribute. Bytes are copied even when the parse found a problem, so a damaged file still
    // shows what it holds.
    for (std::size_t i = 0; i < shown; ++i) {
        Cell& cell = source->cells[i / 2];
        (i % 2 == 0 ? cell.character : cell.attribute) = parts.image[i];
    }
    source->bytes = std::move(bytes);
    return source;
}

LoadedSet load_set(Drives& drives, char drive, std::string_view name) {
    LoadedSet loaded;
    SetIdentity identity{static_cast<char>(std::toupper(static_cast<unsigned char>(drive))), in_capitals(name), 40};
    loaded.set = ScreenSet::fresh(identity);
    // Must exist before numbers_of runs: that function uses drives directly, and its errors reach
    // the catch below as FileError only through this redirection.
    FileAccess access(drives);
    try {
        // The 40-column files first: a name with both kinds is a 40-column set, as the player sees it.
        Numbers numbers = numbers_of(drives, identity);
        if (!numbers.listed) {
            identity.columns = 80;
            numbers = numbers_of(drives, identity);
        }
        if (!numbers.listed) {
            loaded.set = ScreenSet::fresh({identity.drive, identity.name, 40});
            return loaded;
        }
        loaded.found = true;
        loaded.set = ScreenSet::fresh(identity);
        loaded.set.screens.clear();
        // Screens are packed in order while the record keeps the file's own number. With only
        // files 1 and 3 present, they become screens 1 and 2, recorded at indexes 0 and 2; an
        // unedited save then writes screen 2 as file 2 and removes file 3.
        for (const int number : numbers.present) {
            const std::string file_name = identity.file_name(number);
            if (static_cast<int>(loaded.set.screens.size()) == most_screens(identity.columns)) {
                loaded.problems.push_back(bare(file_name) + " is not loaded: a set of " +
                                          std::to_string(identity.columns) + "-column screens has " +
                                          std::to_string(most_screens(identity.columns)) + " screens");
                // Goes on instead of stopping, so each file left out gets its own line. Its bytes
                // are not recorded either, so a later save does not take it for a known file and
                // remove it.
                continue;
            }
            std::shared_ptr<const ScreenSource> source;
            try {
                std::vector<std::uint8_t> bytes = read_whole(access.files(), file_name);
                // Copied before the move on the next line, and before parsing, so a damaged file
                // is recorded as known too.
                loaded.files.by_number[static_cast<std::size_t>(number - 1)] = bytes;
                source = source_from_file(bare(file_name), std::move(bytes), identity.columns);
            } catch (const FileError& error) {
                // An unreadable file still takes its place in the set, as a full blank page, so
                // the screens after it keep their order. Its source has no bytes, so
                // screen_file_bytes would build a new file for it.
                auto unreadable = std::make_shared<ScreenSource>();
                unreadable->file_name = bare(file_name);
                unreadable->cells.assign(
                    static_cast<std::size_t>(screen_rows) * static_cast<std::size_t>(identity.columns), blank_cell);
                unreadable->load_error = message_of(error.code);
                source = std::move(unreadable);
            }
            if (!source->load_error.empty()) loaded.problems.push_back(source->file_name + ": " + source->load_error);
            loaded.set.screens.emplace_back(source, identity.columns);
        }
        if (loaded.set.screens.empty()) loaded.set.screens.emplace_back(identity.columns);
    } catch (const FileError& error) {
        // Errors of single files are caught in the loop, so this one comes from the search for
        // names: found is still false and the set is still the fresh one.
        loaded.problems.push_back(std::string(1, identity.drive) + ": " + message_of(error.code));
    }
    return loaded;
}

std::optional<std::string> unwritable_drive(Drives& drives, char drive) {
    FileAccess access(drives);
    try {
        return access.files().why_read_only(drive, Where::current());
    } catch (const FileError& error) {
        // A failure while asking is an answer as well: the drive counts as unable to take a save.
        return std::string(1, drive) + ": " + message_of(error.code);
    }
}

std::vector<std::uint8_t> screen_file_bytes(const Screen& screen, int number) {
    const std::shared_ptr<const ScreenSource>& source = screen.source();
    // An unchanged screen goes back byte for byte, damage included. The bytes are empty when the
    // file was empty or could not be read, and such a screen is built anew below.
    if (source && screen.as_read() && !source->bytes.empty()) return source->bytes;
    std::vector<std::uint8_t> image = screen.image();
    // The whole header must be there, not only the marker, before its segment and offset can be
    // carried over.
    if (source && source->bytes.size() >= screen_header_size && is_screen_file(source->bytes)) {
        // Its header's segment and offset stay, and every byte after the visible rows.
        const ScreenFileParts parts = parse_screen_file(source->bytes);
        // Appends only what lies past the visible rows: with 2000 visible bytes and an old image
        // of 2048, the last 48 are kept.
        if (parts.image.size() > image.size()) {
            image.insert(image.end(), parts.image.begin() + static_cast<std::ptrdiff_t>(image.size()),
                         parts.image.end());
        }
        return make_screen_file(image, parts.header.segment, parts.header.offset, parts.after);
    }
    return make_screen_file(image, screen_file_segment, page_offset(screen.columns(), number - 1));
}

SaveReport save_set(Drives& drives, const ScreenSet& set, SetFiles& files, Overwrite overwrite) {
    SaveReport report;
    FileAccess access(drives);
    const SetIdentity& identity = set.identity;
    if (identity.name.empty()) {
        report.result = SaveReport::Result::refused;
        report.message = "The set has no name yet";
        return report;
    }
    try {
        if (std::optional<std::string> why = access.files().why_read_only(identity.drive, Where::current())) {
            report.result = SaveReport::Result::refused;
            report.message = *why;
            return report;
        }
        struct Action {
            int number;
            std::optional<std::vector<std::uint8_t>> write;  // nothing: remove
        };
        // The work is planned for all numbers before any of it is done, so a question about the
        // last file can still stop the save with the drive untouched.
        std::vector<Action> actions;
        const int count = static_cast<int>(set.screens.size());
        for (int number = 1; number <= most_screens_at_40; ++number) {
            const std::string name = identity.file_name(number);
            const OnDrive now = on_drive(access.files(), name);
            const std::optional<std::vector<std::uint8_t>>& known =
                files.by_number[static_cast<std::size_t>(number - 1)];
            // True only if the file is there, readable and equal to the record. It is worked out
            // before the record can be changed further down.
            const bool as_known = now.exists && known && now.bytes && *now.bytes == *known;
            if (number > count) {
                // A file of a screen the set no longer has goes, when it is the one the editor knew.
                if (as_known) actions.push_back({number, std::nullopt});
                continue;
            }
            std::vector<std::uint8_t> wanted =
                screen_file_bytes(set.screens[static_cast<std::size_t>(number - 1)], number);
            // Tested before the questions, so a file that already holds the right bytes raises
            // none, even if the editor never read it. Updating the record is right even if the
            // save then stops at a question, as the drive does hold these bytes.
            if (now.bytes && *now.bytes == wanted) {
                files.by_number[static_cast<std::size_t>(number - 1)] = std::move(wanted);
                continue;  // already right: not written at all
            }
            // The first reason that fits is the one given. The test for a missing record must
            // precede the one for a change, since as_known is false in both cases. A known file
            // that has vanished raises no question and is written again.
            if (now.exists) {
                std::string reason;
                if (!now.bytes) {
                    reason = "cannot be read (" + now.read_error + ")";
                } else if (!is_screen_file(*now.bytes)) {
                    reason = "is not a screen file";
                } else if (now.bytes->size() > longest_file_kept) {
                    reason = "is longer than a screen file can be";
                } else if (!known) {
                    reason = "was not read by the editor: another set of this name?";
                } else if (!as_known) {
                    reason = "has changed on the drive since it was read";
                }
                if (!reason.empty()) report.questions.push_back({bare(name), reason});
            }
            actions.push_back({number, std::move(wanted)});
        }
        // With Overwrite::agreed the save goes on, and the questions stay in the report beside its
        // result.
        if (!report.questions.empty() && overwrite == Overwrite::ask) {
            report.result = SaveReport::Result::needs_answer;
            return report;
        }
        // Every write before any removal: a failure part way never leaves the set with fewer files.
        std::stable_partition(actions.begin(), actions.end(), [](const Action& a) { return a.write.has_value(); });
        for (Action& action : actions) {
            const std::string name = identity.file_name(action.number);
            auto& record = files.by_number[static_cast<std::size_t>(action.number - 1)];
            try {
                if (action.write) {
                    access.files().write_file(name, *action.write, Where::current());
                    // The record changes only after the drive has, file by file. If file 3 fails
                    // after 1 and 2 were written, the next save finds those two already right and
                    // skips them.
                    record = std::move(*action.write);
                    ++report.files_written;
                } else {
                    access.files().remove_file(name, Where::current());
                    record.reset();
                    ++report.files_removed;
                }
            } catch (const FileError& error) {
                report.result = SaveReport::Result::failed;
                report.message = bare(name) + ": " + message_of(error.code);
                return report;
            }
        }
    } catch (const FileError& error) {
        // on_drive and the loop above catch their own errors, so this handles a failure of the
        // read-only check, before anything was written.
        report.result = SaveReport::Result::failed;
        report.message = std::string(1, identity.drive) + ": " + message_of(error.code);
    }
    return report;
}

SetNameCheck check_set_name(std::string_view typed, char default_drive) {
    SetNameCheck check;
    check.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(default_drive)));
    std::string_view rest = typed;
    // Only a colon in second place marks a drive: "b:demo" gives drive B and name DEMO, while
    // "DEMO:" fails the letters test below.
    if (rest.size() >= 2 && rest[1] == ':') {
        check.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        rest.remove_prefix(2);
        if (check.drive != 'A' && check.drive != 'B') {
            check.problem = "The drive is A: or B:";
            return check;
        }
    }
    // Filled in even when the name turns out to be bad, so callers must look at problem before
    // using it. Capitals come first because the test below accepts only A to Z and digits.
    check.name = in_capitals(rest);
    const bool letters_and_digits = std::all_of(check.name.begin(), check.name.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    });
    if (check.name.empty() || check.name.size() > 8 || !letters_and_digits) {
        check.problem = "A set name has 1 to 8 letters or digits";
    } else if (is_device_name(check.name)) {
        check.problem = check.name + " is the name of a device";
    }
    return check;
}

}  // namespace flipreel::editor
