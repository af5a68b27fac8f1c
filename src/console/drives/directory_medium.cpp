#include "console/drives/directory_medium.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "console/posix_io.hpp"

namespace flipreel {

namespace {

// A directory that is not there or cannot be read is a drive that is not ready; anything else is a
// failure of the medium.
MediumStatus directory_failure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ENAMETOOLONG:
    case ELOOP: return MediumStatus::not_ready;
    default: return MediumStatus::media_error;
    }
}

int open_directory(const std::filesystem::path& directory) {
    return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// As many links as the kernel follows in one lookup.
constexpr int max_links = 40;

// A link to a name beside it (the usual link on a drive), and a chain of such links, followed by
// name at two calls a link (its text, then what that names) and no descriptor: whether it is a
// regular file, or nothing when it is no such link (open_beneath decides then). Only the view
// depends on this: a file is opened through open_beneath whatever the view said.
enum class SiblingLink : std::uint8_t { regular, other, gone, undecided };
SiblingLink follow_sibling_link(int directory_fd, std::string name) {
    for (int links = 0; links < max_links; ++links) {
        std::array<char, NAME_MAX + 1> text{};
        const ssize_t length = ::readlinkat(directory_fd, name.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return SiblingLink::undecided;
        name.assign(text.data(), static_cast<std::size_t>(length));
        if (name.find('/') != std::string::npos || name == "." || name == "..") return SiblingLink::undecided;
        struct stat info {};
        if (::fstatat(directory_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return SiblingLink::gone;
        if (!S_ISLNK(info.st_mode)) return S_ISREG(info.st_mode) ? SiblingLink::regular : SiblingLink::other;
    }
    return SiblingLink::gone;  // a loop, as ELOOP
}

// What a link stands for, when its target stays inside the directory: the type of that target.
std::optional<bool> link_is_regular(int directory_fd, const std::string& name, BeneathCheck check) {
    switch (follow_sibling_link(directory_fd, name)) {
    case SiblingLink::regular: return true;
    case SiblingLink::other: return false;
    case SiblingLink::gone: return std::nullopt;
    case SiblingLink::undecided: break;
    }
    const Descriptor target(open_beneath(directory_fd, name, O_PATH | O_CLOEXEC, check));
    if (target.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(target.get(), &info) != 0) return std::nullopt;
    return S_ISREG(info.st_mode);
}

class FileReader final : public MemberReader {
public:
    explicit FileReader(int fd) : fd_(fd) {}
    Result read(std::span<std::uint8_t> buffer) override {
        Result result;
        while (result.count < buffer.size()) {
            const ssize_t got = ::read(fd_.get(), buffer.data() + result.count, buffer.size() - result.count);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result.failed = true;
                return result;
            }
            if (got == 0) return result;
            result.count += static_cast<std::size_t>(got);
        }
        return result;
    }

private:
    Descriptor fd_;
};

OpenStatus open_failure(int error) {
    switch (error) {
    // A link that leads out of the directory names something that is not a file of the drive.
    case EXDEV:
    case ENXIO:
    case ENODEV:
    case EISDIR: return OpenStatus::not_a_file;
    case EIO: return OpenStatus::media_error;
    default: return OpenStatus::not_found;
    }
}

}  // namespace

MediumView DirectoryMedium::read_view() {
    MediumView view;
    const int fd = open_directory(directory_);
    if (fd < 0) {
        view.status = directory_failure(errno);
        return view;
    }
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        ::close(fd);
        view.status = MediumStatus::media_error;
        return view;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) view.status = MediumStatus::media_error;
            break;
        }
        const std::optional<DosName> name = dos_name_for(entry->d_name);
        if (!name || is_device_name(*name)) continue;
        std::optional<bool> regular;
        if (entry->d_type == DT_REG) {
            regular = true;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Links count as what they point to, and only while that is inside the directory.
            regular = link_is_regular(::dirfd(stream), entry->d_name, check_);
        } else {
            regular = false;
        }
        if (regular) view.entries.push_back({*name, entry->d_name, *regular});
    }
    ::closedir(stream);
    return view;
}

OpenedMember DirectoryMedium::open(const MediumEntry& entry, std::size_t /*read_limit*/) {
    const Descriptor directory(open_directory(directory_));
    if (directory.get() < 0) {
        return {directory_failure(errno) == MediumStatus::not_ready ? OpenStatus::not_ready : OpenStatus::media_error,
                nullptr};
    }
    // O_NONBLOCK keeps a FIFO put in the file's place from blocking the open.
    Descriptor file(open_beneath(directory.get(), entry.member, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, check_));
    if (file.get() < 0) return {open_failure(errno), nullptr};
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {OpenStatus::not_a_file, nullptr};
    return {OpenStatus::ok, std::make_unique<FileReader>(file.release())};
}

}  // namespace flipreel
