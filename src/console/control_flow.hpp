#pragma once
// The flow of control of the program: routine frames on the one stack of return points that routine
// calls and key-trap dispatches share, the dispatch of a queued trap at a polling point, leaving
// routines, and the trampoline at the outermost level that transfers continue at.

#include <array>
#include <cstddef>

#include "console/error_sink.hpp"
#include "console/errors.hpp"
#include "console/keyboard.hpp"

namespace flipreel {

class Console;

class ControlFlow {
public:
    // Deeper than the program ever nests; a push beyond raises "Out of memory".
    static constexpr std::size_t max_return_points = 48;

    // The trap marks and the queue of traps waiting for dispatch are the keyboard's.
    ControlFlow(Keyboard& keyboard, ErrorSink& errors) : keyboard_(keyboard), errors_(errors) {}

    // No return points, dispatch not held.
    void power_on();

    // Run routine as the outermost flow; transfers (leave_routine_to, go_to) continue here without
    // growing the C++ stack. Returns when the outermost routine returns; anything else passes through.
    void run(Routine first);

    // The dispatch part of a polling point: the first queued trap's handler runs, unless an error is
    // being handled.
    void dispatch_if_queued() {
        if (keyboard_.queue_size() != 0 && !held_) dispatch_one();
    }
    // Dispatch is held back while an error is handled.
    void hold_dispatch(bool held) { held_ = held; }

    // Return points.
    [[nodiscard]] std::size_t depth() const { return depth_; }
    void push_routine(const Where& where);
    void truncate(std::size_t depth) {
        if (depth < depth_) depth_ = depth;
    }
    // The next routine entered is a dispatched handler or the outermost flow: it pushes nothing.
    [[nodiscard]] bool take_entry_without_push() {
        const bool value = entry_without_push_;
        entry_without_push_ = false;
        return value;
    }

    // Treat the innermost return point as a return would, drop all of them and continue at routine.
    [[noreturn]] void leave_routine_to(Routine routine);
    // A direct transfer between screens: continue at routine as the new outermost flow.
    [[noreturn]] static void go_to(Routine routine) { throw Transfer{std::move(routine)}; }

private:
    struct ReturnPoint {
        int trap = 0;  // 0 for a routine call
    };

    void dispatch_one();

    Keyboard& keyboard_;
    ErrorSink& errors_;
    bool held_ = false;
    std::array<ReturnPoint, max_return_points> stack_{};
    std::size_t depth_ = 0;
    bool entry_without_push_ = false;
};

// The return point of a routine call and the routine's first step, a polling point. Every routine
// of the program opens with one: `auto frame = console.enter_routine();`.
class [[nodiscard]] RoutineFrame {
public:
    RoutineFrame(Console& console, const Where& where);
    ~RoutineFrame();
    RoutineFrame(const RoutineFrame&) = delete;
    RoutineFrame& operator=(const RoutineFrame&) = delete;
    RoutineFrame(RoutineFrame&&) = delete;
    RoutineFrame& operator=(RoutineFrame&&) = delete;

private:
    ControlFlow& flow_;
    std::size_t depth_before_;
};

}  // namespace flipreel
