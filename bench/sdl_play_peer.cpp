// The reference of the window's processor time at the fastest speed: a trivial SDL2 program that
// opens a window of the player's size (960x720) and, every 32 ms, fills it with the next of two colours and
// shows it, sleeping between pictures. It stops on the close button or after --seconds N. Nothing of flipreel.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int seconds = 0;  // 0: until the window is closed
    if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) seconds = std::atoi(argv[2]);
    // The window's pixels in memory shared with the X server, as the player's are: no GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("sdl-play-peer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960, 720, SDL_WINDOW_SHOWN);
    if (window == nullptr) return 1;
    const Uint32 start = SDL_GetTicks();
    Uint32 next = start;
    bool running = true;
    for (int flip = 0; running; ++flip) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) break;
        const Uint8 blue = (flip % 2 == 0) ? 170 : 85;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, blue));
        SDL_UpdateWindowSurface(window);
        next += 32;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) running = false;
        }
        const Uint32 now = SDL_GetTicks();
        if (seconds > 0 && now - start >= static_cast<Uint32>(seconds) * 1000U) running = false;
        if (static_cast<Sint32>(next - now) > 0) SDL_Delay(next - now);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
