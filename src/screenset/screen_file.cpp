#include "screenset/screen_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

#include "console/console.hpp"

namespace flipreel {

namespace {

std::uint16_t read_le_word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
}

void append_le_word(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFFU));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8U));
}

// A file descriptor closed whichever way the load ends (the errors leave by exception).
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;
    [[nodiscard]] int fd() const { return fd_; }

private:
    int fd_;
};

struct ReadResult {
    std::size_t count = 0;  // bytes read before the end of the file or a failure
    bool failed = false;
};

// Reads up to buffer.size() bytes, stopping early only at the end of the file or on a failure.
ReadResult read_fully(int fd, std::span<std::uint8_t> buffer) {
    ReadResult result;
    while (result.count < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + result.count, buffer.size() - result.count);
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

// Why a file that the drive lists could not be opened.
ErrorCode open_failure(int error) {
    switch (error) {
    case ENXIO:
    case ENODEV:
    case EISDIR:
    case ELOOP: return ErrorCode::bad_file_name;
    case EIO: return ErrorCode::disk_media_error;
    default: return ErrorCode::file_not_found;
    }
}

// Opens the file a DOS name stands for, refusing devices and anything that is not a regular file
// before a byte is read. O_NONBLOCK keeps a FIFO put in the file's place from blocking the open.
int open_screen_file(Console& console, std::string_view file_name, const Where& where) {
    if (Drives::is_device_name(file_name)) console.raise(ErrorCode::bad_file_name, where);
    const std::optional<Drives::Resolved> resolved = console.drives().resolve(file_name, where);
    if (!resolved) console.raise(ErrorCode::file_not_found, where);
    if (!resolved->regular) console.raise(ErrorCode::bad_file_name, where);
    const int fd = ::open(resolved->host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) console.raise(open_failure(errno), where);
    return fd;
}

}  // namespace

std::optional<ScreenFileHeader> parse_screen_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < screen_header_size || bytes[0] != screen_file_marker) return std::nullopt;
    return ScreenFileHeader{read_le_word(bytes, 1), read_le_word(bytes, 3), read_le_word(bytes, 5)};
}

std::vector<std::uint8_t> make_screen_file(std::span<const std::uint8_t> image, std::uint16_t segment,
                                           std::uint16_t offset) {
    if (image.size() > 0xFFFF) throw std::length_error("a screen image holds at most 65535 bytes");
    std::vector<std::uint8_t> file;
    file.reserve(screen_header_size + image.size());
    file.push_back(screen_file_marker);
    append_le_word(file, segment);
    append_le_word(file, offset);
    append_le_word(file, static_cast<std::uint16_t>(image.size()));
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

void load_memory_image(Console& console, std::string_view file_name, int segment, int offset, const Where& where) {
    const std::uint32_t start = absolute_address(segment, offset);
    const std::uint32_t display_end = display_memory_base + display_memory_size;
    if (start < display_memory_base || start >= display_end) console.raise(ErrorCode::illegal_function_call, where);

    const OpenFile file(open_screen_file(console, file_name, where));
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) console.raise(ErrorCode::bad_file_name, where);

    std::array<std::uint8_t, screen_header_size> header_bytes{};
    const ReadResult header_read = read_fully(file.fd(), header_bytes);
    if (header_read.failed) console.raise(ErrorCode::disk_media_error, where);
    // An empty file has no marker either.
    if (header_read.count == 0 || header_bytes[0] != screen_file_marker) console.raise(ErrorCode::bad_file_mode, where);
    if (header_read.count < screen_header_size) console.raise(ErrorCode::input_past_end, where);
    const std::optional<ScreenFileHeader> parsed = parse_screen_header(header_bytes);
    if (!parsed) console.raise(ErrorCode::bad_file_mode, where);
    const ScreenFileHeader header = *parsed;

    // The safe form of the copy: at most one page of the current width, never past the end of
    // display memory nor of the destination segment.
    const std::size_t count = std::min(
        {static_cast<std::size_t>(header.length), static_cast<std::size_t>(console.display().page_size()),
         static_cast<std::size_t>(display_end - start), static_cast<std::size_t>(0x10000 - (offset & 0xFFFF))});
    std::array<std::uint8_t, 4096> buffer{};
    std::size_t copied = 0;
    while (copied < count) {
        const std::size_t want = std::min(buffer.size(), count - copied);
        const ReadResult chunk = read_fully(file.fd(), std::span(buffer).first(want));
        for (std::size_t i = 0; i < chunk.count; ++i) console.memory().write(start + copied + i, buffer[i]);
        copied += chunk.count;
        if (chunk.count > 0) console.display().touch();
        if (chunk.failed) console.raise(ErrorCode::disk_media_error, where);
        if (chunk.count < want) console.raise(ErrorCode::input_past_end, where);
    }
}

}  // namespace flipreel
