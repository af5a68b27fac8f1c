#pragma once
// The player's speeds: the delay between pages in auto mode, in iterations of about a millisecond,
// halved by the faster key and doubled by the slower one, between the fastest and the slowest.

#include <string>

namespace flipreel {

inline constexpr int start_frame_delay = 512;
inline constexpr int fastest_frame_delay = 32;
inline constexpr int slowest_frame_delay = 4096;

// Whether a delay is one of the player's speeds: a power of two from the fastest to the slowest.
[[nodiscard]] constexpr bool is_frame_delay(int iterations) {
    for (int delay = fastest_frame_delay; delay <= slowest_frame_delay; delay *= 2) {
        if (delay == iterations) return true;
    }
    return false;
}

// The speeds as a list for a message: "32, 64, ... 4096".
[[nodiscard]] inline std::string frame_delays_text() {
    std::string text;
    for (int delay = fastest_frame_delay; delay <= slowest_frame_delay; delay *= 2) {
        if (!text.empty()) text += ", ";
        text += std::to_string(delay);
    }
    return text;
}

}  // namespace flipreel
