#include "console/sound.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace flipreel {

namespace {

// clang-format off
// Octave 6 of the equal-tempered scale with A = 7040 Hz, rounded to whole hertz.
constexpr std::array<int, 12> octave_6_hz{
    4186,  // C
    4435,  // C sharp
    4699,  // D
    4978,  // D sharp
    5274,  // E
    5588,  // F
    5920,  // F sharp
    6272,  // G
    6645,  // G sharp
    7040,  // A
    7459,  // A sharp
    7902,  // B
};
// clang-format on
static_assert(octave_6_hz.size() == 12);

constexpr int lowest_octave = 0;
constexpr int highest_octave = 6;
constexpr int slowest_tempo = 32;
constexpr int fastest_tempo = 255;
constexpr int max_number_digits = 5;

// Whole notes at tempo 1 last this many ticks: 4 quarter notes of 60 s at 582.6 ticks per second.
constexpr std::int64_t ticks_per_whole_note_at_tempo_1 = 139'776;

constexpr int beep_frequency_hz = 800;
constexpr std::int64_t beep_ticks = 128;

// Semitone of a natural note letter (C = 0), or nothing for another letter.
std::optional<int> natural_semitone(char letter) {
    switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return std::nullopt;
    }
}

// Reads a music string: letters of either case, blanks and ';' skipped.
class MusicReader {
public:
    explicit MusicReader(std::string_view music) : music_(music) {}

    [[nodiscard]] bool at_end() {
        skip_separators();
        return position_ >= music_.size();
    }
    char take() {
        skip_separators();
        return static_cast<char>(std::toupper(static_cast<unsigned char>(music_[position_++])));
    }
    // A following '#', '+' or '-', taken; 0 when there is none.
    char take_accidental() {
        skip_separators();
        if (position_ < music_.size() &&
            (music_[position_] == '#' || music_[position_] == '+' || music_[position_] == '-'))
            return music_[position_++];
        return 0;
    }
    // A run of up to five digits, or nothing when no digit follows.
    std::optional<int> take_number() {
        skip_separators();
        int value = 0;
        int digits = 0;
        while (digits < max_number_digits && position_ < music_.size() &&
               std::isdigit(static_cast<unsigned char>(music_[position_]))) {
            value = value * 10 + (music_[position_++] - '0');
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }

private:
    void skip_separators() {
        while (position_ < music_.size() && (music_[position_] == ' ' || music_[position_] == ';')) ++position_;
    }

    std::string_view music_;
    std::size_t position_ = 0;
};

}  // namespace

int note_frequency_hz(int semitone, int octave) {
    if (semitone < 0 || semitone >= static_cast<int>(octave_6_hz.size()) || octave < lowest_octave ||
        octave > highest_octave)
        return 0;
    const int shift = highest_octave - octave;
    if (shift == 0) return octave_6_hz[static_cast<std::size_t>(semitone)];
    // Divide by 2^shift, halves rounded up.
    return (octave_6_hz[static_cast<std::size_t>(semitone)] + (1 << (shift - 1))) >> shift;
}

Sound::Sound(const Clock& clock, ErrorSink& errors, std::function<void(Nanoseconds)> wait_until,
             std::function<void(const Tone&)> emit)
    : clock_(clock), errors_(errors), wait_until_(std::move(wait_until)), emit_(std::move(emit)) {}

void Sound::start_sound(int frequency_hz, std::int64_t ticks) {
    const Nanoseconds now = clock_.now();
    // The next sound takes over exactly when the one in progress ends, however late the wait
    // returns, so that sounds in a row join without a gap.
    const Nanoseconds start = std::max(now, busy_until_);
    if (start > now) wait_until_(start);
    const Tone tone{start, frequency_hz, ticks};
    busy_until_ = start + ticks_to_ns(ticks);
    emit_(tone);
}

void Sound::beep() { start_sound(beep_frequency_hz, beep_ticks); }

void Sound::play_music(std::string_view music, const Where& where) {
    MusicReader reader(music);
    const auto number_in = [&](int low, int high) {
        const std::optional<int> number = reader.take_number();
        if (!number || *number < low || *number > high) errors_.raise(ErrorCode::illegal_function_call, where);
        return *number;
    };
    while (!reader.at_end()) {
        const char command = reader.take();
        if (command == 'O') {
            settings_.octave = number_in(lowest_octave, highest_octave);
        } else if (command == 'T') {
            settings_.tempo = number_in(slowest_tempo, fastest_tempo);
        } else if (const std::optional<int> natural = natural_semitone(command)) {
            int semitone = *natural;
            const char accidental = reader.take_accidental();
            // No note lies between B and C or between E and F; a flat is the sharp a semitone lower.
            if (accidental == '#' || accidental == '+') {
                if (command == 'B' || command == 'E') errors_.raise(ErrorCode::illegal_function_call, where);
                ++semitone;
            } else if (accidental == '-') {
                if (command == 'C' || command == 'F') errors_.raise(ErrorCode::illegal_function_call, where);
                --semitone;
            }
            const std::int64_t length_ticks =
                ticks_per_whole_note_at_tempo_1 / (static_cast<std::int64_t>(settings_.tempo) * settings_.note_length);
            // Normal articulation: the note sounds 7/8 of its length and rests the other 1/8.
            start_sound(note_frequency_hz(semitone, settings_.octave), std::max<std::int64_t>(1, length_ticks * 7 / 8));
            if (const std::int64_t rest_ticks = length_ticks / 8; rest_ticks != 0) start_sound(0, rest_ticks);
        } else {
            errors_.raise(ErrorCode::illegal_function_call, where);
        }
    }
}

void Sound::stop() { busy_until_ = clock_.now(); }

}  // namespace flipreel
