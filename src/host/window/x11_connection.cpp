/*
 * Turns a broken X connection from a process exit into a flag the window can ask for, and tells
 * whether a window manager is present on the same display. watch_connection has to run first: it
 * finds the loaded Xlib, records the display and installs two handlers that set the flag when the
 * connection fails. has_window_manager then reuses that display and library handle.
 */
#include "host/window/x11_connection.hpp"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

namespace flipreel::x11 {
namespace {

using IoErrorHandler = int (*)(Display*);
using IoErrorExitHandler = void (*)(Display*, void*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using SetIoErrorExitHandler = void (*)(Display*, IoErrorExitHandler, void*);
using ConnectionNumberOf = int (*)(Display*);

using InternAtom = Atom (*)(Display*, const char*, Bool);
using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                  unsigned long*, unsigned char**);
using FreeMemory = int (*)(void*);

std::atomic<Display*> watched{nullptr};
void* xlib = nullptr;
std::atomic<bool> lost{false};
IoErrorHandler previous_handler = nullptr;

// Xlib calls the handler, then the display's exit handler, which exits unless it is replaced. Once
// both have returned, every call on the broken connection returns at once.
extern "C" int on_io_error(Display* display) {
    // A failure on some other display goes to the handler that was installed before this one.
    if (display == watched.load()) {
        lost.store(true);
        return 0;
    }
    return previous_handler != nullptr ? previous_handler(display) : 0;
}

// Registered for the watched display alone, so the argument needs no check. Returning instead of
// exiting keeps the process alive.
extern "C" void on_io_error_exit(Display* /*display*/, void* /*unused*/) { lost.store(true); }

}  // namespace

int watch_connection(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to know which layout of the struct the caller has, so it must be
    // filled in before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return -1;
    // The library SDL opened for its X11 driver; never closed, as SDL never closes it.
    xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return -1;
    auto* set_handler = reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
    auto* set_exit_handler = reinterpret_cast<SetIoErrorExitHandler>(::dlsym(xlib, "XSetIOErrorExitHandler"));
    auto* connection_number = reinterpret_cast<ConnectionNumberOf>(::dlsym(xlib, "XConnectionNumber"));
    // Checked before anything is installed: on this return Xlib's handlers are unchanged and
    // watched is still null.
    if (set_handler == nullptr || set_exit_handler == nullptr || connection_number == nullptr) return -1;
    Display* display = info.info.x11.display;
    // Stored before the handler goes in, so that on_io_error can recognise the display from its
    // first call.
    watched.store(display);
    previous_handler = set_handler(on_io_error);
    set_exit_handler(display, on_io_error_exit, nullptr);
    return connection_number(display);
}

bool connection_lost() { return lost.load(); }

bool has_window_manager() {
    Display* display = watched.load();
    if (display == nullptr || xlib == nullptr || lost.load()) return true;
    auto* intern_atom = reinterpret_cast<InternAtom>(::dlsym(xlib, "XInternAtom"));
    auto* get_property = reinterpret_cast<GetWindowProperty>(::dlsym(xlib, "XGetWindowProperty"));
    auto* free_memory = reinterpret_cast<FreeMemory>(::dlsym(xlib, "XFree"));
    auto* root_of = reinterpret_cast<Window (*)(Display*)>(::dlsym(xlib, "XDefaultRootWindow"));
    if (intern_atom == nullptr || get_property == nullptr || free_memory == nullptr || root_of == nullptr) return true;
    // A window manager of today names its check window on the root window (the EWMH convention).
    const Atom check = intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
    // With True, XInternAtom returns 0 instead of creating the atom, so 0 means that no client has
    // used the name on this server.
    if (check == 0) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const int status =
        get_property(display, root_of(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data);
    if (data != nullptr) free_memory(data);
    // The atom can outlast the window manager that created it, so the property itself must hold a
    // window. A missing property also gives Success, but with type 0 and count 0.
    return status == Success && type == XA_WINDOW && count == 1;
}

}  // namespace flipreel::x11
