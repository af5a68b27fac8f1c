/*
 * Keeps the seven-byte area in a file. load lays the file's bytes over the fresh values;
 * write_byte reads the file again, changes one byte and replaces the file as a whole. last_
 * carries the latest bytes from one call to the next and fills in for what the file does not give,
 * so load has to come before the first write_byte. Failed reads and writes leave their text in
 * warning_, which a later success does not clear.
 */
#include "frame/parameter_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "console/display.hpp"

namespace flipreel {

std::filesystem::path ParameterFile::default_path() {
    // A variable set to an empty string counts as unset. This one names the file itself, while the
    // next two only give the folder above movistrip/params.
    if (const char* explicit_path = std::getenv("MOVISTRIP_PARAMS"); explicit_path != nullptr && *explicit_path != 0) {
        return explicit_path;
    }
    std::filesystem::path state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg != 0) {
        state = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        state = std::filesystem::path(home) / ".local" / "state";
    } else {
        state = ".";
    }
    return state / "movistrip" / "params";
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

// A missing file is a success with existed false, which lets load tell it from one that cannot be
// read. bytes changes only at the end, so a failure leaves the caller's values in place.
bool ParameterFile::read_into(ParameterBytes& bytes, bool& existed) {
    existed = false;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the file type
    // check then refuses it.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        warning_ = "cannot read the parameter file " + path_.string() + ": " + std::strerror(errno);
        return false;
    }
    existed = true;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        warning_ = "the parameter file " + path_.string() + " is not a regular file; using the fresh settings";
        return false;
    }
    std::array<std::uint8_t, 7> buffer{};
    ssize_t got = 0;
    // One read may give fewer bytes than asked. With a three-byte file got ends at 3, and bytes 3
    // to 6 keep what the caller put there.
    while (got < 7) {
        const ssize_t n = ::read(fd, buffer.data() + got, static_cast<std::size_t>(7 - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    for (ssize_t i = 0; i < got; ++i) bytes[static_cast<std::size_t>(i)] = buffer[static_cast<std::size_t>(i)];
    return true;
}

ParameterBytes ParameterFile::load() {
    ParameterBytes bytes = fresh_area();
    bool existed = false;
    // Only a missing file is created; one that exists but cannot be read is not overwritten here.
    if (read_into(bytes, existed) && !existed) write_all(bytes);
    last_ = bytes;
    return bytes;
}

bool ParameterFile::write_all(const ParameterBytes& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path().empty() ? "." : path_.parent_path(), ec);
    // The temporary file sits beside the target because rename cannot cross file systems, and the
    // process id keeps two running programs apart.
    const std::filesystem::path temporary = path_.string() + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        warning_ = "cannot write the parameter file " + path_.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // The data is synced before the rename, so that the final name does not come to stand for
    // bytes not yet on disk.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !synced || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        warning_ = "cannot write the parameter file " + path_.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool ParameterFile::write_byte(int index, std::uint8_t value) {
    if (index < 0 || index >= 7) return false;
    ParameterBytes bytes = last_;
    bool existed = false;
    // The result is not needed: if nothing could be read, bytes still holds last_.
    read_into(bytes, existed);
    bytes[static_cast<std::size_t>(index)] = value;
    last_ = bytes;
    if (!write_all(bytes)) {
        warning_ = "byte " + std::to_string(index) + " of the parameter area could not be kept: " + warning_;
        return false;
    }
    return true;
}

}  // namespace flipreel
