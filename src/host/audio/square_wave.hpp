#pragma once
// The speaker's square wave as samples, shared by the audio device and the recording. The speaker is
// driven by timer channel 2, so a tone of f Hz really sounds at 1,193,180 / floor(1,193,180 / f) Hz;
// the phase is counted in exact timer clocks, so a long tone never drifts off its pitch.

#include <cstdint>

#include "console/clock.hpp"
#include "console/host_port.hpp"

namespace flipreel {

// The timer divisor for a tone, or 0 for silence (a rest, or a frequency the timer cannot make).
constexpr std::int64_t speaker_divisor(int frequency_hz) {
    if (frequency_hz <= 0) return 0;
    const std::int64_t divisor = timer_clock_hz / frequency_hz;
    return divisor > 65'535 ? 0 : divisor;
}

constexpr Nanoseconds tone_end(const Tone& tone) { return tone.start + ticks_to_ns(tone.ticks); }

// Clock time of sample n of a stream at sample_rate_hz whose sample 0 is at time 0.
constexpr Nanoseconds sample_time(std::int64_t sample, int sample_rate_hz) {
    return Nanoseconds{sample * 1'000'000'000LL / sample_rate_hz};
}

class SquareWave {
public:
    SquareWave(int sample_rate_hz, std::int16_t amplitude) : sample_rate_hz_(sample_rate_hz), amplitude_(amplitude) {}

    // The next sample of the speaker sounding frequency_hz (0: silent). A tone that follows silence
    // starts at the beginning of its high half; a tone that goes on (two beeps in a row) keeps its phase.
    std::int16_t next(int frequency_hz) {
        const std::int64_t divisor = speaker_divisor(frequency_hz);
        if (divisor == 0) {
            phase_ = 0;
            return 0;
        }
        // The phase counts timer clocks times the sample rate: one sample is timer_clock_hz of them.
        const std::int64_t period = divisor * sample_rate_hz_;
        phase_ %= period;
        const bool high = phase_ < period / 2;
        phase_ += timer_clock_hz;
        return high ? amplitude_ : static_cast<std::int16_t>(-amplitude_);
    }

    [[nodiscard]] int sample_rate_hz() const { return sample_rate_hz_; }

private:
    int sample_rate_hz_;
    std::int16_t amplitude_;
    std::int64_t phase_ = 0;
};

}  // namespace flipreel
