#pragma once
// A front-end for a machine that only loads and plays to a schedule of its own: nothing to show,
// nothing typed, and a wait is a fault of the caller's (the loader stopped where it should not).

#include <vector>

#include "console/host_port.hpp"
#include "export/export_error.hpp"

namespace flipreel::exporting {

class SilentHost final : public Host {
public:
    void present(const DisplayView& /*view*/) override {}
    void wait_events(Nanoseconds /*deadline*/, std::vector<KeyEvent>& /*events*/) override {
        throw ExportError("the loader stopped to wait");
    }
    void take_events(std::vector<KeyEvent>& /*events*/) override {}
    void play_tone(const Tone& /*tone*/) override {}
    void stop_sound() override {}
    void restore() override {}
    InputSignal& input_signal() override { return input_signal_; }

private:
    InputSignal input_signal_;
};

}  // namespace flipreel::exporting
