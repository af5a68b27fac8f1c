/*
 * Runs the program's outermost routine and its key-trap handlers, with one bounded stack recording
 * what each return goes back to. Transfers are thrown as exceptions and caught in the loop of run,
 * which starts the next routine once the C++ stack has unwound. RoutineFrame ties a return point
 * to a scope and polls on entry.
 */
#include "console/control_flow.hpp"

#include "console/console.hpp"
#include "console/failure_points.hpp"

namespace flipreel {

void ControlFlow::power_on() {
    held_ = false;
    depth_ = 0;
    entry_without_push_ = false;
}

void ControlFlow::run(Routine first) {
    Routine current = std::move(first);
    for (;;) {
        try {
            truncate(0);
            entry_without_push_ = true;
            current.body();
            return;
        } catch (Transfer& transfer) {
            current = std::move(transfer.next);
        }
    }
}

void ControlFlow::push_routine(const Where& where) {
    if (depth_ >= max_return_points) errors_.raise(ErrorCode::out_of_memory, where);
    stack_[depth_++] = ReturnPoint{0};
}

void ControlFlow::dispatch_one() {
    // Checked before begin_dispatch, so that running out of room leaves the queue as it was.
    if (depth_ >= max_return_points) errors_.raise(ErrorCode::out_of_memory, console_point("dispatch_trap"));
    // A copy of the handler: it may rebind its own trap while it runs.
    const Keyboard::Dispatch dispatch = keyboard_.begin_dispatch();
    const std::size_t frame = depth_;
    stack_[depth_++] = ReturnPoint{dispatch.trap};
    entry_without_push_ = true;
    try {
        dispatch.handler.body();
    } catch (...) {
        entry_without_push_ = false;
        truncate(frame);
        throw;
    }
    entry_without_push_ = false;
    // The handler returned: return_from_trap.
    truncate(frame);
    keyboard_.end_dispatch(dispatch.trap);
}

void ControlFlow::leave_routine_to(Routine routine) {
    if (depth_ > 0 && stack_[depth_ - 1].trap != 0) keyboard_.end_dispatch(stack_[depth_ - 1].trap);
    // The frames unwound by the throw cannot bring points back, since truncate only lowers the
    // depth.
    depth_ = 0;
    throw Transfer{std::move(routine)};
}

RoutineFrame::RoutineFrame(Console& console, const Where& where)
    : flow_(console.control_), depth_before_(flow_.depth()) {
    if (!flow_.take_entry_without_push()) flow_.push_routine(where);
    // If poll throws, the destructor does not run, and the pushed point is left to an outer
    // truncate.
    console.poll();
}

RoutineFrame::~RoutineFrame() { flow_.truncate(depth_before_); }

}  // namespace flipreel
