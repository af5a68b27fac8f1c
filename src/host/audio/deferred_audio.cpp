#include "host/audio/deferred_audio.hpp"

#include <pthread.h>

#include <csignal>

#include "host/audio/square_wave.hpp"

namespace flipreel {

namespace {

// A tone that ended this long ago can no longer be heard on any device; the waiting ones are pruned
// by it, so a device that never finishes opening holds only a few.
constexpr Nanoseconds waiting_horizon{1'000'000'000};

// The signals the program handles on its own threads. Faults (segmentation, bus, arithmetic,
// illegal instruction) and abort stay deliverable: they belong to the thread that causes them.
sigset_t handled_signals() {
    sigset_t set{};
    sigemptyset(&set);
    for (const int signal_number :
         {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP, SIGCONT, SIGUSR1, SIGUSR2, SIGALRM, SIGCHLD})
        sigaddset(&set, signal_number);
    return set;
}

}  // namespace

DeferredAudio::~DeferredAudio() {
    if (opener_.joinable()) opener_.join();
    // The device goes before the tones and the lock it may still use.
    const std::lock_guard lock(mutex_);
    device_.reset();
}

void DeferredAudio::start() {
    if (opener_.joinable() || !open_) return;
    {
        const std::lock_guard lock(mutex_);
        opening_ = true;
    }
    // The new thread (and every thread the audio library starts from it) inherits this mask.
    const sigset_t blocked = handled_signals();
    sigset_t previous{};
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    try {
        opener_ = std::thread([this] { open_device(); });
    } catch (...) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        const std::lock_guard lock(mutex_);
        opening_ = false;
        throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void DeferredAudio::open_device() {
    std::string error;
    std::unique_ptr<AudioOutput> device;
    try {
        device = open_(error);
    } catch (const std::exception& failure) {
        error = failure.what();
    } catch (...) {
        error = "the audio device could not be opened";
    }
    const std::lock_guard lock(mutex_);
    if (device) {
        for (const Tone& tone : waiting_) device->play(tone);
    }
    waiting_.clear();
    device_ = std::move(device);
    error_ = std::move(error);
    opening_ = false;
    finished_.notify_all();
}

bool DeferredAudio::wait_until_open() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return !opening_; });
    return device_ != nullptr;
}

void DeferredAudio::play(const Tone& tone) {
    const std::lock_guard lock(mutex_);
    if (!opening_) {
        if (device_) device_->play(tone);
        return;
    }
    const Nanoseconds horizon = clock_.now() - waiting_horizon;
    while (!waiting_.empty() && tone_end(waiting_.front()) < horizon) waiting_.pop_front();
    waiting_.push_back(tone);
}

void DeferredAudio::stop() {
    const std::lock_guard lock(mutex_);
    waiting_.clear();
    if (device_) device_->stop();
}

}  // namespace flipreel
