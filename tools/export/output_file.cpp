#include "export/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "export/export_error.hpp"

namespace flipreel::exporting {

namespace {

std::string reason(int error) { return std::strerror(error); }

}  // namespace

OutputFile::OutputFile(std::filesystem::path path) : path_(std::move(path)) {
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    // A hidden name in the same folder, so that the rename stays on one file system.
    std::string pattern = (folder / ("." + path_.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw ExportError("cannot write " + path_.string() + ": " + reason(errno));
    temporary_ = pattern;
    // mkstemp makes the file readable by its owner only; an output file gets the usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true)) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    committed_ = true;
}

void OutputFile::write(std::span<const std::byte> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) throw ExportError("cannot write " + path_.string() + ": " + reason(errno));
        done += static_cast<std::size_t>(wrote);
    }
}

void OutputFile::write(std::string_view text) { write(std::as_bytes(std::span(text.data(), text.size()))); }

std::uintmax_t OutputFile::commit() {
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size < 0 || ::fsync(fd_) != 0) throw ExportError("cannot write " + path_.string() + ": " + reason(errno));
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0) throw ExportError("cannot write " + path_.string() + ": " + reason(errno));
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        throw ExportError("cannot write " + path_.string() + ": " + reason(errno));
    }
    committed_ = true;
    return static_cast<std::uintmax_t>(size);
}

OutputFile& OutputSeries::add(std::filesystem::path path) {
    files_.emplace_back(std::move(path));
    return files_.back();
}

std::uintmax_t OutputSeries::commit() {
    std::uintmax_t bytes = 0;
    std::size_t placed = 0;
    try {
        for (OutputFile& file : files_) {
            bytes += file.commit();
            ++placed;
        }
    } catch (const ExportError&) {
        for (std::size_t i = 0; i < placed; ++i) ::unlink(files_[i].path().c_str());
        throw;
    }
    return bytes;
}

}  // namespace flipreel::exporting
