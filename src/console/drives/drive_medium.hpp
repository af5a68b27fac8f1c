#pragma once
// What a drive is made of: a host directory, a diskette image or an archive. Each kind lists the
// files of its top level and opens one of them for reading; the 8 + 3 view, its order and the
// run-time errors are the same for every kind and are made by the drives above them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/drives/dos_name.hpp"

namespace flipreel {

// A file of a medium's top level whose name fits 8 + 3 (device names already left out).
struct MediumEntry {
    DosName name;
    std::string member;        // the name the medium keeps it under
    bool regular = true;       // an ordinary file; anything else can be found but never opened
    std::uint64_t size = 0;    // its length where the medium's directory records it (images, archives)
    std::size_t position = 0;  // its place in the medium, where that is how it is found again (archives)
    // Archives: the member at position, where the data is kept under another name of a set of hard
    // links; empty when it is member itself.
    std::string data_member;
};

// How reading a medium's list of files ended.
// too_many_files: the process has no descriptor left to read it with (EMFILE, ENFILE).
enum class MediumStatus { ok, not_ready, media_error, too_many_files };

struct MediumView {
    MediumStatus status = MediumStatus::ok;
    std::vector<MediumEntry> entries;
};

// How opening a member ended.
// too_many_files: the process has no descriptor left for it (EMFILE, ENFILE).
enum class OpenStatus { ok, not_found, not_a_file, not_ready, media_error, too_many_files };

// An open member: sequential reads until its end or a failure of the medium.
class MemberReader {
public:
    virtual ~MemberReader() = default;
    struct Result {
        std::size_t count = 0;  // bytes read before the end or a failure
        bool failed = false;
    };
    // Reads up to buffer.size() bytes, fewer only at the end of the member or on a failure.
    virtual Result read(std::span<std::uint8_t> buffer) = 0;
};

// A member unpacked up to what the caller will read, and whether the medium failed after it.
class UnpackedMember final : public MemberReader {
public:
    UnpackedMember(std::vector<std::uint8_t> bytes, bool failed_after)
        : bytes_(std::move(bytes)), failed_after_(failed_after) {}
    Result read(std::span<std::uint8_t> buffer) override {
        const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
        position_ += count;
        return {count, failed_after_ && count < buffer.size()};
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_after_;
};

// How writing or removing a member ended.
enum class WriteStatus { ok, read_only, not_a_file, not_ready, media_error, disk_full };

struct OpenedMember {
    OpenStatus status = OpenStatus::ok;
    std::unique_ptr<MemberReader> reader;
};

class DriveMedium {
public:
    virtual ~DriveMedium() = default;
    // Every file of the top level that has an 8 + 3 name, in no particular order.
    virtual MediumView read_view() = 0;
    // Opens a member for reading. Media that must unpack a member read at most read_limit bytes
    // of it: what the caller will ever ask for.
    virtual OpenedMember open(const MediumEntry& entry, std::size_t read_limit) = 0;
    // Where the member is, for reports and tests: the host file itself for a directory, else the
    // medium's path followed by the member's name.
    [[nodiscard]] virtual std::filesystem::path location(const MediumEntry& entry) const = 0;
    // The host file that the process can be replaced by, for a program on the drive; nothing on
    // media whose files exist only inside an image or an archive.
    [[nodiscard]] virtual std::optional<std::filesystem::path> runnable_file(const MediumEntry& entry) const = 0;

    // Writing: only a medium that is a host directory takes it; images and archives are read-only.
    [[nodiscard]] virtual bool writable() const { return false; }
    // The member named member (the name it has on the medium, or a new one) becomes bytes, whole
    // or not at all.
    virtual WriteStatus write(const std::string& /*member*/, std::span<const std::uint8_t> /*bytes*/) {
        return WriteStatus::read_only;
    }
    virtual WriteStatus remove(const std::string& /*member*/) { return WriteStatus::read_only; }
};

}  // namespace flipreel
