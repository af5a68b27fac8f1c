#include "console/drives/directory_medium.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>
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
    case EMFILE:
    case ENFILE: return MediumStatus::too_many_files;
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
    case EMFILE:
    case ENFILE: return OpenStatus::too_many_files;
    default: return OpenStatus::not_found;
    }
}

WriteStatus write_failure(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return WriteStatus::disk_full;
    case EROFS:
    case EACCES:
    case EPERM: return WriteStatus::read_only;
    case ENOENT:
    case ENOTDIR: return WriteStatus::not_ready;
    case EXDEV:
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case ENAMETOOLONG: return WriteStatus::not_a_file;
    default: return WriteStatus::media_error;
    }
}

// The path below the directory of what fd (opened beneath directory_fd) is, from the names the
// system gives the two descriptors; nothing (errno EXDEV) when it is not below.
std::optional<std::string> path_below(int directory_fd, int fd) {
    const auto name_of = [](int descriptor) -> std::optional<std::string> {
        std::array<char, PATH_MAX> text{};
        const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
        const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return std::nullopt;
        return std::string(text.data(), static_cast<std::size_t>(length));
    };
    const std::optional<std::string> top = name_of(directory_fd);
    const std::optional<std::string> file = name_of(fd);
    if (top && file) {
        const std::string prefix = *top == "/" ? *top : *top + "/";
        if (file->size() > prefix.size() && file->compare(0, prefix.size(), prefix) == 0) {
            return file->substr(prefix.size());
        }
    }
    errno = EXDEV;
    return std::nullopt;
}

// Where a write of member goes, below the directory: the member itself, or for a link the file it
// leads to. Nothing (errno set) for a link that leads out or to nothing, or for something that is
// not a regular file.
std::optional<std::string> write_target(int directory_fd, const std::string& member, BeneathCheck check) {
    struct stat info {};
    if (::fstatat(directory_fd, member.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return member;  // a new file
        return std::nullopt;
    }
    if (S_ISREG(info.st_mode)) return member;
    if (!S_ISLNK(info.st_mode)) {
        errno = EISDIR;
        return std::nullopt;
    }
    const Descriptor target(open_beneath(directory_fd, member, O_PATH | O_CLOEXEC, check));
    if (target.get() < 0) {
        if (errno == ENOENT) errno = EXDEV;  // a link to nothing: never replaced by a file
        return std::nullopt;
    }
    if (::fstat(target.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        errno = EISDIR;
        return std::nullopt;
    }
    return path_below(directory_fd, target.get());
}

// A name for the temporary file beside base that no 8 + 3 view shows (it begins with a point).
std::string temporary_name(const std::string& base) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr const char* digits = "0123456789abcdef";
    std::string name = "." + base + ".saving-";
    std::uint64_t value = random();
    for (int i = 0; i < 12; ++i, value >>= 4U) name += digits[value & 15U];
    return name;
}

// bytes into base in folder_fd through a temporary file renamed over it.
WriteStatus replace_in_one_step(int folder_fd, const std::string& base, std::span<const std::uint8_t> bytes) {
    struct stat old {};
    const bool existing = ::fstatat(folder_fd, base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporary_name(base);
        // A new file gets the usual permissions (the umask applies); a replaced one its own below.
        fd = ::openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      existing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return write_failure(errno);
    }
    if (fd < 0) return WriteStatus::media_error;
    Descriptor file(fd);
    const auto fail = [&](int error) {
        ::unlinkat(folder_fd, temporary.c_str(), 0);
        return write_failure(error);
    };
    if (!write_at(file.get(), bytes.data(), bytes.size(), 0)) return fail(errno);
    // The replaced file's permissions stay (the new file is the writer's own, as after any save).
    if (existing && ::fchmod(file.get(), old.st_mode & 07777) != 0) return fail(errno);
    if (::fsync(file.get()) != 0) return fail(errno);
    if (::close(file.release()) != 0) return fail(errno);
    if (::renameat(folder_fd, temporary.c_str(), folder_fd, base.c_str()) != 0) return fail(errno);
    // The rename itself to the disk; the file is complete either way.
    ::fsync(folder_fd);
    return WriteStatus::ok;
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
        if (regular) view.entries.push_back({*name, entry->d_name, *regular, 0, 0, {}});
    }
    ::closedir(stream);
    return view;
}

OpenedMember DirectoryMedium::open(const MediumEntry& entry, std::size_t /*read_limit*/) {
    const Descriptor directory(open_directory(directory_));
    if (directory.get() < 0) {
        switch (directory_failure(errno)) {
        case MediumStatus::not_ready: return {OpenStatus::not_ready, nullptr};
        case MediumStatus::too_many_files: return {OpenStatus::too_many_files, nullptr};
        case MediumStatus::ok:
        case MediumStatus::media_error: break;
        }
        return {OpenStatus::media_error, nullptr};
    }
    // O_NONBLOCK keeps a FIFO put in the file's place from blocking the open.
    Descriptor file(open_beneath(directory.get(), entry.member, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, check_));
    if (file.get() < 0) return {open_failure(errno), nullptr};
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {OpenStatus::not_a_file, nullptr};
    return {OpenStatus::ok, std::make_unique<FileReader>(file.release())};
}

WriteStatus DirectoryMedium::write(const std::string& member, std::span<const std::uint8_t> bytes) {
    const Descriptor directory(open_directory(directory_));
    if (directory.get() < 0) {
        return directory_failure(errno) == MediumStatus::not_ready ? WriteStatus::not_ready : WriteStatus::media_error;
    }
    const std::optional<std::string> target = write_target(directory.get(), member, check_);
    if (!target) return write_failure(errno);
    const std::size_t slash = target->rfind('/');
    if (slash == std::string::npos) return replace_in_one_step(directory.get(), *target, bytes);
    // The folder inside the drive that the link's target lies in, opened under the same rule.
    const Descriptor folder(
        open_beneath(directory.get(), target->substr(0, slash), O_RDONLY | O_DIRECTORY | O_CLOEXEC, check_));
    if (folder.get() < 0) return write_failure(errno);
    return replace_in_one_step(folder.get(), target->substr(slash + 1), bytes);
}

WriteStatus DirectoryMedium::remove(const std::string& member) {
    const Descriptor directory(open_directory(directory_));
    if (directory.get() < 0) {
        return directory_failure(errno) == MediumStatus::not_ready ? WriteStatus::not_ready : WriteStatus::media_error;
    }
    struct stat info {};
    if (::fstatat(directory.get(), member.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return write_failure(errno);
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return WriteStatus::not_a_file;
    if (::unlinkat(directory.get(), member.c_str(), 0) != 0) return write_failure(errno);
    ::fsync(directory.get());
    return WriteStatus::ok;
}

}  // namespace flipreel
