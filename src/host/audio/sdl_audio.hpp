#pragma once
// The speaker on the machine's audio device, through SDL's audio subsystem only. Tones are scheduled
// on the console's clock; the device's callback renders them as square waves a short, fixed lag
// behind the clock, so every tone is known before its first sample is due and sounds for its ticks.
// While no tone is left to play the callback waits for one, so a silent program is not woken.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "console/clock.hpp"
#include "host/audio/audio_output.hpp"
#include "host/audio/square_wave.hpp"

namespace flipreel {

class SdlAudio final : public AudioOutput {
public:
    // The device, or nullptr when SDL's audio cannot start or no device opens (the program is then
    // silent; its waits do not depend on audio). SDL prints nothing and installs no signal handlers.
    static std::unique_ptr<SdlAudio> open(const Clock& clock);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void play(const Tone& tone) override;
    // Silences the speaker and drops every tone not yet played.
    void stop() override;

private:
    explicit SdlAudio(const Clock& clock);

    static void fill_callback(void* self, std::uint8_t* stream, int length_bytes);
    void fill(std::int16_t* samples, std::int64_t count);
    // Keeps the sample stream a fixed lag behind the clock, following slow drift between the device's
    // clock and ours in small steps and starting afresh after a stall.
    void follow_clock();
    [[nodiscard]] Nanoseconds stream_time(std::int64_t sample) const;

    const Clock& clock_;
    std::uint32_t device_ = 0;
    Nanoseconds lag_{0};

    std::mutex mutex_;  // guards tones_ and closing_
    std::deque<Tone> tones_;
    bool closing_ = false;
    std::condition_variable tone_waiting_;  // the callback's wait while nothing is to play

    // Touched only by the device's callback.
    SquareWave wave_;
    bool anchored_ = false;
    Nanoseconds anchor_time_{0};
    std::int64_t anchor_sample_ = 0;
    std::int64_t next_sample_ = 0;
};

}  // namespace flipreel
