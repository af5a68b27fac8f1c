// The test binary does not sit beside flipreel-archive.so, so it names the module the build made
// before any test reads a drive.

#include "console/drives/archive_module.hpp"

namespace {

const bool archive_module_named = [] {
    flipreel::ArchiveModule::use_module_at(FLIPREEL_ARCHIVE_MODULE_PATH);
    return true;
}();

}  // namespace
