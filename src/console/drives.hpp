#pragma once
// Drives on the host: drive A: (the current drive) and, when configured, drive B:. A drive is a
// host directory, a diskette image or an archive (src/console/drives/), seen through DOS's 8 + 3
// view: the same names, order and errors whatever it is made of. Nothing outside a drive can be
// reached through a name.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/drives/dos_name.hpp"
#include "console/drives/drive_medium.hpp"
#include "console/drives/media_source.hpp"
#include "console/error_sink.hpp"

namespace flipreel {

struct DosEntry {
    DosName name;
    std::filesystem::path host_path;  // where the file is (DriveMedium::location)
};

class Drives {
public:
    // media: where the drives' media come from; it must outlive the drives.
    Drives(ErrorSink& errors, const MediaSource& media);

    // letter 'A' or 'B'; an empty path removes the drive. What the path is (a directory, an image,
    // an archive) is found from its content whenever the drive is read.
    void set_drive(char letter, std::filesystem::path path);
    [[nodiscard]] std::optional<std::filesystem::path> drive_path(char letter) const;

    // A pass (screen-set discovery and the loading that follows it, the program-diskette check
    // and the launch) reads each drive's view once: every listing and every open of the pass uses
    // it. A file changed since is found as it is when it is opened. Outside a pass every listing
    // and every open reads the view afresh.
    void begin_pass();
    void end_pass();

    // The files of a drive in its stable order (by 8 + 3 name). A drive that does not exist has
    // no entries; a drive that is not there or cannot be read raises "Disk not Ready", a failure
    // while reading it "Disk Media Error".
    [[nodiscard]] std::vector<DosEntry> entries(char drive, const Where& where);

    // The entries matching a pattern, in directory order.
    [[nodiscard]] std::vector<DosEntry> find(std::string_view pattern, const Where& where);

    // What a DOS file name ("[d:]NAME.EXT", no wildcards) stands for: the same file the listing
    // shows for that name. Files that are not regular (FIFOs, devices, sockets, folders) are found
    // too, marked, so that opening them can be refused; the listing never shows them.
    struct Resolved {
        std::filesystem::path host_path;
        bool regular = true;
    };
    [[nodiscard]] std::optional<Resolved> resolve(std::string_view dos_file_name, const Where& where);

    // The same look-up for opening the file: the medium that holds it and its entry there.
    struct Found {
        DriveMedium& medium;
        MediumEntry entry;
    };
    [[nodiscard]] std::optional<Found> look_up(std::string_view dos_file_name, const Where& where);

    // The medium of a drive and what it is made of, for a write or a removal (read as look_up reads
    // it); nothing for a drive that does not exist. Valid until the drive's view is read again.
    struct Medium {
        DriveMedium& medium;
        MediumKind kind;
    };
    [[nodiscard]] std::optional<Medium> medium_of(char letter, const Where& where);
    // After a write: a view kept for the pass is read afresh at its next use.
    void forget_view(char letter);

    // While the guard lives, the drives raise their errors to sink instead: for a program that
    // handles the failure of a file itself (the editor, which names a damaged screen and goes on).
    class RaisingTo {
    public:
        RaisingTo(Drives& drives, ErrorSink& sink) : drives_(drives), previous_(drives.errors_) {
            drives.errors_ = &sink;
        }
        ~RaisingTo() { drives_.errors_ = previous_; }
        RaisingTo(const RaisingTo&) = delete;
        RaisingTo& operator=(const RaisingTo&) = delete;

    private:
        Drives& drives_;
        ErrorSink* previous_;
    };

    // How often a drive's view has been read from its medium (for tests and benchmarks).
    [[nodiscard]] std::uint64_t view_reads() const { return view_reads_; }

    [[nodiscard]] static bool is_device_name(std::string_view dos_file_name) {
        return flipreel::is_device_name(dos_file_name);
    }

private:
    struct Drive {
        std::filesystem::path path;
        MediumKind kind = MediumKind::missing;  // what it was when last read
        std::unique_ptr<DriveMedium> medium;
        std::optional<std::vector<MediumEntry>> view;  // kept for the rest of a pass
    };
    Drive* drive_of(char letter);
    // The drive's view, read now or kept from earlier in the pass.
    const std::vector<MediumEntry>& view_of(Drive& drive, const Where& where);

    ErrorSink* errors_;
    const MediaSource& media_;
    std::array<Drive, 2> drives_;
    bool in_pass_ = false;
    std::uint64_t view_reads_ = 0;
};

}  // namespace flipreel
