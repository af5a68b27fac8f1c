#pragma once
// Archives are read by flipreel-archive.so, a loadable module that holds the archive medium and
// libarchive with everything libarchive brings (compression libraries, XML and Unicode tables). The
// program opens it only when a drive's path is a file that might be an archive, so a run on
// directory drives and diskette images never maps any of it.
//
// The module is looked for beside the running program first (the build tree puts it there), then in
// the directory it is installed to (FLIPREEL_MODULE_DIR, compiled in). Once opened it stays loaded
// until the process ends, so media it made never outlive their code. Its calls are extern "C"
// functions found by name; a medium crosses as a pointer to the program's own DriveMedium, which
// the module is built from the same sources to implement, and the version below tells a module of
// another build apart.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/drives/drive_medium.hpp"

#define FLIPREEL_ARCHIVE_MODULE_EXPORT __attribute__((visibility("default")))

namespace flipreel {

namespace archive_module {

// Raised whenever a call below changes its meaning or signature.
inline constexpr int abi_version = 1;

inline constexpr const char* version_symbol = "flipreel_archive_abi_version";
inline constexpr const char* recognise_symbol = "flipreel_archive_recognise";
inline constexpr const char* open_symbol = "flipreel_archive_open";

using VersionFunction = int();
// 1 when the file at path is an archive of a format a drive may be, with at least one entry; else 0.
using RecogniseFunction = int(const char* path);
// The archive at path as a medium the caller owns (delete it); nullptr when none could be made.
using OpenFunction = DriveMedium*(const char* path);

}  // namespace archive_module

class ArchiveModule {
public:
    static constexpr const char* file_name = "flipreel-archive.so";

    // The module from the usual places (or the one use_module_at named), opened on the first call;
    // nullptr when it cannot be found or opened, with the reason in error.
    static const ArchiveModule* load(std::string& error);
    // The module at one path (tests); nullptr with the reason in error.
    static std::unique_ptr<ArchiveModule> load_from(const std::filesystem::path& path, std::string& error);
    // Makes load() take the module at path instead of looking for it: for programs that do not sit
    // beside the module (the tests). Has no effect once load() has been called.
    static void use_module_at(std::filesystem::path path);
    // Where load() looks, in order.
    static std::vector<std::filesystem::path> search_paths();

    ~ArchiveModule() = default;  // the library stays mapped (see above)
    ArchiveModule(const ArchiveModule&) = delete;
    ArchiveModule& operator=(const ArchiveModule&) = delete;

    [[nodiscard]] bool recognises(const std::filesystem::path& path) const;
    // The archive medium at path; nullptr only when the module could not make one.
    [[nodiscard]] std::unique_ptr<DriveMedium> open(const std::filesystem::path& path) const;

private:
    ArchiveModule(archive_module::RecogniseFunction* recognise, archive_module::OpenFunction* open_medium)
        : recognise_(recognise), open_(open_medium) {}

    archive_module::RecogniseFunction* recognise_;
    archive_module::OpenFunction* open_;
};

}  // namespace flipreel

extern "C" {
FLIPREEL_ARCHIVE_MODULE_EXPORT int flipreel_archive_abi_version();
FLIPREEL_ARCHIVE_MODULE_EXPORT int flipreel_archive_recognise(const char* path);
FLIPREEL_ARCHIVE_MODULE_EXPORT flipreel::DriveMedium* flipreel_archive_open(const char* path);
}
