#pragma once
// The speaker's device, opened on a thread of its own. Asking for an audio device can take a tenth of
// a second or more (the audio library loaded, its drivers tried in turn), and the program must not
// wait for it before showing its first screen.
//
// Tones keep the console's schedule: a tone asked for while the device is still opening waits here
// with its start time and is handed to the device once it is ready, which then plays what is left of
// it at its place on the clock (the device runs a short lag behind the clock, so a device that opens
// within that lag loses nothing). A tone over before the device was ready is not heard; later tones
// are never shifted to make room for it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "console/clock.hpp"
#include "host/audio/audio_output.hpp"

namespace flipreel {

class DeferredAudio final : public AudioOutput {
public:
    // Opens the device; nullptr for silence, with the reason in error when there is one to tell.
    using Opener = std::function<std::unique_ptr<AudioOutput>(std::string& error)>;

    DeferredAudio(const Clock& clock, Opener open) : clock_(clock), open_(std::move(open)) {}
    // Waits for the opening to finish (it cannot be interrupted), then closes the device.
    ~DeferredAudio() override;
    DeferredAudio(const DeferredAudio&) = delete;
    DeferredAudio& operator=(const DeferredAudio&) = delete;

    // Starts opening the device on the thread. The thread takes none of the process's signals: they
    // reach the threads that handle them.
    void start();
    // Blocks until the opening has finished (at once when it never started); whether a device opened.
    bool wait_until_open();
    // Why no device opened, when there is something to tell; read after wait_until_open.
    [[nodiscard]] const std::string& error() const { return error_; }

    void play(const Tone& tone) override;
    void stop() override;

private:
    void open_device();

    const Clock& clock_;
    Opener open_;
    std::thread opener_;
    std::string error_;

    std::mutex mutex_;  // guards what follows
    std::condition_variable finished_;
    bool opening_ = false;
    std::unique_ptr<AudioOutput> device_;
    std::deque<Tone> waiting_;  // asked for while the device opens
};

}  // namespace flipreel
