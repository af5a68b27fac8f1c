// The entry points of flipreel-sdl.so (module_abi.hpp): thin factories over the SDL code in the module.

#include <SDL.h>

#include <cstdio>
#include <string>

#include "host/audio/sdl_audio.hpp"
#include "host/sdl/module_abi.hpp"
#include "host/window/window_host.hpp"

extern "C" {

int flipreel_sdl_abi_version() { return flipreel::sdl_module::module_abi_version; }

flipreel::AudioOutput* flipreel_sdl_open_audio(const flipreel::Clock* clock) {
    if (clock == nullptr) return nullptr;
    flipreel::AudioOutput* audio = nullptr;
    try {
        audio = flipreel::SdlAudio::open(*clock).release();
    } catch (...) {
        // Nothing may unwind across the module's C boundary; no device is the same as silence.
    }
    // The program opens the device on a thread of its own that ends afterwards, which SDL does not
    // know of: what SDL keeps for the calling thread (its error message) is given back now.
    SDL_TLSCleanup();
    return audio;
}

flipreel::WindowFrontEnd* flipreel_sdl_open_window(const flipreel::WindowSetup* setup, char* error,
                                                   std::size_t error_size) {
    std::string reason = "no window";
    try {
        if (setup != nullptr) {
            if (auto host = flipreel::WindowHost::open(*setup, reason)) return host.release();
        }
    } catch (const std::exception& failure) {
        reason = std::string("no window: ") + failure.what();
    } catch (...) {
    }
    if (error != nullptr && error_size > 0) std::snprintf(error, error_size, "%s", reason.c_str());
    return nullptr;
}

}  // extern "C"
