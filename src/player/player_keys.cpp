// The five player keys, switched on and off together. The bindings are left alone: the player,
// the quit question and the help overlay choose the handlers.

#include <array>

#include "frame/program.hpp"

namespace flipreel {

namespace {

// Fn-F1, Fn-F2, Fn-F9, Up and Down, in the order their traps are switched.
constexpr std::array<int, 5> player_traps{key_trap::function(1), key_trap::function(2), key_trap::function(9),
                                          key_trap::up, key_trap::down};

}  // namespace

void Program::enable_keys() {
    auto frame = console_.enter_routine(point("enable_keys"));
    for (const int trap : player_traps) console_.enable_key_trap(trap, point("enable_keys_trap_on"));
}

void Program::disable_keys() {
    auto frame = console_.enter_routine(point("disable_keys"));
    for (const int trap : player_traps) console_.disable_key_trap(trap, point("disable_keys_trap_off"));
}

}  // namespace flipreel
