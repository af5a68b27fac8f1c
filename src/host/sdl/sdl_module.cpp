/*
 * Looks for a shared library in a list of places, opens it, compares its version number with the
 * program's own and turns what its C factories return into owning pointers. load() goes through
 * find_installed() and load_from() once and keeps the outcome for the rest of the process. The
 * factories are looked up by name at each open_audio() or open_window() call.
 */
#include "host/sdl/sdl_module.hpp"

#include <dlfcn.h>

#include <array>
#include <system_error>

#include "console/loadable_module.hpp"
#include "host/sdl/module_abi.hpp"

namespace flipreel {

std::vector<std::filesystem::path> SdlModule::search_paths() { return module_search_paths(file_name); }

std::unique_ptr<SdlModule> SdlModule::load_from(const std::filesystem::path& path, std::string& error) {
    // SDL's symbols stay the module's own; the handle is never closed (see the header).
    void* handle = open_module(path, error);
    if (handle == nullptr) return nullptr;
    std::unique_ptr<SdlModule> module(new SdlModule(handle, path));
    // The version is asked before any factory is called: their signatures can be relied on only
    // when both numbers agree.
    auto* version = module->find<sdl_module::VersionFunction>(sdl_module::version_symbol);
    if (version == nullptr || version() != sdl_module::module_abi_version) {
        error = path.string() + " belongs to another build of Flipreel";
        return nullptr;
    }
    return module;
}

std::optional<std::filesystem::path> SdlModule::find_installed(std::string& error) {
    std::string looked_in;
    for (const std::filesystem::path& path : search_paths()) {
        std::error_code ec;
        // With an error_code, exists() reports trouble without throwing; a path that cannot be
        // examined counts as absent and the search goes on.
        if (std::filesystem::exists(path, ec)) return path;
        looked_in += (looked_in.empty() ? "" : ", ") + path.parent_path().string();
    }
    error = std::string(file_name) + " is not installed (looked in " + looked_in + ")";
    return std::nullopt;
}

SdlModule* SdlModule::load(std::string& error) {
    struct Loaded {
        std::unique_ptr<SdlModule> module;
        std::string error;
    };
    // Initialised once, by the first caller; a caller on another thread meanwhile waits for it.
    static const Loaded loaded = [] {
        Loaded result;
        if (const auto path = find_installed(result.error)) result.module = load_from(*path, result.error);
        return result;
    }();
    // A failure is kept like a success: later callers get the same reason, and the search is not
    // repeated.
    if (!loaded.module) error = loaded.error;
    return loaded.module.get();
}

void* SdlModule::symbol(const char* name) const { return ::dlsym(handle_, name); }

std::unique_ptr<AudioOutput> SdlModule::open_audio(const Clock& clock) const {
    auto* open = find<sdl_module::OpenAudioFunction>(sdl_module::open_audio_symbol);
    return std::unique_ptr<AudioOutput>(open != nullptr ? open(&clock) : nullptr);
}

std::unique_ptr<WindowFrontEnd> SdlModule::open_window(const WindowSetup& setup, std::string& error) const {
    auto* open = find<sdl_module::OpenWindowFunction>(sdl_module::open_window_symbol);
    if (open == nullptr) {
        error = path_.string() + " has no window";
        return nullptr;
    }
    // Zeroed, so it reads as an empty string even if the factory writes nothing.
    std::array<char, 512> reason{};
    std::unique_ptr<WindowFrontEnd> window(open(&setup, reason.data(), reason.size()));
    if (!window) error = reason.data();
    return window;
}

}  // namespace flipreel
