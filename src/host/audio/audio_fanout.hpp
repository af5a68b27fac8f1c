#pragma once
// Several audio outputs at once (the device and a recording); each hears every tone.

#include <vector>

#include "host/audio/audio_output.hpp"

namespace flipreel {

class AudioFanout final : public AudioOutput {
public:
    // The output is not owned and must outlive the fan-out's use.
    void add(AudioOutput& output) { outputs_.push_back(&output); }
    [[nodiscard]] bool empty() const { return outputs_.empty(); }

    void play(const Tone& tone) override {
        for (AudioOutput* output : outputs_) output->play(tone);
    }
    void stop() override {
        for (AudioOutput* output : outputs_) output->stop();
    }

private:
    std::vector<AudioOutput*> outputs_;
};

}  // namespace flipreel
