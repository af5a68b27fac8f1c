/*
 * Keeps ten rows of ten character codes, starting from a built-in table that a stored file can
 * replace as a whole. Loading goes through a local buffer and touches the rows only after a full
 * read; saving flattens them in the same order and puts the result in place by a rename. Which row
 * is current is not stored, and loading leaves it alone.
 */
#include "editor/favourites.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace flipreel::editor {
namespace {

// clang-format off
constexpr std::array<Favourites::Row, Favourites::rows> default_rows{{
    {218, 191, 192, 217, 196, 179, 195, 180, 193, 194},  // single lines
    {201, 187, 200, 188, 205, 186, 204, 185, 202, 203},  // double lines
    {213, 184, 212, 190, 205, 179, 198, 181, 207, 209},  // double across, single down
    {214, 183, 211, 189, 196, 186, 199, 182, 208, 210},  // single across, double down
    {197, 206, 216, 215, 196, 205, 179, 186, 254, 250},  // crossings
    {219, 220, 223, 221, 222, 176, 177, 178, 254, 32},   // blocks and shades
    {176, 177, 178, 219, 178, 177, 176, 32, 250, 249},   // a shade ramp
    {1, 2, 3, 4, 5, 6, 7, 9, 14, 15},                    // symbols
    {16, 17, 30, 31, 24, 25, 26, 27, 18, 29},            // arrows
    {240, 241, 242, 243, 246, 247, 248, 251, 252, 253},  // signs
}};
// clang-format on

}  // namespace

Favourites::Favourites() : rows_(default_rows) {}

void Favourites::load(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    std::array<std::uint8_t, static_cast<std::size_t>(rows) * per_row> bytes{};
    const ssize_t got = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    // A short read or -1 ends here with the rows untouched; bytes past the hundredth are not
    // looked at.
    if (got != static_cast<ssize_t>(bytes.size())) return;
    for (std::size_t r = 0; r < rows_.size(); ++r)
        for (std::size_t c = 0; c < per_row; ++c) rows_[r][c] = bytes[(r * per_row) + c];
}

bool Favourites::save(const std::filesystem::path& file) const {
    std::error_code ec;
    // An error is not looked at here: without the folder the open below fails, and that is
    // reported.
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::string temporary = file.string() + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    std::array<std::uint8_t, static_cast<std::size_t>(rows) * per_row> bytes{};
    for (std::size_t r = 0; r < rows_.size(); ++r)
        for (std::size_t c = 0; c < per_row; ++c) bytes[(r * per_row) + c] = rows_[r][c];
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close can report a write error that write did not, so both must succeed before the rename
    // replaces the old file.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace flipreel::editor
