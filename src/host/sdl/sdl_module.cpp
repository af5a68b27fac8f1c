#include "host/sdl/sdl_module.hpp"

#include <dlfcn.h>

#include <array>
#include <system_error>

#include "host/sdl/module_abi.hpp"

#ifndef FLIPREEL_MODULE_DIR
#error "FLIPREEL_MODULE_DIR names the directory the modules are installed to"
#endif

namespace flipreel {

std::vector<std::filesystem::path> SdlModule::search_paths() {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) paths.push_back(self.parent_path() / file_name);
    const std::filesystem::path installed = std::filesystem::path(FLIPREEL_MODULE_DIR) / file_name;
    if (paths.empty() || paths.front() != installed) paths.push_back(installed);
    return paths;
}

std::unique_ptr<SdlModule> SdlModule::load_from(const std::filesystem::path& path, std::string& error) {
    // RTLD_LOCAL: SDL's symbols stay the module's own. The handle is never closed (see the header).
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : path.string() + ": cannot be opened";
        return nullptr;
    }
    std::unique_ptr<SdlModule> module(new SdlModule(handle, path));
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
    std::array<char, 512> reason{};
    std::unique_ptr<WindowFrontEnd> window(open(&setup, reason.data(), reason.size()));
    if (!window) error = reason.data();
    return window;
}

}  // namespace flipreel
