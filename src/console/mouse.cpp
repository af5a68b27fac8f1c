/*
 * Takes pointer events while the driver is on: each updates the position and held buttons at once,
 * then joins the queue for read_event, so the state can be ahead of the events read so far.
 */
#include "console/mouse.hpp"

#include <algorithm>

namespace flipreel {

void Mouse::report(const PointerEvent& event) {
    if (!on_) return;
    // Done before the limit check, so a move that the full queue drops still updates the position.
    follow(event);
    if (queue_.size() >= queue_limit) {
        const auto is_move = [](const PointerEvent& e) { return e.kind == PointerEvent::Kind::move; };
        if (is_move(event)) return;
        const auto oldest_move = std::find_if(queue_.begin(), queue_.end(), is_move);
        if (oldest_move == queue_.end()) return;
        queue_.erase(oldest_move);
    }
    queue_.push_back(event);
}

std::optional<PointerEvent> Mouse::read_event() {
    if (queue_.empty()) return std::nullopt;
    const PointerEvent event = queue_.front();
    queue_.pop_front();
    return event;
}

void Mouse::follow(const PointerEvent& event) {
    state_.row = event.row;
    state_.column = event.column;
    const auto button = static_cast<std::size_t>(event.button);
    if (event.button == PointerButton::none) return;
    if (event.kind == PointerEvent::Kind::press) state_.held.set(button);
    if (event.kind == PointerEvent::Kind::release) state_.held.reset(button);
}

}  // namespace flipreel
