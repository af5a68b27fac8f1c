#pragma once
// The speaker: the tick timer, the tone generator and the two sounds of the program (beep and the
// music strings of play_music). The tone schedule is the truth: the program's waits follow it, and
// the host renders it (audio device, WAV recording, or nothing).

#include <cstdint>
#include <functional>
#include <string_view>

#include "console/clock.hpp"
#include "console/error_sink.hpp"
#include "console/host_port.hpp"

namespace flipreel {

// Note frequency in Hz for a semitone 0-11 (C to B) in octave 0-6, from the octave-6 table.
int note_frequency_hz(int semitone, int octave);

class Sound {
public:
    struct Settings {
        int octave = 4;
        int tempo = 120;
        int note_length = 4;
    };

    // wait_until blocks the program's thread until the clock reaches a deadline, taking key presses
    // as they come but dispatching nothing; emit hands a started tone to the host.
    Sound(const Clock& clock, ErrorSink& errors, std::function<void(Nanoseconds)> wait_until,
          std::function<void(const Tone&)> emit);

    // Start a sound of frequency_hz (0: silence) for the given ticks, after waiting until no sound
    // is in progress.
    void start_sound(int frequency_hz, std::int64_t ticks);
    void beep();
    void play_music(std::string_view music, const Where& where);
    // Discard what is queued and silence the speaker (the end of the program).
    void stop();

    [[nodiscard]] const Settings& settings() const { return settings_; }
    // When the sound in progress (and any that follows it without a gap) ends.
    [[nodiscard]] Nanoseconds busy_until() const { return busy_until_; }

private:
    const Clock& clock_;
    ErrorSink& errors_;
    std::function<void(Nanoseconds)> wait_until_;
    std::function<void(const Tone&)> emit_;
    Settings settings_;
    // The schedule runs in exact ticks from its own start so that back-to-back sounds never drift.
    Nanoseconds busy_until_{0};
};

}  // namespace flipreel
