#include "host/shell/parameter_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "console/display.hpp"
#include "console/posix_io.hpp"

namespace flipreel {

namespace {

constexpr std::size_t area_size = std::tuple_size_v<ParameterBytes>;

// An advisory lock for the length of a read or a read-modify-write; the editor's side may take the
// same. Waits for the holder (a write of a few bytes) to let go.
bool lock(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool is_directory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string with_reason(const std::string& text, int error_number) { return text + ": " + std::strerror(error_number); }

}  // namespace

ParameterLocation ParameterFile::default_location() {
    namespace fs = std::filesystem;
    if (const char* explicit_path = std::getenv("MOVISTRIP_PARAMS"); explicit_path != nullptr && *explicit_path != 0) {
        std::error_code ec;
        fs::path path = fs::absolute(explicit_path, ec);
        if (ec) {
            return {{}, {}, "cannot place the parameter file " + std::string(explicit_path) + ": " + ec.message()};
        }
        fs::path folder = path.parent_path();
        return {std::move(path), std::move(folder), {}};
    }
    // A relative XDG_STATE_HOME is not valid and is ignored.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') {
        const fs::path state(xdg);
        return {state / "movistrip" / "params", state, {}};
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == 0) {
        return {{}, {}, "HOME is not set, so the parameter area is kept in memory only"};
    }
    if (*home != '/' || !is_directory(home)) {
        return {
            {}, {}, "HOME (" + std::string(home) + ") is not a folder, so the parameter area is kept in memory only"};
    }
    const fs::path home_path(home);
    return {home_path / ".local" / "state" / "movistrip" / "params", home_path, {}};
}

ParameterBytes ParameterFile::fresh_area() {
    return {static_cast<std::uint8_t>(Display::default_register2_40),
            0,
            static_cast<std::uint8_t>(Display::default_register7),
            0,
            0,
            static_cast<std::uint8_t>(Display::default_register2_80),
            0};
}

ParameterFile::ParameterFile(const std::filesystem::path& path) : location_{path, path.parent_path(), {}} {}

ParameterFile::ParameterFile(ParameterLocation location) : location_(std::move(location)) {}

void ParameterFile::warn(std::string message) { warning_ = std::move(message); }

ParameterFile::Outcome ParameterFile::read_into(ParameterBytes& bytes) {
    const std::string name = path().string();
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        const int error_number = errno;
        if (error_number == ENOENT && ::lstat(name.c_str(), &info) != 0) return Outcome::missing;
        if (error_number == ENOENT) {
            warn("the parameter file " + name + " is a link to nothing; using the fresh settings");
        } else {
            warn(with_reason("cannot read the parameter file " + name, error_number));
        }
        return Outcome::failed;
    }
    // Checked before opening: opening a device or a FIFO can block or have effects of its own.
    const std::string not_regular = "the parameter file " + name + " is not a regular file; using the fresh settings";
    if (!S_ISREG(info.st_mode)) {
        warn(not_regular);
        return Outcome::failed;
    }
    const Descriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        warn(with_reason("cannot read the parameter file " + name, errno));
        return Outcome::failed;
    }
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        warn(not_regular);
        return Outcome::failed;
    }
    ParameterBytes stored{};
    const ssize_t got = lock(file.get(), LOCK_SH) ? read_at(file.get(), stored.data(), area_size, 0) : -1;
    if (got < 0) {
        warn(with_reason("cannot read the parameter file " + name, errno));
        return Outcome::failed;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) bytes[i] = stored[i];
    return Outcome::done;
}

bool ParameterFile::make_folders() {
    const std::filesystem::path& base = location_.existing_folder;
    if (!is_directory(base.c_str())) {
        warn("the folder " + base.string() + " of the parameter file does not exist");
        return false;
    }
    std::filesystem::path folder = base;
    for (const auto& part : path().parent_path().lexically_relative(base)) {
        if (part == "." || part.empty()) continue;
        folder /= part;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            warn(with_reason("cannot create the folder " + folder.string(), errno));
            return false;
        }
    }
    return true;
}

ParameterFile::Outcome ParameterFile::create_with(const ParameterBytes& bytes) {
    if (!make_folders()) return Outcome::failed;
    const std::string name = path().string();
    // Only a new file: never through a link, never over what another process has just made.
    const Descriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file.valid()) {
        if (errno == EEXIST) return Outcome::missing;
        warn(with_reason("cannot create the parameter file " + name, errno));
        return Outcome::failed;
    }
    // Between the creation and the lock another writer may have padded the new file: then it is
    // theirs, and only the caller's own byte goes into it.
    struct stat info {};
    if (!lock(file.get(), LOCK_EX) || ::fstat(file.get(), &info) != 0) {
        warn(with_reason("cannot write the parameter file " + name, errno));
        return Outcome::failed;
    }
    if (info.st_size != 0) return Outcome::missing;
    if (!write_at(file.get(), bytes.data(), bytes.size(), 0)) {
        const int error_number = errno;
        // The file made here holds nothing (a full disk): not left behind, so the next run makes it
        // afresh, and only while the path still names it.
        struct stat at_path {};
        if (::lstat(name.c_str(), &at_path) == 0 && at_path.st_dev == info.st_dev && at_path.st_ino == info.st_ino)
            ::unlink(name.c_str());
        warn(with_reason("cannot write the parameter file " + name, error_number));
        return Outcome::failed;
    }
    return Outcome::done;
}

ParameterBytes ParameterFile::load(WhenMissing when_missing) {
    ParameterBytes bytes = fresh_area();
    if (path().empty()) {
        warn(location_.problem);
    } else if (read_into(bytes) == Outcome::missing && when_missing == WhenMissing::create) {
        // Another process may create it at the same moment: then its bytes count.
        if (create_with(bytes) == Outcome::missing) read_into(bytes);
    }
    last_ = bytes;
    return bytes;
}

bool ParameterFile::write_in_place(int index, std::uint8_t value) {
    const std::string name = path().string();
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        const int error_number = errno;
        if (error_number != ENOENT || ::lstat(name.c_str(), &info) == 0) {
            warn(error_number == ENOENT ? "the parameter file " + name + " is a link to nothing"
                                        : with_reason("cannot write the parameter file " + name, error_number));
            return false;
        }
        const Outcome created = create_with(last_);
        if (created != Outcome::missing) return created == Outcome::done;
        // Created by another process meanwhile: write the byte into that file.
        if (::stat(name.c_str(), &info) != 0) {
            warn(with_reason("cannot write the parameter file " + name, errno));
            return false;
        }
    }
    const std::string not_regular = "the parameter file " + name + " is not a regular file; nothing was written";
    if (!S_ISREG(info.st_mode)) {
        warn(not_regular);
        return false;
    }
    // No write permission for anyone means read-only, for the superuser too.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        warn("the parameter file " + name + " is read-only; nothing was written");
        return false;
    }
    const Descriptor file(::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        warn(with_reason("cannot write the parameter file " + name, errno));
        return false;
    }
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        warn(not_regular);
        return false;
    }
    // The length is read under the lock, so that two padding writers agree on where the file ends.
    if (!lock(file.get(), LOCK_EX) || ::fstat(file.get(), &info) != 0) {
        warn(with_reason("cannot write the parameter file " + name, errno));
        return false;
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    const auto place = static_cast<std::size_t>(index);
    ParameterBytes run{};
    std::size_t run_size = 0;
    const ParameterBytes fresh = fresh_area();
    for (std::size_t i = length; i < place; ++i) run[run_size++] = fresh[i];
    run[run_size++] = value;
    if (!write_at(file.get(), run.data(), run_size, static_cast<off_t>(std::min(length, place)))) {
        warn(with_reason("cannot write the parameter file " + name, errno));
        return false;
    }
    return true;
}

bool ParameterFile::write_byte(int index, std::uint8_t value) {
    if (index < 0 || index >= static_cast<int>(area_size)) return false;
    last_[static_cast<std::size_t>(index)] = value;
    bool kept = false;
    if (path().empty()) {
        warn(location_.problem);
    } else {
        kept = write_in_place(index, value);
    }
    if (!kept) warning_ = "byte " + std::to_string(index) + " of the parameter area could not be kept: " + warning_;
    return kept;
}

}  // namespace flipreel
