/*
 * Turns RGB frames into PNG files and back through libpng. The public functions own the file
 * handle, the pixel buffer and the paths, while encode and decode run the libpng calls and report
 * failure as a plain bool. Writing checks the frame, encodes it into a temporary file, then
 * renames that; reading hands back a frame only after decode has accepted the header and read the
 * rows.
 */
#include "render/png_file.hpp"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace flipreel::render {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; these functions keep every C++ object with a destructor out of
// the frames it jumps over.
bool encode(std::FILE* file, const RgbFrame& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 on the first pass; a later libpng error lands here again with a nonzero
    // value, so this one branch frees both structures for any failure below.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, three bytes a pixel: at width 640 a row is 1920 bytes and
    // row 2 starts at byte 3840.
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y) {
        // libpng takes a non-const row but only reads it.
        auto* row = const_cast<png_bytep>(image.rgb.data() + static_cast<std::size_t>(y) * row_bytes);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool decode(std::FILE* file, png_uint_32& width, png_uint_32& height, std::vector<std::uint8_t>& rgb) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    // Tested before the buffer is sized, so a refused header allocates no pixels. The 16384 limit
    // also keeps both sides within int for read_png's casts.
    const bool ok = png_get_bit_depth(png, info) == 8 && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGBA) &&
                    width > 0 && height > 0 && width <= 16384 && height <= 16384;
    if (!ok) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Must precede png_read_update_info to take effect. Without it RGBA rows would arrive with
    // four bytes a pixel and overrun the three allotted below.
    if (type == PNG_COLOR_TYPE_RGBA) png_set_strip_alpha(png);
    png_read_update_info(png, info);
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, rgb.data() + static_cast<std::size_t>(y) * width * 3, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::optional<std::string> write_png(const std::filesystem::path& path, const RgbFrame& image) {
    // encode trusts the dimensions when it steps through the rows, so a buffer of another size
    // must stop here.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3) {
        return "no picture to write";
    }
    // A file of our own (O_EXCL: never one that is there already, nor a link's target) beside the
    // name, renamed onto it once written whole.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // For shot.png the template is .shot.png.XXXXXX; mkostemp fills in the X's in place, so this
    // string then names the real file for rename and unlink.
    std::string partial = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0) return "cannot write " + path.string() + ": " + std::generic_category().message(errno);
    // mkostemp creates the file with mode 0600. The mask can only be read by setting it, hence the
    // second call; a mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    bool written = false;
    // Once fdopen succeeds the stream owns the descriptor, so only the failure branch closes it
    // directly.
    if (const File file(::fdopen(fd, "wb")); file) {
        written = encode(file.get(), image) && std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    } else {
        ::close(fd);
    }
    if (!written || ::rename(partial.c_str(), path.c_str()) != 0) {
        // Saved first because unlink may overwrite errno. It is reported only when the rename
        // failed.
        const int error_number = errno;
        ::unlink(partial.c_str());
        return "cannot write " + path.string() + (written ? ": " + std::generic_category().message(error_number) : "");
    }
    return std::nullopt;
}

std::optional<RgbFrame> read_png(const std::filesystem::path& path) {
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<std::uint8_t> rgb;
    if (!decode(file.get(), width, height, rgb)) return std::nullopt;
    return RgbFrame{static_cast<int>(width), static_cast<int>(height), std::move(rgb)};
}

}  // namespace flipreel::render
