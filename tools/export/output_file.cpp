/*
 * Writes files that take their final name only when finished, singly or as a group. An OutputFile
 * opens a hidden temporary file beside the target, takes bytes through write or its descriptor,
 * and is synced, closed and renamed by commit; without that, its destructor removes the temporary
 * file. The temporary names also stand in a process-wide list, from which a signal handler deletes
 * them when the tool is ended. OutputSeries commits its files in order and undoes the renames
 * already made when one throws ExportError.
 */
#include "export/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "export/export_error.hpp"

namespace flipreel::exporting {

namespace {

std::string reason(int error) { return std::strerror(error); }

// The temporary files not yet renamed into place. A signal that ends the tool removes them too: the
// handler only reads the list, which is changed with those signals blocked.
constexpr std::array<int, 4> ending_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::vector<std::string>* pending_files = nullptr;

// Raises the signal again under its default action, so that the parent process sees the tool ended
// by that signal. It is blocked while the handler runs, so the raised one takes effect on return.
void remove_pending_files_and_end(int signal_number) {
    if (pending_files != nullptr) {
        for (const std::string& name : *pending_files) ::unlink(name.c_str());
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Blocks the ending signals while it lives, so that the handler cannot read the list in the middle
// of a reallocation. The earlier mask is put back rather than the signals unblocked, so a caller
// that had them blocked keeps them so.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : ending_signals) sigaddset(&held, signal_number);
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld(EndingSignalsHeld&&) = delete;
    EndingSignalsHeld& operator=(EndingSignalsHeld&&) = delete;

private:
    sigset_t before_{};
};

void add_pending(const std::string& name) {
    const EndingSignalsHeld held;
    if (pending_files == nullptr) {
        pending_files = new std::vector<std::string>;  // lives as long as the process, for the handler
        for (const int signal_number : ending_signals) {
            struct sigaction current {};
            ::sigaction(signal_number, nullptr, &current);
            if (current.sa_handler != SIG_DFL) continue;  // ignored or handled by someone else
            struct sigaction action {};
            action.sa_handler = remove_pending_files_and_end;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal_number, &action, nullptr);
        }
    }
    pending_files->push_back(name);
}

void remove_pending(const std::string& name) {
    const EndingSignalsHeld held;
    if (pending_files == nullptr) return;
    const auto found = std::find(pending_files->begin(), pending_files->end(), name);
    if (found != pending_files->end()) pending_files->erase(found);
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path path) : path_(std::move(path)) {
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    // A hidden name in the same folder, so that the rename stays on one file system.
    std::string pattern = (folder / ("." + path_.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw ExportError("cannot write " + path_.string() + ": " + reason(errno));
    temporary_ = pattern;
    add_pending(temporary_);
    // mkstemp makes the file readable by its owner only; an output file gets the usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

// The source is left without a descriptor and marked committed, so its destructor neither closes
// nor unlinks what the new object now owns. The pending list goes by name and needs no change.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true)) {}

OutputFile::~OutputFile() { discard(); }

// After a successful commit nothing is left to do here. When commit throws, committed_ is still
// false, so the destructor removes the temporary file through this.
void OutputFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
        remove_pending(temporary_);
    }
    committed_ = true;
}

void OutputFile::write(std::span<const std::byte> bytes) {
    std::size_t done = 0;
    // write may take only a part: if it takes 4096 of 10000 bytes, the next turn offers the other
    // 5904.
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) throw ExportError("cannot write " + path_.string() + ": " + reason(errno));
        done += static_cast<std::size_t>(wrote);
    }
}

void OutputFile::write(std::string_view text) { write(std::as_bytes(std::span(text.data(), text.size()))); }

std::uintmax_t OutputFile::commit() {
    // The size is asked of the file, since bytes a library puts through fd() do not pass through
    // write. The sync comes before the rename, so that the final name does not replace an old file
    // with data still unwritten.
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size < 0 || ::fsync(fd_) != 0) throw ExportError("cannot write " + path_.string() + ": " + reason(errno));
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0) throw ExportError("cannot write " + path_.string() + ": " + reason(errno));
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        throw ExportError("cannot write " + path_.string() + ": " + reason(errno));
    }
    // The name leaves the list only after the rename: a signal in between finds nothing under it
    // to delete, while the other order could leave the temporary file behind.
    committed_ = true;
    remove_pending(temporary_);
    return static_cast<std::uintmax_t>(size);
}

// The reference holds only until the next add, which may move the files to new storage.
OutputFile& OutputSeries::add(std::filesystem::path path) {
    files_.emplace_back(std::move(path));
    return files_.back();
}

namespace {

// A second, hidden name for the file at path (a hard link beside it), or empty when nothing is there
// to keep. Throws when something there cannot be kept.
std::string keep_old_file(const std::filesystem::path& path) {
    // lstat looks at a symbolic link itself, as rename replaces the link and not its target; a
    // dangling link therefore counts as something to keep.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        throw ExportError("cannot write " + path.string() + ": " + reason(errno));
    }
    if (S_ISDIR(info.st_mode)) throw ExportError("cannot write " + path.string() + ": it is a folder");
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    for (int attempt = 0;; ++attempt) {
        const std::string kept = (folder / ("." + path.filename().string() + ".old-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(attempt)))
                                     .string();
        // A name already taken leads to the next number, from 0 up to 100; other errors end the
        // search at once.
        if (::link(path.c_str(), kept.c_str()) == 0) return kept;
        if (errno != EEXIST || attempt == 100)
            throw ExportError("cannot write " + path.string() + ": " + reason(errno));
    }
}

}  // namespace

// All old files get their second name before the first rename, so a failure there has changed no
// output. If the third of three files fails, placed is 2: the first two get their old files back,
// or are deleted where kept is empty.
std::uintmax_t OutputSeries::commit() {
    std::vector<std::string> kept(files_.size());
    std::uintmax_t bytes = 0;
    std::size_t placed = 0;
    try {
        for (std::size_t i = 0; i < files_.size(); ++i) kept[i] = keep_old_file(files_[i].path());
        for (OutputFile& file : files_) {
            bytes += file.commit();
            ++placed;
        }
    } catch (const ExportError&) {
        for (std::size_t i = 0; i < placed; ++i) {
            if (kept[i].empty()) {
                ::unlink(files_[i].path().c_str());
            } else {
                ::rename(kept[i].c_str(), files_[i].path().c_str());
            }
        }
        // From placed on, the old files still stand under their own names, so only the extra links
        // go.
        for (std::size_t i = placed; i < kept.size(); ++i) {
            if (!kept[i].empty()) ::unlink(kept[i].c_str());
        }
        throw;
    }
    for (const std::string& name : kept) {
        if (!name.empty()) ::unlink(name.c_str());
    }
    return bytes;
}

void refuse_to_overwrite(const std::filesystem::path& output, const std::filesystem::path& input,
                         std::string_view what) {
    struct stat out {};
    struct stat in {};
    // An output that does not exist yet cannot be the input, so a failed stat ends the check
    // without an error.
    if (::stat(output.c_str(), &out) != 0 || ::stat(input.c_str(), &in) != 0) return;
    if (out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
        throw RequestError("the output " + output.string() + " is " + std::string(what) + " itself (" + input.string() +
                           "); give another output");
    }
}

}  // namespace flipreel::exporting
