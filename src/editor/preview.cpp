// The preview: the screens as they are now, saved or not, played by Flipreel itself (its timing,
// blinking and keys) while the editor waits, and the editor back where it was after Esc. The set
// goes to a private folder made for the run (mode 0700, removed on every way out) as Flipreel's
// drive A:; the work, the drive's files and the undo history are not touched. Flipreel reports the
// speed it ended at into the same folder, and the next preview starts at it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>

#include "editor/editor.hpp"

namespace flipreel::editor {
namespace {

// Flipreel's delay between pages when it is not told one (its speeds are the powers of two from 32
// to 4096).
constexpr int flipreel_start_speed = 512;

// A folder of this run's own, and the drive and message file in it; all of it goes with the object.
class ScratchFolder {
public:
    // Empty, with why in problem, when it cannot be made.
    explicit ScratchFolder(const std::filesystem::path& parent, std::string& problem) {
        std::string pattern = (parent / "flipreel-preview-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            problem = std::string("no folder in ") + parent.string() + ": " + std::strerror(errno);
            return;
        }
        folder_ = pattern;
        if (::mkdir(drive().c_str(), 0700) != 0) problem = std::string("no folder: ") + std::strerror(errno);
    }
    ~ScratchFolder() {
        if (folder_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder(ScratchFolder&&) = delete;
    ScratchFolder& operator=(ScratchFolder&&) = delete;

    [[nodiscard]] std::filesystem::path drive() const { return folder_ / "set"; }
    [[nodiscard]] std::filesystem::path messages() const { return folder_ / "messages"; }
    [[nodiscard]] std::filesystem::path speed_report() const { return folder_ / "speed"; }

private:
    std::filesystem::path folder_;
};

// What Flipreel said last on its standard error (its report comes after any note about the sound),
// without its name in front.
std::string last_message(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    const std::string text(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
    std::string said;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        constexpr std::string_view own_name = "flipreel: ";
        if (line.starts_with(own_name)) line.erase(0, own_name.size());
        if (!line.empty() && !line.starts_with("no sound")) said = line;
    }
    return said;
}

// The delay Flipreel reported: a decimal line holding one of its speeds (a power of two from 32 to
// 4096); nothing for a report missing, cut short or damaged.
std::optional<int> reported_speed(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::array<char, 16> buffer{};
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (got <= 1 || static_cast<std::size_t>(got) == buffer.size()) return std::nullopt;
    const std::string_view text(buffer.data(), static_cast<std::size_t>(got));
    if (text.back() != '\n') return std::nullopt;
    int delay = 0;
    const char* end = text.data() + text.size() - 1;
    const auto [stopped, error] = std::from_chars(text.data(), end, delay);
    constexpr int fastest = 32;
    constexpr int slowest = 4096;
    const bool one_of_the_speeds = delay >= fastest && delay <= slowest && (delay & (delay - 1)) == 0;
    if (error != std::errc{} || stopped != end || !one_of_the_speeds) return std::nullopt;
    return delay;
}

std::string signal_name(int signal_number) {
    const char* description = ::strsignal(signal_number);
    return description != nullptr ? description : "signal " + std::to_string(signal_number);
}

std::string outcome(const ChildEnd& end, const std::filesystem::path& messages) {
    const std::string said = last_message(messages);
    switch (end.how) {
    case ChildEnd::How::exited:
        if (end.exit_status == 0) return {};
        return "The preview ended with status " + std::to_string(end.exit_status) + (said.empty() ? "" : ": " + said);
    case ChildEnd::How::signalled: return "The preview was ended: " + signal_name(end.signal_number);
    case ChildEnd::How::not_started: break;
    }
    return "No preview: flipreel did not start: " + end.problem;
}

}  // namespace

// The set's screens as screen files on drive (a host folder of its own): an empty text, or why not.
std::string Editor::write_for_preview(const std::filesystem::path& drive, const std::string& name) {
    Drives preview_drives(console_, *start_.media);
    preview_drives.set_drive('A', drive);
    ScreenSet copy = editing().set();
    copy.identity.drive = 'A';
    copy.identity.name = name;
    SetFiles none;
    const SaveReport report = trapping_errors([&] { return save_set(preview_drives, copy, none, Overwrite::agreed); });
    return report.result == SaveReport::Result::saved ? std::string() : report.message;
}

void Editor::preview_in_player() {
    if (!start_.preview || start_.media == nullptr) {
        message_ = "No preview: flipreel is not installed";
        return;
    }
    std::string problem;
    const ScratchFolder scratch(start_.preview->scratch_parent, problem);
    if (!problem.empty()) {
        message_ = "No preview: " + problem;
        return;
    }
    // A set not named yet plays under a name of its own.
    const std::string name = editing().identity().name.empty() ? "PREVIEW" : editing().identity().name;
    problem = write_for_preview(scratch.drive(), name);
    if (!problem.empty()) {
        message_ = "No preview: " + problem;
        return;
    }
    // Should this process be killed meanwhile, the work is kept as it would be a while later.
    keep_for_recovery();
    ChildCommand command;
    command.program = start_.preview->player;
    command.arguments = preview_arguments(start_.preview->arguments, scratch.drive(), scratch.speed_report(), name);
    command.messages = scratch.messages();
    message_ = outcome(console_.run_child_program(command), command.messages);
    // A preview that ended in any way may have told its speed; without a report the last one stands.
    // The status line tells a speed changed meanwhile; one as it began leaves the editor as it was.
    const std::optional<int> speed = reported_speed(scratch.speed_report());
    if (!speed) return;
    const int started_at = preview_speed_ != 0 ? preview_speed_ : flipreel_start_speed;
    preview_speed_ = *speed;
    if (message_.empty() && *speed != started_at) message_ = "Played at " + std::to_string(*speed) + " ms a page";
}

// The options handed on, the private drive and the set, and the speed: the last preview's, and
// where to tell the one this preview ends at.
std::vector<std::string> Editor::preview_arguments(std::vector<std::string> arguments,
                                                   const std::filesystem::path& drive,
                                                   const std::filesystem::path& speed_report,
                                                   const std::string& name) const {
    arguments.insert(arguments.end(), {"--drive-a", drive.string(), "--preview", name});
    if (preview_speed_ != 0) arguments.insert(arguments.end(), {"--speed", std::to_string(preview_speed_)});
    arguments.insert(arguments.end(), {"--speed-file", speed_report.string()});
    return arguments;
}

}  // namespace flipreel::editor
