#pragma once
// The calls between the program and flipreel-sdl.so, the loadable module that holds everything that
// uses SDL2. The program binary never links SDL: it opens the module (sdl_module.hpp) only when sound
// is on or a window is asked for, so a terminal session without sound loads none of SDL's libraries.
//
// Every call is an extern "C" function, found by name with dlsym. Objects cross the boundary as
// pointers to the program's own interfaces (AudioOutput, ...): the module is built from the same
// sources with the same compiler, and the version below tells a module of another build apart.
// To add a front-end to the module: declare its factory here, define it in module_entry.cpp (or a
// file of its own in the module's target), add a Name constant, and bump module_abi_version.

#include <cstddef>

#include "console/clock.hpp"
#include "host/audio/audio_output.hpp"
#include "host/window/window_front_end.hpp"

#define FLIPREEL_MODULE_EXPORT __attribute__((visibility("default")))

namespace flipreel::sdl_module {

// Raised whenever a call below changes its meaning or signature.
inline constexpr int module_abi_version = 5;

// The names the loader looks up.
inline constexpr const char* version_symbol = "flipreel_sdl_abi_version";
inline constexpr const char* open_audio_symbol = "flipreel_sdl_open_audio";
inline constexpr const char* open_window_symbol = "flipreel_sdl_open_window";

using VersionFunction = int();
// The audio device as an AudioOutput the caller owns (delete it), or nullptr when SDL's audio cannot
// start or no device opens. clock must outlive the output.
using OpenAudioFunction = AudioOutput*(const Clock* clock);
// The window front-end, which the caller owns (delete it), or nullptr with the reason written into
// error (at most error_size bytes, terminated) when no window opens.
using OpenWindowFunction = WindowFrontEnd*(const WindowSetup* setup, char* error, std::size_t error_size);

}  // namespace flipreel::sdl_module

extern "C" {
FLIPREEL_MODULE_EXPORT int flipreel_sdl_abi_version();
FLIPREEL_MODULE_EXPORT flipreel::AudioOutput* flipreel_sdl_open_audio(const flipreel::Clock* clock);
FLIPREEL_MODULE_EXPORT flipreel::WindowFrontEnd* flipreel_sdl_open_window(const flipreel::WindowSetup* setup,
                                                                          char* error, std::size_t error_size);
}
