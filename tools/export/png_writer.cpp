/*
 * Encodes an indexed picture as a PNG in memory. encode_png packs the pixels two to a byte,
 * describes the image to libpng and has it write the rows; libpng hands its output to
 * append_to_buffer, which adds it to the vector that encode_png returns. An error inside libpng
 * leaves as an ExportError, and PngWriteState frees libpng's structures on that way out too.
 * libpng needs the order kept here: output function, header and palette first, then
 * png_write_info, the image and png_write_end.
 */
#include "export/png_writer.hpp"

#include <png.h>

#include <string>

#include "export/export_error.hpp"

namespace flipreel::exporting {

namespace {

void append_to_buffer(png_structp png, png_bytep data, png_size_t length) {
    // The pointer given to png_set_write_fn comes back here: it is the address of encode_png's
    // vector, which must outlive the writing.
    auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
    const auto* first = reinterpret_cast<const std::byte*>(data);
    out->insert(out->end(), first, first + length);
}

void nothing_to_flush(png_structp /*png*/) {}

// libpng reports errors by a callback that must not return: leave by exception (libpng is built to
// allow that from C++, as long as nothing of its state is used afterwards).
[[noreturn]] void raise_png_error(png_structp /*png*/, png_const_charp message) {
    throw ExportError(std::string("cannot encode the PNG: ") + message);
}

void ignore_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// Two pixels a byte, the left one in the high nibble.
std::vector<png_byte> packed_rows(const render::IndexedFrame& picture) {
    // Rounded up, so that an odd last pixel gets a byte of its own: width 5 gives 3 bytes, with
    // the low nibble of the third left 0. encode_png computes the same stride for its row
    // pointers, and the two must agree.
    const auto stride = static_cast<std::size_t>((picture.width + 1) / 2);
    std::vector<png_byte> rows(stride * static_cast<std::size_t>(picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const auto at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 2);
            // Cut to 4 bits, so that an index cannot spill into its neighbour: pixels 3 and 10
            // share the byte 0x3A.
            const auto pixel = static_cast<png_byte>(picture.at(x, y) & 0x0F);
            rows[at] = static_cast<png_byte>(rows[at] | (x % 2 == 0 ? pixel << 4 : pixel));
        }
    }
    return rows;
}

class PngWriteState {
public:
    PngWriteState() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, raise_png_error, ignore_png_warning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
        // A constructor that throws gets no destructor call, so what was already created is freed
        // here.
        if (png_ == nullptr || info_ == nullptr) {
            png_destroy_write_struct(&png_, &info_);
            throw ExportError("cannot encode the PNG: out of memory");
        }
    }
    ~PngWriteState() { png_destroy_write_struct(&png_, &info_); }
    PngWriteState(const PngWriteState&) = delete;
    PngWriteState& operator=(const PngWriteState&) = delete;
    PngWriteState(PngWriteState&&) = delete;
    PngWriteState& operator=(PngWriteState&&) = delete;
    [[nodiscard]] png_structp png() const { return png_; }
    [[nodiscard]] png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

std::vector<std::byte> encode_png(const render::IndexedFrame& picture, const std::array<render::Rgb, 16>& palette) {
    if (picture.width <= 0 || picture.height <= 0) throw ExportError("cannot encode the PNG: the picture is empty");
    std::vector<std::byte> bytes;
    std::vector<png_byte> rows = packed_rows(picture);
    std::vector<png_bytep> row_pointers(static_cast<std::size_t>(picture.height));
    const auto stride = static_cast<std::size_t>((picture.width + 1) / 2);
    // The pointers lead into rows, which must not change its size until png_write_image has
    // returned.
    for (std::size_t y = 0; y < row_pointers.size(); ++y) row_pointers[y] = rows.data() + y * stride;

    png_color colours[16];
    for (std::size_t i = 0; i < 16; ++i) colours[i] = png_color{palette[i].r, palette[i].g, palette[i].b};

    PngWriteState state;
    png_set_write_fn(state.png(), &bytes, append_to_buffer, nothing_to_flush);
    png_set_IHDR(state.png(), state.info(), static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(state.png(), state.info(), colours, 16);
    // zlib's own default: level 9 took more than half of a render for 3 % smaller files.
    png_set_compression_level(state.png(), 6);
    png_write_info(state.png(), state.info());
    png_write_image(state.png(), row_pointers.data());
    png_write_end(state.png(), nullptr);
    return bytes;
}

}  // namespace flipreel::exporting
