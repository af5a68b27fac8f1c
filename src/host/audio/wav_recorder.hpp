#pragma once
// A recording of the speaker: every tone and every silence between them, from clock time 0 to the end,
// written as a mono 16-bit PCM WAV file while the program runs. What has sounded is written out as it
// goes and the header is kept telling of it, so the file is readable at any moment: after a crash up
// to about the last half second, after every other way out (the end, an error report, a terminating
// signal, the editor launch) up to the end.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/clock.hpp"
#include "host/audio/audio_output.hpp"
#include "host/audio/square_wave.hpp"

namespace flipreel {

class WavRecorder final : public AudioOutput {
public:
    static constexpr int sample_rate_hz = 44'100;
    // While the program runs, what has sounded is written out this often, up to the clock's time
    // less the settle time (a tone may be handed over a moment after its start).
    static constexpr Nanoseconds flush_period{500'000'000};
    static constexpr Nanoseconds settle_time{200'000'000};

    enum class Flushing : std::uint8_t {
        periodic,    // a thread of its own writes out every flush_period (the clock must be thread-safe)
        on_request,  // only flush() and finish() write
    };

    // Opens path for the recording: created, or emptied when it is a regular file. Throws
    // SetupError (output_file) with a message for the user when it cannot hold one: a missing folder, a
    // folder, anything but a regular file (never opened, so a FIFO cannot hold the program up), a
    // file that does not take the header.
    WavRecorder(const std::filesystem::path& path, const Clock& clock, Flushing flushing = Flushing::on_request);
    // Finishes the file if finish() has not.
    ~WavRecorder() override;
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    void play(const Tone& tone) override;
    // Cuts the tone in progress at the clock's present time.
    void stop() override;

    // Writes out what has sounded up to the clock's present time less the settle time. False once a
    // write has failed.
    bool flush();
    // Writes out the rest, up to the later of the clock's present time and the end of the last tone,
    // and closes the file. Only the first call writes; every call returns whether the whole
    // recording was written. Run for every recording still open when the process exits.
    bool finish();
    // Why the first failed write failed (strerror's text), or empty.
    [[nodiscard]] std::string failure() const;

private:
    struct Segment {
        Nanoseconds start;
        Nanoseconds end;
        int frequency_hz;
    };

    void write_until(Nanoseconds end);  // with the lock held
    void write_header();                // with the lock held
    void note_failure();                // with the lock held, errno as the failed call left it
    void flush_periodically();

    int fd_ = -1;
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::deque<Segment> segments_;  // the tones not yet written out completely
    SquareWave wave_;
    std::int64_t samples_written_ = 0;
    bool failed_ = false;
    int failure_errno_ = 0;
    std::optional<bool> finished_;
    std::thread flusher_;
    std::condition_variable stop_flushing_;
    bool stopping_ = false;
};

}  // namespace flipreel
