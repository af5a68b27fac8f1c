/*
 * Stores a screen set as one self-contained byte string on the host's disk and reads it back only
 * if it proves whole and belongs to the same set. Saving goes through encode and a temporary file
 * renamed into place; finding goes through decode, which has to read the fields in exactly the
 * order encode wrote them. A key built from drive folder, name and width ties both ends together:
 * it is hashed into the file name and also stored inside. The pacer touches no file and only works
 * out when the next write is due.
 */
#include "editor/model/recovery.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

#include "console/posix_io.hpp"
#include "editor/model/set_files.hpp"
#include "host/shell/parameter_file.hpp"

namespace flipreel::editor {

namespace {

namespace fs = std::filesystem;

// Stored as the first field and compared whole by decode, so changing any character here makes
// existing recovery files unreadable.
constexpr std::string_view magic = "FLIPREEL RECOVERY 1\n";
// A recovery file holds at most eight screens and their files as read; anything longer is not one.
constexpr std::size_t longest_recovery = std::size_t{32} << 20U;

// FNV-1a over 64 bits: xor first, then multiply, with unsigned overflow wrapping as the algorithm
// intends. It serves both as the trailing checksum and as the key's hash in the file name, so a
// change here would orphan files already written.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ULL;
    return hash;
}

// Fills from the right, taking the low four bits each time, so short values get leading zeros and
// higher bits beyond digits are dropped: hex(0x1f, 4) gives "001f".
std::string hex(std::uint64_t value, int digits) {
    constexpr const char* symbols = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4U) text[static_cast<std::size_t>(i)] = symbols[value & 15U];
    return text;
}

// Little-endian fields, each string and byte run behind its length.
class Writer {
public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u32(std::uint32_t value) {
        // Lowest byte first, whatever the host's byte order: 0x0102 is stored as 02 01 00 00.
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void run(std::span<const std::uint8_t> data) {
        u32(static_cast<std::uint32_t>(data.size()));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    void text(std::string_view data) { run({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}); }
    // Appends the checksum of what was written so far, then moves the buffer out, so this must be
    // the last call on a Writer.
    std::vector<std::uint8_t> finish() {
        const std::uint64_t sum = fnv1a(bytes_);
        for (int shift = 0; shift < 64; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(sum >> shift));
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads back what Writer wrote. Each read checks what remains before touching it and returns false
// when the bytes run out; at_ never passes the end, which keeps the subtraction in run from
// wrapping. After a false the caller should give up, since run may already have consumed the
// length.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool u8(std::uint8_t& value) {
        if (at_ + 1 > bytes_.size()) return false;
        value = bytes_[at_++];
        return true;
    }
    bool u32(std::uint32_t& value) {
        if (at_ + 4 > bytes_.size()) return false;
        value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8U) | bytes_[at_ + static_cast<std::size_t>(i)];
        at_ += 4;
        return true;
    }
    bool run(std::vector<std::uint8_t>& data) {
        std::uint32_t size = 0;
        if (!u32(size) || size > bytes_.size() - at_) return false;
        data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                    bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
        at_ += size;
        return true;
    }
    bool text(std::string& data) {
        std::vector<std::uint8_t> raw;
        if (!run(raw)) return false;
        data.assign(raw.begin(), raw.end());
        return true;
    }
    [[nodiscard]] bool at_end() const { return at_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// The path is made absolute and its links and dots are resolved, so that one folder reached by
// different spellings gives one key. For drive A, name DEMO and width 40 the key ends in "A:DEMO",
// a newline and "40".
std::string key_of(const fs::path& drive_path, const SetIdentity& identity) {
    std::error_code ignored;
    const fs::path folder = fs::weakly_canonical(fs::absolute(drive_path, ignored), ignored);
    return folder.string() + "\n" + identity.drive + ":" + identity.name + "\n" + std::to_string(identity.columns);
}

// Layout: magic, key, screen count, then for each screen its image and a flag byte, followed by
// file name, file bytes and load error only when the flag is 1. The source goes along because
// saving needs the original header and trailing bytes. Any change must be matched in decode.
std::vector<std::uint8_t> encode(const std::string& key, const ScreenSet& set) {
    Writer out;
    out.text(magic);
    out.text(key);
    out.u8(static_cast<std::uint8_t>(set.screens.size()));
    for (const Screen& screen : set.screens) {
        out.run(screen.image());
        const std::shared_ptr<const ScreenSource>& source = screen.source();
        out.u8(source ? 1 : 0);
        if (!source) continue;
        out.text(source->file_name);
        out.run(source->bytes);
        out.text(source->load_error);
    }
    return out.finish();
}

std::optional<ScreenSet> decode(std::span<const std::uint8_t> bytes, const std::string& key,
                                const SetIdentity& identity) {
    // The last 8 bytes are the checksum; with fewer, the subtraction below would wrap around.
    if (bytes.size() < 8) return std::nullopt;
    const std::span<const std::uint8_t> body = bytes.first(bytes.size() - 8);
    std::uint64_t sum = 0;
    for (int i = 7; i >= 0; --i) sum = (sum << 8U) | bytes[body.size() + static_cast<std::size_t>(i)];
    // Checked before any field is parsed, so a truncated or altered file is dropped as a whole
    // rather than half restored.
    if (sum != fnv1a(body)) return std::nullopt;
    Reader in(body);
    std::string text;
    // The stored key is compared too, because the file name holds only its hash and two keys could
    // share one.
    if (!in.text(text) || text != magic || !in.text(text) || text != key) return std::nullopt;
    std::uint8_t count = 0;
    if (!in.u8(count) || count < 1 || count > most_screens(identity.columns)) return std::nullopt;
    ScreenSet set{identity, {}};
    const std::size_t cells = static_cast<std::size_t>(screen_rows) * static_cast<std::size_t>(identity.columns);
    for (int i = 0; i < count; ++i) {
        std::vector<std::uint8_t> image;
        std::uint8_t has_source = 0;
        // The image has to fit the width exactly: at 40 columns 25 x 40 = 1000 cells, hence 2000
        // bytes.
        if (!in.run(image) || image.size() != 2 * cells || !in.u8(has_source)) return std::nullopt;
        Screen screen(identity.columns);
        if (has_source != 0) {
            std::string name;
            std::vector<std::uint8_t> file;
            std::string load_error;
            if (!in.text(name) || !in.run(file) || !in.text(load_error)) return std::nullopt;
            if (file.empty()) {
                // A file that could not be read: only its name and why.
                auto unreadable = std::make_shared<ScreenSource>();
                unreadable->file_name = name;
                unreadable->cells.assign(cells, blank_cell);
                unreadable->load_error = load_error;
                screen = Screen(std::move(unreadable), identity.columns);
            } else {
                // The source's page is worked out again from the file bytes, so encode need not
                // store it.
                screen = Screen(source_from_file(name, std::move(file), identity.columns), identity.columns);
            }
        }
        // The edited cells go over those the source gave. The source keeps its own copy, so
        // as_read() can still tell whether the screen differs from its file.
        for (std::size_t cell = 0; cell < cells; ++cell) screen.cells()[cell] = {image[2 * cell], image[2 * cell + 1]};
        set.screens.push_back(std::move(screen));
    }
    // Bytes left over mean the layout was not the expected one, even though the checksum matched.
    if (!in.at_end()) return std::nullopt;
    return set;
}

std::string with_reason(const std::string& text, int error_number) { return text + ": " + std::strerror(error_number); }

}  // namespace

RecoveryFolder default_recovery_folder() {
    const ParameterLocation parameters = ParameterFile::default_location();
    if (parameters.path.empty()) return {{}, {}, parameters.problem};
    return {parameters.path.parent_path(), parameters.existing_folder, {}};
}

// Without a state folder path_ stays empty, which is what enabled() tests, and the object then
// does nothing but report the problem. Otherwise a set DEMO at 40 columns gets "DEMO-40-", 16 hex
// digits and ".recovery"; the digits keep apart sets of equal name in different drive folders.
RecoveryFile::RecoveryFile(const RecoveryFolder& state, const fs::path& drive_path, const SetIdentity& identity)
    : existing_(state.existing), key_(key_of(drive_path, identity)), identity_(identity) {
    problem_ = state.problem;
    if (state.folder.empty()) return;
    const std::string name =
        (identity.name.empty() ? std::string("NEW") : identity.name) + "-" + std::to_string(identity.columns) + "-" +
        hex(fnv1a({reinterpret_cast<const std::uint8_t*>(key_.data()), key_.size()}), 16) + ".recovery";
    path_ = state.folder / "editor-recovery" / name;
}

std::optional<ScreenSet> RecoveryFile::find() const {
    if (!enabled()) return std::nullopt;
    // O_NOFOLLOW refuses a symbolic link at this name, and O_NONBLOCK keeps the open from hanging
    // if a FIFO lies there.
    const Descriptor file(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        // A missing file is the ordinary case of nothing to recover and sets no problem.
        if (errno != ENOENT) problem_ = with_reason("cannot read the recovery file " + path_.string(), errno);
        return std::nullopt;
    }
    struct stat info {};
    // Type and size are tested on the open descriptor, before a buffer of that size is allocated.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > longest_recovery) {
        problem_ = "the recovery file " + path_.string() + " is not one";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    const ssize_t got = read_at(file.get(), bytes.data(), bytes.size(), 0);
    if (got != static_cast<ssize_t>(bytes.size())) {
        problem_ = "cannot read the recovery file " + path_.string();
        return std::nullopt;
    }
    std::optional<ScreenSet> set = decode(bytes, key_, identity_);
    if (!set) problem_ = "the recovery file " + path_.string() + " is damaged; it is left as it is";
    return set;
}

// Walks from existing_ down to the recovery folder, making one level at a time. The starting
// folder itself is never created: with /home/u existing, .local, state and so on are made below
// it, but a missing /home/u is an error.
bool RecoveryFile::make_folders() {
    const fs::path folder = path_.parent_path();
    fs::path at = existing_;
    struct stat info {};
    if (::stat(at.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        problem_ = "the folder " + at.string() + " for the recovery file does not exist";
        return false;
    }
    for (const fs::path& part : folder.lexically_relative(existing_)) {
        if (part == "." || part.empty()) continue;
        at /= part;
        // A level that is already there is fine, so repeated writes pass through here without
        // effect.
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            problem_ = with_reason("cannot create the folder " + at.string(), errno);
            return false;
        }
    }
    return true;
}

bool RecoveryFile::write(const ScreenSet& set) {
    if (!enabled()) return false;
    if (!make_folders()) return false;
    const std::vector<std::uint8_t> bytes = encode(key_, set);
    const fs::path folder = path_.parent_path();
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // The temporary file lies in the same folder because rename replaces a file atomically only
    // within one file system. O_EXCL below makes the open fail if the random name is already
    // taken.
    const fs::path temporary = folder / ("." + path_.filename().string() + "." + hex(random(), 12));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem_ = with_reason("cannot write the recovery file " + path_.string(), errno);
        return false;
    }
    Descriptor file(fd);
    // The order matters: the data is flushed before the rename, so the final name does not come to
    // point at unwritten content, and a failure at any step leaves the previous recovery file in
    // place. release() hands the descriptor over so that close's own result can be checked and it
    // is not closed twice.
    const bool written = write_at(file.get(), bytes.data(), bytes.size(), 0) && ::fsync(file.get()) == 0 &&
                         ::close(file.release()) == 0 && ::rename(temporary.c_str(), path_.c_str()) == 0;
    if (!written) {
        // The message is built before unlink, which could overwrite errno.
        problem_ = with_reason("cannot write the recovery file " + path_.string(), errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // Flushing the folder makes the rename itself last through a power loss. It is a best effort:
    // the write counts as done even if this fails.
    const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) ::fsync(directory.get());
    problem_.clear();
    return true;
}

void RecoveryFile::remove() {
    if (enabled()) ::unlink(path_.c_str());
}

// The time is not needed, since the deadline is reckoned from the last write; further changes
// while one is pending do not push it back.
void RecoveryPacer::changed(Clock::time_point /*now*/) { pending_ = true; }

void RecoveryPacer::written(Clock::time_point now) {
    pending_ = false;
    last_write_ = now;
}

// With an interval of 500 ms, a write at 1000 ms and a change at 1100 ms, the deadline is 1500 ms.
// If the last write is long past, the sum already lies behind now; before any write the earliest
// possible time stands in. Both make the change due at once.
std::optional<RecoveryPacer::Clock::time_point> RecoveryPacer::deadline() const {
    if (!pending_) return std::nullopt;
    // The first change after a quiet spell is written at once, later ones at most once an interval.
    return last_write_ ? *last_write_ + interval_ : Clock::time_point::min();
}

bool RecoveryPacer::due(Clock::time_point now) const {
    const std::optional<Clock::time_point> when = deadline();
    return when && now >= *when;
}

}  // namespace flipreel::editor
