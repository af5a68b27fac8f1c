/*
 * Copies the image in a screen file into display memory at an address the caller chooses. The
 * destination is checked before the file is opened, then the header is gathered and checked, and
 * then the image is moved through a small buffer. The segment and offset stored in the header are
 * not used; its length is one of four limits on the copy.
 */
#include "screenset/memory_image.hpp"

#include <algorithm>
#include <array>

#include "console/console.hpp"

namespace flipreel {

void load_memory_image(Console& console, std::string_view file_name, int segment, int offset, const Where& where) {
    const std::uint32_t start = absolute_address(segment, offset);
    const std::uint32_t display_end = display_memory_base + display_memory_size;
    if (start < display_memory_base || start >= display_end) console.raise(ErrorCode::illegal_function_call, where);

    // The safe form of the copy: at most one page of the current width, never past the end of
    // display memory nor of the destination segment.
    const auto page_size = static_cast<std::size_t>(console.display().page_size());
    DosFile file = console.open_file(file_name, screen_header_size + page_size, where);

    std::array<std::uint8_t, screen_header_size> header_bytes{};
    std::size_t header_count = file.read(header_bytes, where);
    // An empty file has no marker either.
    if (header_count == 0 || header_bytes[0] != screen_file_marker) console.raise(ErrorCode::bad_file_mode, where);
    // A read may return fewer bytes than asked for, so the header is gathered until complete. The
    // marker was tested before this, so a short file with a wrong first byte reports a bad mode
    // and not an early end.
    while (header_count < screen_header_size) {
        const std::size_t more = file.read(std::span(header_bytes).subspan(header_count), where);
        if (more == 0) console.raise(ErrorCode::input_past_end, where);
        header_count += more;
    }
    const std::optional<ScreenFileHeader> parsed = parse_screen_header(header_bytes);
    if (!parsed) console.raise(ErrorCode::bad_file_mode, where);
    const ScreenFileHeader header = *parsed;

    // The smallest limit wins. An offset of 0xFF00, for instance, leaves at most 0x100 bytes
    // before the segment ends.
    const std::size_t count =
        std::min({static_cast<std::size_t>(header.length), page_size, static_cast<std::size_t>(display_end - start),
                  static_cast<std::size_t>(0x10000 - (offset & 0xFFFF))});
    std::array<std::uint8_t, 4096> buffer{};
    std::size_t copied = 0;
    while (copied < count) {
        const std::size_t got = file.read(std::span(buffer).first(std::min(buffer.size(), count - copied)), where);
        if (got == 0) console.raise(ErrorCode::input_past_end, where);
        for (std::size_t i = 0; i < got; ++i) {
            console.write_memory_byte(segment, static_cast<int>((offset & 0xFFFF) + copied + i), buffer[i]);
        }
        copied += got;
    }
}

}  // namespace flipreel
