#include "console/drives/fat_image_medium.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flipreel {

namespace {

std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
}
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return le16(bytes, at) | (static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16U);
}

bool is_power_of_two(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

// Where things are on a FAT12/FAT16 diskette (FAT32 has no fixed root directory): from the BIOS
// parameter block of its boot sector, or from the size of a DOS 1 diskette, which has none.
struct Geometry {
    unsigned bytes_per_sector = 512;
    unsigned sectors_per_cluster = 1;
    unsigned reserved_sectors = 1;
    unsigned fat_count = 2;
    unsigned root_entries = 0;
    unsigned sectors_per_fat = 0;
    std::uint32_t total_sectors = 0;

    [[nodiscard]] std::uint64_t fat_offset() const {
        return static_cast<std::uint64_t>(reserved_sectors) * bytes_per_sector;
    }
    [[nodiscard]] std::uint64_t fat_size() const {
        return static_cast<std::uint64_t>(sectors_per_fat) * bytes_per_sector;
    }
    [[nodiscard]] std::uint64_t root_offset() const { return fat_offset() + fat_count * fat_size(); }
    [[nodiscard]] std::uint64_t root_size() const { return static_cast<std::uint64_t>(root_entries) * 32; }
    [[nodiscard]] std::uint64_t root_directory_end() const { return root_offset() + root_size(); }
    [[nodiscard]] std::uint64_t data_offset() const {
        const std::uint64_t root_sectors = (root_size() + bytes_per_sector - 1) / bytes_per_sector;
        return root_offset() + root_sectors * bytes_per_sector;
    }
    [[nodiscard]] std::uint64_t cluster_size() const {
        return static_cast<std::uint64_t>(sectors_per_cluster) * bytes_per_sector;
    }
    [[nodiscard]] std::uint64_t cluster_count() const {
        const std::uint64_t data_sectors_start = data_offset() / bytes_per_sector;
        if (total_sectors <= data_sectors_start) return 0;
        return (total_sectors - data_sectors_start) / sectors_per_cluster;
    }
    // FAT12 below 4085 clusters, FAT16 from there, as DOS tells them apart.
    [[nodiscard]] bool fat16() const { return cluster_count() >= 4085; }
};

std::optional<Geometry> parameter_block(std::span<const std::uint8_t> start) {
    if (start.size() < 512) return std::nullopt;
    if (start[0] != 0xEB && start[0] != 0xE9) return std::nullopt;
    Geometry block;
    block.bytes_per_sector = le16(start, 11);
    block.sectors_per_cluster = start[13];
    block.reserved_sectors = le16(start, 14);
    block.fat_count = start[16];
    block.root_entries = le16(start, 17);
    block.total_sectors = le16(start, 19) != 0 ? le16(start, 19) : le32(start, 32);
    const unsigned media = start[21];
    block.sectors_per_fat = le16(start, 22);
    const bool sensible = block.bytes_per_sector >= 512 && block.bytes_per_sector <= 4096 &&
                          is_power_of_two(block.bytes_per_sector) && is_power_of_two(block.sectors_per_cluster) &&
                          block.reserved_sectors >= 1 && (block.fat_count == 1 || block.fat_count == 2) &&
                          block.root_entries >= 1 && block.total_sectors > 0 && (media == 0xF0 || media >= 0xF8) &&
                          block.sectors_per_fat >= 1;
    if (!sensible) return std::nullopt;
    return block;
}

// DOS 1 diskettes carry no parameter block; their size and the media byte at the start of the
// first FAT (sector 1) tell what they are, and so where everything is.
std::optional<Geometry> dos1_diskette(std::span<const std::uint8_t> start, std::uint64_t file_size) {
    struct Format {
        std::uint64_t size;
        std::uint8_t media;
        unsigned sectors_per_cluster;
        unsigned root_entries;
        unsigned sectors_per_fat;
    };
    constexpr std::uint64_t kilobyte = 1024;
    constexpr std::array<Format, 4> formats{{{160 * kilobyte, 0xFE, 1, 64, 1},
                                             {180 * kilobyte, 0xFC, 1, 64, 2},
                                             {320 * kilobyte, 0xFF, 2, 112, 1},
                                             {360 * kilobyte, 0xFD, 2, 112, 2}}};
    if (start.size() < 515) return std::nullopt;
    for (const Format& format : formats) {
        if (file_size == format.size && start[512] == format.media && start[513] == 0xFF && start[514] == 0xFF) {
            Geometry geometry;
            geometry.sectors_per_cluster = format.sectors_per_cluster;
            geometry.root_entries = format.root_entries;
            geometry.sectors_per_fat = format.sectors_per_fat;
            geometry.total_sectors = static_cast<std::uint32_t>(format.size / 512);
            return geometry;
        }
    }
    return std::nullopt;
}

std::optional<Geometry> geometry_of(std::span<const std::uint8_t> start, std::uint64_t file_size) {
    if (const std::optional<Geometry> block = parameter_block(start)) return block;
    return dos1_diskette(start, file_size);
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

    [[nodiscard]] std::uint64_t size() const { return size_; }
    // An image that has gone (or cannot be opened any more) is a drive that is not ready.
    [[nodiscard]] bool gone() const { return fd_ < 0; }

    // Up to count bytes from offset: fewer where the image ends or a read fails.
    [[nodiscard]] std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count) const {
        std::vector<std::uint8_t> bytes(count);
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

    // The geometry of a boot sector that makes sense and fits the image; nothing for one gone bad.
    [[nodiscard]] std::optional<Geometry> geometry() const {
        const std::vector<std::uint8_t> start = read(0, 1024);
        std::optional<Geometry> geometry = geometry_of(start, size_);
        if (geometry && geometry->root_directory_end() > size_) return std::nullopt;
        return geometry;
    }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

// Directory entry attributes.
constexpr std::uint8_t hidden_attribute = 0x02;
constexpr std::uint8_t system_attribute = 0x04;
constexpr std::uint8_t volume_attribute = 0x08;
constexpr std::uint8_t folder_attribute = 0x10;
constexpr std::uint8_t long_name_attributes = 0x0F;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// One 32-byte entry of the root directory, as DOS shows it: the entries of long names, the volume
// label, hidden and system files are none of its files. The entry's own first cluster and size are
// kept, so a file is always read from its own entry.
std::optional<MediumEntry> directory_entry(std::span<const std::uint8_t> entry) {
    const std::uint8_t attributes = entry[11];
    if (entry[0] == 0xE5 || (attributes & long_name_attributes) == long_name_attributes) return std::nullopt;
    if ((attributes & (volume_attribute | hidden_attribute | system_attribute)) != 0) return std::nullopt;
    std::string stem(reinterpret_cast<const char*>(entry.data()), 8);
    if (stem[0] == '\x05') stem[0] = '\xE5';  // a name that starts with 0xE5 is kept as 0x05
    const std::string extension(reinterpret_cast<const char*>(entry.data() + 8), 3);
    std::string member(trimmed(stem));
    if (!trimmed(extension).empty()) member += "." + std::string(trimmed(extension));
    // The entry's bytes are the diskette's own characters, code page 437, shown as they are.
    const std::optional<DosName> name = dos_name_in_code_page(member);
    if (!name || is_device_name(*name)) return std::nullopt;
    const bool folder = (attributes & folder_attribute) != 0;
    return MediumEntry{*name, member, !folder, folder ? 0 : le32(entry, 28), le16(entry, 26), {}};
}

// The next cluster of a chain from the first FAT; 0 for a free or bad cluster, and anything at or
// beyond end_of_chain for the last.
constexpr std::uint32_t end_of_chain = 0xFFF8;
std::uint32_t next_cluster(std::span<const std::uint8_t> fat, std::uint32_t cluster, bool fat16) {
    if (fat16) {
        const std::size_t at = std::size_t{cluster} * 2;
        if (at + 1 >= fat.size()) return 0;
        const std::uint32_t next = le16(fat, at);
        return next == 0xFFF7 ? 0 : next;
    }
    const std::size_t at = std::size_t{cluster} + cluster / 2;
    if (at + 1 >= fat.size()) return 0;
    const unsigned pair = le16(fat, at);
    const std::uint32_t next = (cluster & 1U) != 0 ? pair >> 4U : pair & 0xFFFU;
    if (next == 0xFF7) return 0;
    return next >= 0xFF8 ? end_of_chain : next;
}

}  // namespace

bool looks_like_fat_image(std::span<const std::uint8_t> start, std::uint64_t file_size) {
    return geometry_of(start, file_size).has_value();
}

MediumView FatImageMedium::read_view() {
    MediumView view;
    const ImageDescriptor image(image_);
    if (image.gone()) {
        view.status = MediumStatus::not_ready;
        return view;
    }
    // A boot sector gone bad, or a root directory beyond the end of the image.
    const std::optional<Geometry> geometry = image.geometry();
    const std::vector<std::uint8_t> root =
        geometry ? image.read(geometry->root_offset(), static_cast<std::size_t>(geometry->root_size()))
                 : std::vector<std::uint8_t>{};
    if (!geometry || root.size() < geometry->root_size()) {
        view.status = MediumStatus::media_error;
        return view;
    }
    for (std::size_t at = 0; at + 32 <= root.size() && root[at] != 0; at += 32) {
        if (std::optional<MediumEntry> entry = directory_entry(std::span(root).subspan(at, 32)))
            view.entries.push_back(std::move(*entry));
    }
    return view;
}

OpenedMember FatImageMedium::open(const MediumEntry& entry, std::size_t read_limit) {
    const ImageDescriptor image(image_);
    if (image.gone()) return {OpenStatus::not_ready, nullptr};
    const std::optional<Geometry> geometry = image.geometry();
    if (!geometry) return {OpenStatus::media_error, nullptr};
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, read_limit));
    const std::vector<std::uint8_t> fat =
        wanted > 0 ? image.read(geometry->fat_offset(), static_cast<std::size_t>(geometry->fat_size()))
                   : std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(wanted);
    // The chain from the entry's first cluster, as long as the size asks; a cluster out of the data
    // area, a free or bad one, a chain that ends early or goes round, or clusters past the end of a
    // truncated image leave the bytes read so far and a failure after them.
    bool failed = false;
    auto cluster = static_cast<std::uint32_t>(entry.position);
    for (std::uint64_t steps = 0; bytes.size() < wanted && !failed; ++steps) {
        if (cluster < 2 || cluster >= geometry->cluster_count() + 2 || steps > geometry->cluster_count()) {
            failed = true;
            break;
        }
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(geometry->cluster_size(), wanted - bytes.size()));
        const std::vector<std::uint8_t> part =
            image.read(geometry->data_offset() + (cluster - 2) * geometry->cluster_size(), count);
        bytes.insert(bytes.end(), part.begin(), part.end());
        failed = part.size() < count;
        cluster = next_cluster(fat, cluster, geometry->fat16());
        if (cluster >= end_of_chain && bytes.size() < wanted) failed = true;
    }
    return {OpenStatus::ok, std::make_unique<UnpackedMember>(std::move(bytes), failed)};
}

}  // namespace flipreel
