#pragma once
// A recording of the speaker: every tone and every silence between them, from clock time 0 to the end,
// written as a mono 16-bit PCM WAV file.

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "console/clock.hpp"
#include "host/audio/audio_output.hpp"

namespace flipreel {

class WavRecorder final : public AudioOutput {
public:
    static constexpr int sample_rate_hz = 44'100;

    WavRecorder(std::filesystem::path path, const Clock& clock);
    // Writes the file if finish() has not.
    ~WavRecorder() override;
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    void play(const Tone& tone) override;
    // Cuts the tone in progress at the clock's present time.
    void stop() override;

    // Writes the file, up to the later of the clock's present time and the end of the last tone.
    // Only the first call writes; every call returns whether the file was written.
    bool finish();

private:
    struct Segment {
        Nanoseconds start;
        Nanoseconds end;
        int frequency_hz;
    };

    bool write_file(Nanoseconds end) const;

    std::filesystem::path path_;
    const Clock& clock_;
    std::mutex mutex_;
    std::vector<Segment> segments_;
    std::optional<bool> written_;
};

}  // namespace flipreel
