#include "host/audio/sdl_audio.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace flipreel {

namespace {

constexpr int wanted_sample_rate_hz = 44'100;
constexpr int wanted_buffer_samples = 512;
constexpr std::int16_t device_amplitude = 6'000;

// The lag covers a few callback periods, so a tone announced at its start time is in the schedule
// before the callback reaches that time, however the device batches its requests.
constexpr int lag_buffers = 3;
constexpr Nanoseconds min_lag{40'000'000};
// Drift between the device's clock and ours is followed only past this, in steps small enough not
// to be heard; callback jitter below it leaves the stream alone.
constexpr Nanoseconds drift_tolerance{10'000'000};
constexpr Nanoseconds drift_step{1'000'000};

// Audio back-ends (ALSA above all) write diagnostics straight to standard error, which would land on
// the terminal the program draws on; they are sent to /dev/null while SDL starts or stops them.
class StderrSilenced {
public:
    StderrSilenced() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDERR_FILENO);
            ::close(null_fd);
        }
    }
    ~StderrSilenced() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    StderrSilenced(const StderrSilenced&) = delete;
    StderrSilenced& operator=(const StderrSilenced&) = delete;

private:
    int saved_ = -1;
};

void discard_log_message(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(const Clock& clock) {
    const StderrSilenced silenced;
    SDL_LogSetOutputFunction(discard_log_message, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Flipreel");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;

    // The object exists before the device so that the callback can be bound to it; the device opens
    // paused and starts only when everything is in place.
    std::unique_ptr<SdlAudio> audio(new SdlAudio(clock));
    SDL_AudioSpec wanted{};
    wanted.freq = wanted_sample_rate_hz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = wanted_buffer_samples;
    wanted.callback = fill_callback;
    wanted.userdata = audio.get();
    SDL_AudioSpec obtained{};
    audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                         SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (audio->device_ == 0) return nullptr;
    audio->wave_ = SquareWave(obtained.freq, device_amplitude);
    audio->lag_ = std::max(min_lag, sample_time(std::int64_t{lag_buffers} * obtained.samples, obtained.freq));
    SDL_PauseAudioDevice(audio->device_, 0);
    return audio;
}

SdlAudio::SdlAudio(const Clock& clock) : clock_(clock), wave_(wanted_sample_rate_hz, device_amplitude) {}

SdlAudio::~SdlAudio() {
    const StderrSilenced silenced;
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    tone_waiting_.notify_all();
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // returns once the callback has finished for good
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::play(const Tone& tone) {
    {
        const std::lock_guard lock(mutex_);
        tones_.push_back(tone);
    }
    tone_waiting_.notify_one();
}

void SdlAudio::stop() {
    const std::lock_guard lock(mutex_);
    tones_.clear();
}

void SdlAudio::fill_callback(void* self, std::uint8_t* stream, int length_bytes) {
    auto* samples = reinterpret_cast<std::int16_t*>(stream);
    const std::int64_t count = length_bytes / static_cast<int>(sizeof(std::int16_t));
    static_cast<SdlAudio*>(self)->fill(samples, count);
}

Nanoseconds SdlAudio::stream_time(std::int64_t sample) const {
    return anchor_time_ + flipreel::sample_time(sample - anchor_sample_, wave_.sample_rate_hz());
}

void SdlAudio::follow_clock() {
    const Nanoseconds target = clock_.now() - lag_;
    const Nanoseconds drift = anchored_ ? stream_time(next_sample_) - target : Nanoseconds{0};
    if (!anchored_ || drift > lag_ || drift < -lag_) {
        anchored_ = true;
        anchor_time_ = target;
        anchor_sample_ = next_sample_;
        return;
    }
    if (drift > drift_tolerance || drift < -drift_tolerance) anchor_time_ -= std::clamp(drift, -drift_step, drift_step);
    // Rebase now and then so that sample offsets stay small.
    if (next_sample_ - anchor_sample_ > std::int64_t{3600} * wave_.sample_rate_hz()) {
        anchor_time_ = stream_time(next_sample_);
        anchor_sample_ = next_sample_;
    }
}

void SdlAudio::fill(std::int16_t* samples, std::int64_t count) {
    std::unique_lock lock(mutex_);
    if (tones_.empty() && !closing_) {
        // Nothing to play: the device's thread sleeps here until a tone comes, instead of waking the
        // process for every buffer of silence (about 90 times a second). The device runs dry
        // meanwhile, and the stream starts afresh behind the clock when the tone comes.
        tone_waiting_.wait(lock, [this] { return !tones_.empty() || closing_; });
        anchored_ = false;
    }
    lock.unlock();
    follow_clock();
    lock.lock();
    for (std::int64_t i = 0; i < count; ++i) {
        const Nanoseconds t = stream_time(next_sample_ + i);
        while (!tones_.empty() && tone_end(tones_.front()) <= t) tones_.pop_front();
        const bool sounding = !tones_.empty() && tones_.front().start <= t;
        samples[i] = wave_.next(sounding ? tones_.front().frequency_hz : 0);
    }
    next_sample_ += count;
}

}  // namespace flipreel
