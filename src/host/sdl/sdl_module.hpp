#pragma once
// The program's side of flipreel-sdl.so: finds and opens the module at run time and hands out what its
// factories make. Looked for beside the running program first (the build tree puts it there), then in
// the directory it is installed to (FLIPREEL_MODULE_DIR, compiled in). Once opened it stays loaded
// until the process ends, so objects it made never outlive their code.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/clock.hpp"
#include "host/audio/audio_output.hpp"
#include "host/window/window_front_end.hpp"

namespace flipreel {

class SdlModule {
public:
    // The module's file name.
    static constexpr const char* file_name = "flipreel-sdl.so";

    // The module from the usual places, opened on the first call (from any thread: a second caller
    // waits for the first); nullptr when it cannot be found or opened, with the reason in error.
    static SdlModule* load(std::string& error);
    // Where load() will find the module, without opening it; nothing when it is in none of the
    // places, with the reason (naming the places looked in) in error.
    static std::optional<std::filesystem::path> find_installed(std::string& error);
    // The module at one path (tests, tools); nullptr with the reason in error.
    static std::unique_ptr<SdlModule> load_from(const std::filesystem::path& path, std::string& error);
    // Where load() looks, in order.
    static std::vector<std::filesystem::path> search_paths();

    ~SdlModule() = default;  // the library stays mapped (see above)
    SdlModule(const SdlModule&) = delete;
    SdlModule& operator=(const SdlModule&) = delete;

    // The audio device, or nullptr when none opens (the program is then silent).
    [[nodiscard]] std::unique_ptr<AudioOutput> open_audio(const Clock& clock) const;
    // The window front-end, or nullptr with the reason in error.
    [[nodiscard]] std::unique_ptr<WindowFrontEnd> open_window(const WindowSetup& setup, std::string& error) const;

    // A function of the module by name, or nullptr. For factories added beside the audio's.
    template <typename Function>
    [[nodiscard]] Function* find(const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    SdlModule(void* handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    [[nodiscard]] void* symbol(const char* name) const;

    void* handle_;
    std::filesystem::path path_;
};

}  // namespace flipreel
