/*
 * Loads the archive module at most once per process and hands out typed calls into it. The first
 * load() picks a path, load_from opens it, looks up three symbols and checks the version, and the
 * outcome, good or bad, stays in one mutex-guarded state that later calls answer from.
 * use_module_at therefore has to come before the first load().
 */
#include "console/drives/archive_module.hpp"

#include <dlfcn.h>

#include <mutex>
#include <system_error>

#include "console/loadable_module.hpp"

namespace flipreel {

namespace {

struct ModuleState {
    std::mutex mutex;
    bool tried = false;
    std::filesystem::path chosen;  // from use_module_at
    std::unique_ptr<ArchiveModule> module;
    std::string error;
};

ModuleState& state() {
    static ModuleState shared;
    return shared;
}

}  // namespace

std::vector<std::filesystem::path> ArchiveModule::search_paths() { return module_search_paths(file_name); }

std::unique_ptr<ArchiveModule> ArchiveModule::load_from(const std::filesystem::path& path, std::string& error) {
    // libarchive's symbols stay the module's own.
    void* handle = open_module(path, error);
    if (handle == nullptr) return nullptr;
    // The version is looked up and compared before either of the other functions is ever called,
    // since their signatures can be relied on only when the numbers match.
    auto* version = reinterpret_cast<archive_module::VersionFunction*>(::dlsym(handle, archive_module::version_symbol));
    auto* recognise =
        reinterpret_cast<archive_module::RecogniseFunction*>(::dlsym(handle, archive_module::recognise_symbol));
    auto* open = reinterpret_cast<archive_module::OpenFunction*>(::dlsym(handle, archive_module::open_symbol));
    if (version == nullptr || version() != archive_module::abi_version || recognise == nullptr || open == nullptr) {
        error = path.string() + " belongs to another build of Flipreel";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<ArchiveModule>(new ArchiveModule(recognise, open));
}

void ArchiveModule::use_module_at(std::filesystem::path path) {
    ModuleState& shared = state();
    const std::lock_guard lock(shared.mutex);
    if (!shared.tried) shared.chosen = std::move(path);
}

const ArchiveModule* ArchiveModule::load(std::string& error) {
    ModuleState& shared = state();
    const std::lock_guard lock(shared.mutex);
    if (!shared.tried) {
        // Set before the attempt, so a failure is final too: later calls return the same error
        // without searching again.
        shared.tried = true;
        std::vector<std::filesystem::path> paths =
            shared.chosen.empty() ? search_paths() : std::vector<std::filesystem::path>{shared.chosen};
        std::string looked_in;
        for (const std::filesystem::path& path : paths) {
            std::error_code ec;
            // The first file that exists decides. If it fails to load, the remaining paths are not
            // tried and its own error is reported.
            if (std::filesystem::exists(path, ec)) {
                shared.module = load_from(path, shared.error);
                break;
            }
            looked_in += (looked_in.empty() ? "" : ", ") + path.parent_path().string();
        }
        if (!shared.module && shared.error.empty())
            shared.error = std::string(file_name) + " is not installed (looked in " + looked_in + ")";
    }
    // On success the caller's error string is left untouched.
    if (!shared.module) error = shared.error;
    return shared.module.get();
}

bool ArchiveModule::recognises(const std::filesystem::path& path) const { return recognise_(path.c_str()) == 1; }

std::unique_ptr<DriveMedium> ArchiveModule::open(const std::filesystem::path& path) const {
    // Takes ownership of the raw pointer the module returns; a null result becomes an empty
    // unique_ptr.
    return std::unique_ptr<DriveMedium>(open_(path.c_str()));
}

}  // namespace flipreel
