#pragma once
// The window's connection to an X display. Xlib ends the process (status 1, its own message) when
// the connection breaks: the display server gone, or the window killed by `xdotool windowkill` or
// the window manager. Watched here, a broken connection is only noted, and the window ends the run
// as a vanished terminal does.

#include <SDL.h>

namespace flipreel::x11 {

// Starts watching the connection of the window when it is on an X display: its descriptor, for the
// window's own wait, or -1 when the window is not on X (another video driver). Xlib is not linked:
// its functions are taken from the copy SDL loaded.
[[nodiscard]] int watch_connection(SDL_Window* window);

// Whether the watched connection has broken. Nothing may be sent on it afterwards.
[[nodiscard]] bool connection_lost();

// Whether a window manager runs on the watched display (true when no display is watched): without
// one, nobody makes a window full screen when it asks to be.
[[nodiscard]] bool has_window_manager();

}  // namespace flipreel::x11
