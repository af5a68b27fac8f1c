#include "console/drives/fat_image_medium.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "console/drives/child_process.hpp"

namespace flipreel {

namespace {

using namespace std::chrono_literals;

// A listing of a root directory is a few kilobytes; what goes beyond this is not on the drive.
constexpr std::size_t listing_limit = std::size_t{256} * 1024;
// mtools reads a diskette image in milliseconds; a helper that takes this long has hung.
constexpr std::chrono::milliseconds helper_time_limit = 10s;

std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
}
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return le16(bytes, at) | (static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16U);
}

bool is_power_of_two(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

// The BIOS parameter block of a FAT12/FAT16 boot sector (FAT32 has no fixed root directory).
struct ParameterBlock {
    unsigned bytes_per_sector = 0;
    unsigned reserved_sectors = 0;
    unsigned fat_count = 0;
    unsigned root_entries = 0;
    unsigned sectors_per_fat = 0;

    [[nodiscard]] std::uint64_t root_directory_end() const {
        return static_cast<std::uint64_t>(reserved_sectors + fat_count * sectors_per_fat) * bytes_per_sector +
               static_cast<std::uint64_t>(root_entries) * 32;
    }
};

std::optional<ParameterBlock> parameter_block(std::span<const std::uint8_t> start) {
    if (start.size() < 512) return std::nullopt;
    if (start[0] != 0xEB && start[0] != 0xE9) return std::nullopt;
    ParameterBlock block;
    block.bytes_per_sector = le16(start, 11);
    const unsigned sectors_per_cluster = start[13];
    block.reserved_sectors = le16(start, 14);
    block.fat_count = start[16];
    block.root_entries = le16(start, 17);
    const std::uint32_t total_sectors = le16(start, 19) != 0 ? le16(start, 19) : le32(start, 32);
    const unsigned media = start[21];
    block.sectors_per_fat = le16(start, 22);
    const bool sensible = block.bytes_per_sector >= 512 && block.bytes_per_sector <= 4096 &&
                          is_power_of_two(block.bytes_per_sector) && is_power_of_two(sectors_per_cluster) &&
                          block.reserved_sectors >= 1 && (block.fat_count == 1 || block.fat_count == 2) &&
                          block.root_entries >= 1 && total_sectors > 0 && (media == 0xF0 || media >= 0xF8) &&
                          block.sectors_per_fat >= 1;
    if (!sensible) return std::nullopt;
    return block;
}

// DOS 1 diskettes carry no parameter block; their size and the media byte at the start of the
// first FAT (sector 1) tell what they are.
bool is_dos1_diskette(std::span<const std::uint8_t> start, std::uint64_t file_size) {
    struct Format {
        std::uint64_t size;
        std::uint8_t media;
    };
    constexpr std::uint64_t kilobyte = 1024;
    constexpr std::array<Format, 4> formats{
        {{160 * kilobyte, 0xFE}, {180 * kilobyte, 0xFC}, {320 * kilobyte, 0xFF}, {360 * kilobyte, 0xFD}}};
    if (start.size() < 515) return false;
    for (const Format& format : formats) {
        if (file_size == format.size && start[512] == format.media && start[513] == 0xFF && start[514] == 0xFF)
            return true;
    }
    return false;
}

class ImageDescriptor {
public:
    explicit ImageDescriptor(const std::filesystem::path& image)
        : fd_(::open(image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
        struct stat info {};
        if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        size_ = fd_ >= 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    }
    ~ImageDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    ImageDescriptor(const ImageDescriptor&) = delete;
    ImageDescriptor& operator=(const ImageDescriptor&) = delete;
    ImageDescriptor(ImageDescriptor&&) = delete;
    ImageDescriptor& operator=(ImageDescriptor&&) = delete;

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }
    // An image that has gone (or cannot be opened any more) is a drive that is not ready.
    [[nodiscard]] bool gone() const { return fd_ < 0; }

    // The first sectors, for the parameter block.
    [[nodiscard]] std::vector<std::uint8_t> start() const {
        std::vector<std::uint8_t> bytes(1024);
        const ssize_t got = ::pread(fd_, bytes.data(), bytes.size(), 0);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

// The image as mtools sees it: descriptor 3 of the helper.
constexpr const char* image_argument = "/dev/fd/3";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

// One line of mdir's listing: the name field (8), a blank, the extension field (3), then the size
// or "<DIR>", the date and the time, and a long name where there is one.
std::optional<MediumEntry> listing_line(std::string_view line) {
    if (line.size() < 14 || line[0] == ' ' || line[8] != ' ') return std::nullopt;
    const std::string_view stem = trimmed(line.substr(0, 8));
    const std::string_view extension = trimmed(line.substr(9, 3));
    std::string member(stem);
    if (!extension.empty()) member += "." + std::string(extension);
    const std::optional<DosName> name = dos_name_for(member);
    if (!name || is_device_name(*name)) return std::nullopt;
    const std::string_view rest = trimmed(line.substr(12));
    if (rest.rfind("<DIR>", 0) == 0) return MediumEntry{*name, member, false, 0};
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), size);
    if (error != std::errc{} || end == rest.data()) return std::nullopt;
    return MediumEntry{*name, member, true, size};
}

std::vector<MediumEntry> parse_listing(std::string_view listing) {
    std::vector<MediumEntry> entries;
    bool in_directory = false;
    while (!listing.empty()) {
        const std::size_t end = listing.find('\n');
        const std::string_view line = listing.substr(0, end);
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        if (line.rfind("Directory for ", 0) == 0) {
            in_directory = true;
        } else if (in_directory) {
            if (const std::optional<MediumEntry> entry = listing_line(line)) entries.push_back(*entry);
        }
    }
    return entries;
}

}  // namespace

bool looks_like_fat_image(std::span<const std::uint8_t> start, std::uint64_t file_size) {
    return parameter_block(start).has_value() || is_dos1_diskette(start, file_size);
}

MediumView FatImageMedium::read_view() {
    MediumView view;
    const ImageDescriptor image(image_);
    if (image.gone()) {
        view.status = MediumStatus::not_ready;
        return view;
    }
    const std::vector<std::uint8_t> start = image.start();
    const std::optional<ParameterBlock> block = parameter_block(start);
    // A boot sector gone bad, or a root directory beyond the end of the image.
    if (!looks_like_fat_image(start, image.size()) || (block && block->root_directory_end() > image.size())) {
        view.status = MediumStatus::media_error;
        return view;
    }
    const ChildOutput listing =
        run_for_output({"mdir", "-f", "-i", image_argument, "::/"}, listing_limit, helper_time_limit, image.fd());
    // A helper that fails, or that stops before it has said all it has (hung), found the image bad.
    const bool hung = !listing.complete && listing.output.size() < listing_limit;
    if (!listing.started) {
        view.status = MediumStatus::not_ready;
    } else if (hung || (listing.complete && listing.exit_status != 0)) {
        view.status = MediumStatus::media_error;
    } else {
        view.entries = parse_listing(
            std::string_view(reinterpret_cast<const char*>(listing.output.data()), listing.output.size()));
    }
    return view;
}

OpenedMember FatImageMedium::open(const MediumEntry& entry, std::size_t read_limit) {
    const ImageDescriptor image(image_);
    if (image.gone()) return {OpenStatus::not_ready, nullptr};
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, read_limit));
    ChildOutput copy;
    if (wanted > 0) {
        copy = run_for_output({"mcopy", "-n", "-i", image_argument, "::/" + entry.member, "-"}, wanted,
                              helper_time_limit, image.fd());
        if (!copy.started) return {OpenStatus::not_ready, nullptr};
    }
    // The file's clusters lie beyond the end of a truncated image, or mtools found the image bad.
    const bool failed = copy.output.size() < wanted || (copy.complete && copy.exit_status != 0);
    return {OpenStatus::ok, std::make_unique<UnpackedMember>(std::move(copy.output), failed)};
}

}  // namespace flipreel
