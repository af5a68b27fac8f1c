// Arbitrary music strings, played one after the other (the input split at NUL bytes) through the
// sound model on its own and through the console on the headless host. Each call either succeeds
// or raises "Illegal function call"; every wait ends within the length of the notes it plays; the
// tones follow each other without overlap; and both ways of playing agree tone for tone.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "fuzz_support.hpp"
#include "host/headless/headless_host.hpp"

namespace {

using namespace flipreel;
using flipreel::fuzzing::check;

struct RaisedError {
    ErrorCode code;
};

class ThrowingSink final : public ErrorSink {
public:
    [[noreturn]] void raise(ErrorCode code, const Where&) override { throw RaisedError{code}; }
};

// The longest note: tempo 32 at note length 4, tone and rest together, in ticks.
constexpr std::int64_t longest_note_ticks = 139'776 / (32 * 4);

// An upper bound of the time that playing music can take: every character a note at the slowest tempo,
// after a sound already in progress of at most one note.
Nanoseconds time_bound(std::string_view music) {
    return ticks_to_ns(longest_note_ticks * static_cast<std::int64_t>(music.size() + 1)) + Nanoseconds{1'000'000};
}

void check_settings(const Sound::Settings& settings) {
    check(settings.octave >= 0 && settings.octave <= 6, "octave out of range");
    check(settings.tempo >= 32 && settings.tempo <= 255, "tempo out of range");
    check(settings.note_length == 4, "the note length changed");
}

void check_schedule(const std::vector<Tone>& tones) {
    for (std::size_t i = 0; i < tones.size(); ++i) {
        check(tones[i].ticks >= 1 && tones[i].ticks <= longest_note_ticks, "a tone of impossible length");
        check(tones[i].frequency_hz >= 0 && tones[i].frequency_hz <= 7902, "a tone of impossible pitch");
        if (i > 0) {
            check(tones[i].start >= tones[i - 1].start + ticks_to_ns(tones[i - 1].ticks), "two tones overlap");
        }
    }
}

std::vector<std::string_view> split_at_nul(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t nul = text.find('\0', from);
        parts.push_back(text.substr(from, nul == std::string_view::npos ? std::string_view::npos : nul - from));
        if (nul == std::string_view::npos) return parts;
        from = nul + 1;
    }
}

struct Outcome {
    std::optional<ErrorCode> error;
    std::vector<Tone> tones;
};

// The sound model alone, its waits advancing a virtual clock.
std::vector<Outcome> play_on_sound_model(const std::vector<std::string_view>& strings) {
    VirtualClock clock;
    ThrowingSink sink;
    std::vector<Tone> tones;
    Sound sound(
        clock, sink,
        [&clock](Nanoseconds deadline) {
            check(deadline > clock.now(), "a wait for a moment already past");
            clock.advance_to(deadline);
        },
        [&tones](const Tone& tone) { tones.push_back(tone); });

    std::vector<Outcome> outcomes;
    for (const std::string_view music : strings) {
        const Nanoseconds started = clock.now();
        tones.clear();
        Outcome outcome;
        try {
            sound.play_music(music, Where::current());
        } catch (const RaisedError& raised) {
            outcome.error = raised.code;
        }
        check(clock.now() - started <= time_bound(music), "play_music waited longer than its notes");
        if (!tones.empty())
            check(clock.now() <= tones.back().start, "play_music waited past the start of its last sound");
        check_settings(sound.settings());
        outcome.tones = tones;
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

// The console on the headless host, under an error handler.
std::vector<Outcome> play_on_console(const std::vector<std::string_view>& strings) {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};

    std::vector<Outcome> outcomes;
    for (const std::string_view music : strings) {
        const Nanoseconds started = clock.now();
        // A wait that runs past the bound ends the run with ScriptExhausted instead of hanging.
        host.set_time_limit(started + time_bound(music));
        host.clear_tones();
        Outcome outcome;
        console.set_error_handler();
        try {
            console.play_music(music);
        } catch (const TrappedError& trapped) {
            outcome.error = trapped.code;
            console.resume_at();
        } catch (const ScriptExhausted&) {
            fuzzing::fail("play_music waited longer than its notes");
        }
        console.clear_error_handler();
        check_settings(console.sound().settings());
        outcome.tones = host.tones();
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

bool same_sounds(const std::vector<Tone>& a, const std::vector<Tone>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Tone& x, const Tone& y) {
        return x.frequency_hz == y.frequency_hz && x.ticks == y.ticks;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> strings = split_at_nul(fuzzing::as_text(std::span(data, size)));
    const std::vector<Outcome> model = play_on_sound_model(strings);
    const std::vector<Outcome> console = play_on_console(strings);
    std::vector<Tone> all_tones;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (model[i].error) check(*model[i].error == ErrorCode::illegal_function_call, "an error other than 5");
        check(model[i].error == console[i].error, "the console and the sound model disagree on the outcome");
        check(same_sounds(model[i].tones, console[i].tones), "the console and the sound model play different tones");
        all_tones.insert(all_tones.end(), console[i].tones.begin(), console[i].tones.end());
    }
    check_schedule(all_tones);
    return 0;
}
