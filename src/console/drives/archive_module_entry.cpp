// The entry points of flipreel-archive.so (archive_module.hpp): thin calls into the archive medium.

#include "console/drives/archive_medium.hpp"
#include "console/drives/archive_module.hpp"

extern "C" {

int flipreel_archive_abi_version() { return flipreel::archive_module::abi_version; }

int flipreel_archive_recognise(const char* path) {
    if (path == nullptr) return 0;
    try {
        return flipreel::looks_like_archive(path) ? 1 : 0;
    } catch (...) {
        // Nothing may unwind across the module's C boundary; what cannot be read is no archive.
        return 0;
    }
}

flipreel::DriveMedium* flipreel_archive_open(const char* path) {
    if (path == nullptr) return nullptr;
    try {
        return new flipreel::ArchiveMedium(path);
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
