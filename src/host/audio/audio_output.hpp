#pragma once
// Where the speaker's tones go: an audio device, a recording, or several at once.

#include "console/host_port.hpp"

namespace flipreel {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void play(const Tone&) = 0;
    virtual void stop() = 0;
};

}  // namespace flipreel
