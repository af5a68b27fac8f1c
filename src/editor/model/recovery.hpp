#pragma once
// Unsaved work kept outside the drive: a recovery file per set in the user's state folder, beside
// the parameter file ($MOVISTRIP_PARAMS's folder, else $XDG_STATE_HOME/movistrip, else
// ~/.local/state/movistrip; none when HOME is unusable). It is written atomically (a temporary file,
// fsync, rename) after changes, removed after a save or a clean leave, and found by the next start on
// the same set (same drive folder, name and width). Nothing of it is ever written to a drive.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "editor/model/screen_set.hpp"

namespace flipreel::editor {

// The state folder, or nothing (with why) when there is none.
struct RecoveryFolder {
    std::filesystem::path folder;  // empty when there is none
    // The folder that must exist already; those between it and folder are made (mode 0700).
    std::filesystem::path existing;
    std::string problem;
};
RecoveryFolder default_recovery_folder();

class RecoveryFile {
public:
    // The recovery file of the set with identity on the drive whose host path is drive_path, in
    // the state folder (none: no recovery at all). The file lies in its "editor-recovery" folder,
    // named by the set's name, width and drive folder.
    RecoveryFile(const RecoveryFolder& state, const std::filesystem::path& drive_path, const SetIdentity& identity);
    // The same in folder, which is made if its parent exists.
    RecoveryFile(const std::filesystem::path& folder, const std::filesystem::path& drive_path,
                 const SetIdentity& identity)
        : RecoveryFile(RecoveryFolder{folder, folder.parent_path(), {}}, drive_path, identity) {}

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] bool enabled() const { return !path_.empty(); }

    // What an earlier run left: the set's screens as they were then; nothing when there is no
    // recovery file or it cannot be read (a damaged one is left alone and reported by problem()).
    [[nodiscard]] std::optional<ScreenSet> find() const;
    // Write the set now (atomically). False, with problem() set, when it could not be written.
    bool write(const ScreenSet& set);
    // After a save or a clean leave.
    void remove();
    [[nodiscard]] const std::string& problem() const { return problem_; }

private:
    bool make_folders();

    std::filesystem::path path_;
    std::filesystem::path existing_;
    std::string key_;  // the drive folder, the name and the width, as written in the file
    SetIdentity identity_;
    mutable std::string problem_;
};

// When to write: after each change, but no more often than once per interval, so that typing does
// not write on every key; the program asks due() whenever it is idle or about to wait, and writes
// at once on SIGHUP or SIGTERM and before leaving.
class RecoveryPacer {
public:
    using Clock = std::chrono::steady_clock;
    explicit RecoveryPacer(Clock::duration interval = std::chrono::milliseconds(500)) : interval_(interval) {}
    void changed(Clock::time_point now);
    void written(Clock::time_point now);
    // A write is waiting and its time has come.
    [[nodiscard]] bool due(Clock::time_point now) const;
    // When the waiting write falls due; nothing when none waits.
    [[nodiscard]] std::optional<Clock::time_point> deadline() const;
    [[nodiscard]] bool pending() const { return pending_; }

private:
    Clock::duration interval_;
    bool pending_ = false;
    std::optional<Clock::time_point> last_write_;
};

}  // namespace flipreel::editor
