// The entry points of flipreel-sdl.so (module_abi.hpp): thin factories over the SDL code in the module.

#include "host/audio/sdl_audio.hpp"
#include "host/sdl/module_abi.hpp"

extern "C" {

int flipreel_sdl_abi_version() { return flipreel::sdl_module::module_abi_version; }

flipreel::AudioOutput* flipreel_sdl_open_audio(const flipreel::Clock* clock) {
    if (clock == nullptr) return nullptr;
    try {
        return flipreel::SdlAudio::open(*clock).release();
    } catch (...) {
        // Nothing may unwind across the module's C boundary; no device is the same as silence.
        return nullptr;
    }
}

}  // extern "C"
