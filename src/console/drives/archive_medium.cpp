#include "console/drives/archive_medium.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <map>
#include <string_view>

namespace flipreel {

namespace {

constexpr std::size_t block_size = 16384;

}  // namespace

// An archive open for reading from a descriptor of the file, with the formats a drive may be. One
// reader is one walk through the archive, under the walk's budget.
class ArchiveReader {
public:
    explicit ArchiveReader(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)),
          archive_(archive_read_new()),
          deadline_(std::chrono::steady_clock::now() + ArchiveMedium::walk_time_limit) {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            gone_ = true;
            return;
        }
        seekable_zip_ = static_cast<std::uint64_t>(info.st_size) <= ArchiveMedium::central_directory_limit;
        archive_read_support_filter_all(archive_);
        // A ZIP of a diskette's size is read by its central directory, so that a member that
        // gives its size only after its data (a bomb among them) is skipped without unpacking it.
        // A larger one is walked member by member instead, so that the first entries of an
        // archive of millions are found without reading all of its central directory.
        if (seekable_zip_) {
            archive_read_support_format_zip_seekable(archive_);
        } else {
            archive_read_support_format_zip_streamable(archive_);
        }
        archive_read_support_format_lha(archive_);
        archive_read_support_format_7zip(archive_);
        archive_read_support_format_cab(archive_);
        archive_read_support_format_iso9660(archive_);
        archive_read_support_format_rar(archive_);
        archive_read_support_format_rar5(archive_);
        archive_read_support_format_tar(archive_);
        archive_read_support_format_cpio(archive_);
        opened_ = archive_read_open_fd(archive_, fd_, block_size) == ARCHIVE_OK;
    }
    ~ArchiveReader() {
        archive_read_free(archive_);
        if (fd_ >= 0) ::close(fd_);
    }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    ArchiveReader(ArchiveReader&&) = delete;
    ArchiveReader& operator=(ArchiveReader&&) = delete;

    [[nodiscard]] bool gone() const { return gone_; }
    [[nodiscard]] bool opened() const { return opened_; }

    // The next entry; a walk past its budget fails, as a damaged archive does.
    enum class Next { entry, end, failed };
    Next next(archive_entry*& entry) {
        if (over_budget() || (have_entry_ && !unpack_rest())) return Next::failed;
        const int result = archive_read_next_header(archive_, &entry);
        if (result == ARCHIVE_OK || result == ARCHIVE_WARN) {
            have_entry_ = true;
            ++position_;
            return Next::entry;
        }
        have_entry_ = false;
        return result == ARCHIVE_EOF ? Next::end : Next::failed;
    }
    // Bytes of the current member; -1 on a failure (a corrupt or encrypted member, or a walk past
    // its budget).
    la_ssize_t read(std::span<std::uint8_t> buffer) {
        if (over_budget()) return -1;
        const la_ssize_t got = archive_read_data(archive_, buffer.data(), buffer.size());
        if (got > 0) unpacked_ += static_cast<std::uint64_t>(got);
        return got < 0 ? -1 : got;
    }
    // How many entries the walk has passed: the current one's position is this less one.
    [[nodiscard]] std::size_t entries_passed() const { return position_; }
    [[nodiscard]] bool over_budget() const {
        return unpacked_ > ArchiveMedium::walk_byte_limit || std::chrono::steady_clock::now() > deadline_;
    }

private:
    // Where going on to the next entry means unpacking the rest of this one (a compressed stream, a
    // solid archive, a ZIP walked member by member), that is done here, in steps under the budget,
    // so that a member of gigabytes (a bomb) costs a walk the budget, not the whole member. Elsewhere
    // the next entry is found by its offset, whatever the member's size.
    bool unpack_rest() {
        if (!skipping_unpacks()) return true;
        std::array<std::uint8_t, block_size> buffer{};
        for (;;) {
            const la_ssize_t got = read(buffer);
            if (got == 0) return true;
            if (got < 0) return false;
        }
    }
    [[nodiscard]] bool skipping_unpacks() const {
        if (archive_filter_count(archive_) > 1) return true;  // gzip, bzip2, xz, ... around the archive
        switch (archive_format(archive_)) {
        case ARCHIVE_FORMAT_7ZIP:
        case ARCHIVE_FORMAT_CAB:
        case ARCHIVE_FORMAT_RAR:
        case ARCHIVE_FORMAT_RAR_V5: return true;
        case ARCHIVE_FORMAT_ZIP: return !seekable_zip_;
        default: return false;
        }
    }

    int fd_;
    archive* archive_;
    std::chrono::steady_clock::time_point deadline_;
    bool gone_ = false;
    bool opened_ = false;
    bool seekable_zip_ = false;
    bool have_entry_ = false;
    std::size_t position_ = 0;
    std::uint64_t unpacked_ = 0;
};

namespace {

// A member's name as the archive gives it, "./" prefixes dropped.
std::string_view member_name(const char* pathname) {
    if (pathname == nullptr) return {};
    std::string_view name(pathname);
    while (name.rfind("./", 0) == 0) name.remove_prefix(2);
    return name;
}

// The name of a top-level member, or nothing for a member in a folder.
std::optional<std::string_view> top_level_name(const char* pathname, bool is_folder) {
    std::string_view name = member_name(pathname);
    if (is_folder && !name.empty() && name.back() == '/') name.remove_suffix(1);
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    return name;
}

// The names of one file that the archive keeps as a set of hard links, and which member holds its
// data: a tar stores it with the first name and gives the later ones as links to it; a cpio (newc)
// stores it with the last name, and libarchive gives the last ones as links to the first, which is
// empty. So the data is where the set's first member with a size is, or with the first name.
class HardLinks {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // The set a regular member belongs to (a new one unless it is a link to a member already seen),
    // or none for a link to a member that is not in the archive before it, which is never opened.
    std::size_t add(archive_entry* entry, std::size_t position) {
        const std::string_view name = member_name(archive_entry_pathname(entry));
        const std::uint64_t size =
            archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
        std::size_t set = none;
        if (const char* target = archive_entry_hardlink(entry); target != nullptr) {
            const auto found = set_of_.find(std::string(member_name(target)));
            if (found == set_of_.end()) return none;
            set = found->second;
            if (sets_[set].size == 0 && size > 0) sets_[set] = {std::string(name), position, size};
        } else {
            set = sets_.size();
            sets_.push_back({std::string(name), position, size});
        }
        set_of_.insert_or_assign(std::string(name), set);
        return set;
    }
    // Where entry's data lies, once the walk has seen every name of its set.
    void place(MediumEntry& entry, std::size_t set) const {
        const Data& data = sets_[set];
        entry.position = data.position;
        entry.size = data.size;
        if (data.member != entry.member) entry.data_member = data.member;
    }

private:
    struct Data {
        std::string member;
        std::size_t position;
        std::uint64_t size;
    };
    std::vector<Data> sets_;
    std::map<std::string, std::size_t, std::less<>> set_of_;
};

}  // namespace

ArchiveMedium::ArchiveMedium(std::filesystem::path archive) : archive_(std::move(archive)) {}
ArchiveMedium::~ArchiveMedium() = default;

std::unique_ptr<ArchiveReader> ArchiveMedium::begin_walk() {
    ++walks_;
    return std::make_unique<ArchiveReader>(archive_);
}

bool looks_like_archive(const std::filesystem::path& path) {
    ArchiveReader reader(path);
    if (reader.gone() || !reader.opened()) return false;
    // At least one entry: a block of zeros, say, is an empty tar archive to libarchive, but it is
    // no drive.
    archive_entry* entry = nullptr;
    return reader.next(entry) == ArchiveReader::Next::entry;
}

MediumView ArchiveMedium::read_view() {
    MediumView view;
    const std::unique_ptr<ArchiveReader> walk = begin_walk();
    ArchiveReader& reader = *walk;
    if (reader.gone()) {
        view.status = MediumStatus::not_ready;
        return view;
    }
    if (!reader.opened()) {
        view.status = MediumStatus::media_error;
        return view;
    }
    archive_entry* entry = nullptr;
    HardLinks links;
    std::vector<std::size_t> set_of_entry;
    for (std::size_t position = 0; position < max_entries; ++position) {
        const ArchiveReader::Next next = reader.next(entry);
        if (next == ArchiveReader::Next::end) break;
        // Damage part way (a cut or spoilt tar or LZH) leaves the members before it on the drive: the
        // view is what was read. An archive whose first entry is already damaged has none, and a
        // walk past its budget is a media error, whatever it found before.
        if (next == ArchiveReader::Next::failed) {
            if (view.entries.empty() || reader.over_budget()) view.status = MediumStatus::media_error;
            break;
        }
        const mode_t type = archive_entry_filetype(entry);
        // Every regular member counts for the sets of hard links, those in folders too: a name on
        // the top level can be a link to one of them. A tar's link may give no type of its own.
        const bool linked = archive_entry_hardlink(entry) != nullptr;
        const std::size_t set = type == AE_IFREG || linked ? links.add(entry, position) : HardLinks::none;
        const std::optional<std::string_view> name = top_level_name(archive_entry_pathname(entry), type == AE_IFDIR);
        if (!name) continue;
        const std::optional<DosName> dos_name = dos_name_for(*name);
        if (!dos_name || is_device_name(*dos_name)) continue;
        // Symbolic links are not followed: they are found, never opened. A hard link is another
        // name of a member of the archive, read where that member's data is.
        view.entries.push_back({*dos_name, std::string(*name), set != HardLinks::none, 0, position, {}});
        set_of_entry.push_back(set);
    }
    for (std::size_t i = 0; i < view.entries.size(); ++i) {
        if (set_of_entry[i] != HardLinks::none) links.place(view.entries[i], set_of_entry[i]);
    }
    return view;
}

OpenedMember ArchiveMedium::open(const MediumEntry& wanted, std::size_t read_limit) {
    // The members of a set are opened in the order of the archive: the walk goes on from the member
    // opened last, and starts afresh only for one before it.
    if (!walk_ || walk_->entries_passed() > wanted.position) walk_ = begin_walk();
    ArchiveReader& reader = *walk_;
    if (reader.gone()) return {OpenStatus::not_ready, nullptr};
    if (!reader.opened()) return {OpenStatus::media_error, nullptr};
    archive_entry* entry = nullptr;
    while (reader.entries_passed() <= wanted.position) {
        const ArchiveReader::Next next = reader.next(entry);
        if (next == ArchiveReader::Next::failed) {
            walk_.reset();
            return {OpenStatus::media_error, nullptr};
        }
        if (next == ArchiveReader::Next::end) {
            walk_.reset();
            return {OpenStatus::not_found, nullptr};
        }
    }
    const std::string_view stored_as = wanted.data_member.empty() ? wanted.member : wanted.data_member;
    if (member_name(archive_entry_pathname(entry)) != stored_as) return {OpenStatus::not_found, nullptr};

    std::vector<std::uint8_t> bytes(read_limit);
    std::size_t filled = 0;
    bool failed = false;
    while (filled < read_limit) {
        const la_ssize_t got = reader.read(std::span(bytes).subspan(filled));
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    // A member that fits is read to its end, where its checksum is tested.
    if (!failed && filled == read_limit && archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) <= read_limit) {
        std::array<std::uint8_t, 1> past_end{};
        failed = reader.read(past_end) != 0;
    }
    bytes.resize(filled);
    if (failed) walk_.reset();
    return {OpenStatus::ok, std::make_unique<UnpackedMember>(std::move(bytes), failed)};
}

}  // namespace flipreel
