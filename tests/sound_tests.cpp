/*
 * Checks the timing, pitch and command parsing of Sound on a virtual clock, so no real time
 * passes. The fixture gives Sound two callbacks: one moves the clock to a deadline and notes it,
 * the other keeps the emitted tones, and the tests compare both with the clock afterwards. A new
 * sound starts where the one before it ends; beep returns without waiting for its own tone, while
 * play_music returns when its tone ends and leaves the rest running. Octave, tempo and schedule
 * live on in Sound between calls, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/sound.hpp"

namespace flipreel {
namespace {

constexpr Nanoseconds ticks(std::int64_t count) { return ticks_to_ns(count); }

// A type of its own, so that the tests' catch and EXPECT_THROW accept only an error raised through
// the sink.
struct RaisedError {
    ErrorCode code;
};

class ThrowingErrorSink final : public ErrorSink {
public:
    // Throwing keeps the promise not to return: the music string is abandoned at the faulty
    // command and the code reaches the test.
    [[noreturn]] void raise(ErrorCode code, const Where&) override { throw RaisedError{code}; }
};

// A sound on a virtual clock: waiting advances the clock to the deadline, emitted tones are kept.
class SoundTest : public ::testing::Test {
protected:
    VirtualClock clock;
    ThrowingErrorSink errors;
    std::vector<Tone> tones;
    std::vector<Nanoseconds> waits;
    // Must stay below the clock, the sink and the lists: members are built in order of
    // declaration, and this one takes references to the first two and has callbacks that use the
    // others.
    Sound sound{clock, errors,
                [this](Nanoseconds deadline) {
                    waits.push_back(deadline);
                    clock.advance_to(deadline);
                },
                [this](const Tone& tone) { tones.push_back(tone); }};

    void play(const std::string& music) { sound.play_music(music, Where::current()); }
};

void expect_tone(const Tone& tone, Nanoseconds start, int frequency_hz, std::int64_t tone_ticks) {
    EXPECT_EQ(tone.start, start);
    EXPECT_EQ(tone.frequency_hz, frequency_hz);
    EXPECT_EQ(tone.ticks, tone_ticks);
}

TEST_F(SoundTest, PlayMusic_ErrorToneReturnsWhenTheToneEndsAndLeavesItsRest) {
    play("o0t180c");

    // Tempo 180 gives 139776 / 720 = 194 ticks. Seven eighths sound (169) and one eighth rests
    // (24), each cut to whole ticks; the clock stops at 169 because the rest is not waited for.
    EXPECT_EQ(clock.now(), ticks(169));
    ASSERT_EQ(tones.size(), 2U);
    expect_tone(tones[0], Nanoseconds{0}, 65, 169);
    expect_tone(tones[1], ticks(169), 0, 24);
    // The speaker is silent 24 ticks after the call returned.
    EXPECT_EQ(sound.busy_until(), ticks(169) + ticks(24));
}

TEST_F(SoundTest, PlayMusic_AfterBeepWaitsForTheBeepToEnd) {
    sound.beep();
    EXPECT_EQ(clock.now(), Nanoseconds{0});  // the beep plays while the program goes on
    play("o0t180c");

    EXPECT_EQ(clock.now(), ticks(128) + ticks(169));
    // Each length is turned into nanoseconds by itself, so the sum of two may differ by one from
    // the conversion of 297 ticks at once.
    EXPECT_NEAR(static_cast<double>(clock.now().count()), static_cast<double>(ticks(297).count()), 1.0);
    ASSERT_EQ(tones.size(), 3U);
    expect_tone(tones[0], Nanoseconds{0}, 800, 128);
    expect_tone(tones[1], ticks(128), 65, 169);
    expect_tone(tones[2], ticks(128) + ticks(169), 0, 24);
}

TEST_F(SoundTest, Beep_TwiceInARowSoundsAsOneLongTone) {
    clock.advance_to(Nanoseconds{1'000'000});
    sound.beep();
    clock.advance_by(Nanoseconds{5'000});  // the program runs on a little before the second beep
    sound.beep();

    ASSERT_EQ(tones.size(), 2U);
    ASSERT_EQ(waits.size(), 1U);
    // The deadline counts from the start of the first beep; the 5,000 ns the program used up in
    // between do not move it.
    EXPECT_EQ(waits[0], Nanoseconds{1'000'000} + ticks(128));
    EXPECT_EQ(tones[1].start, tones[0].start + ticks_to_ns(tones[0].ticks));
    EXPECT_EQ(tones[0].frequency_hz, tones[1].frequency_hz);
    EXPECT_EQ(tones[0].ticks + tones[1].ticks, 256);
    // Neither call waited for its own tone.
    EXPECT_EQ(clock.now(), tones[1].start);
}

TEST_F(SoundTest, StartSound_LateWakeUpDoesNotShiftTheNextSound) {
    // A wait that overshoots its deadline (as a real sleep may) must not open a gap in the schedule.
    Sound late_sound{clock, errors, [this](Nanoseconds deadline) { clock.advance_to(deadline + Nanoseconds{300'000}); },
                     [this](const Tone& tone) { tones.push_back(tone); }};
    // The second beep wakes 300,000 ns late, yet its start is the planned end of the first, not
    // the time the clock shows by then.
    late_sound.beep();
    late_sound.beep();

    ASSERT_EQ(tones.size(), 2U);
    EXPECT_EQ(tones[1].start, ticks(128));
}

TEST_F(SoundTest, PlayMusic_ErrorToneTwiceKeepsTheRestBetweenTheTones) {
    play("o0t180c");
    play("o0t180c");

    ASSERT_EQ(tones.size(), 4U);
    // The second call first waits out the rest left by the first, so its tone starts at 169 + 24 =
    // 193 ticks.
    expect_tone(tones[2], ticks(169) + ticks(24), 65, 169);
    EXPECT_EQ(tones[2].start - (tones[0].start + ticks_to_ns(tones[0].ticks)), ticks(24));
    EXPECT_EQ(clock.now(), tones[2].start + ticks(169));
}

TEST_F(SoundTest, PlayMusic_CapitalsBlanksAndSemicolonsSoundTheSame) {
    play("o0t180c");
    const std::vector<Tone> small = tones;
    for (const std::string music : {"O0T180C", "o0;T180; C", " O 0 t 180 c ;"}) {
        tones.clear();
        // Drops the rest of the round before. Starts are not compared below, as the clock has
        // moved on since the first tune.
        sound.stop();
        clock.advance_by(ticks(1000));
        play(music);
        ASSERT_EQ(tones.size(), small.size()) << music;
        for (std::size_t i = 0; i < tones.size(); ++i) {
            EXPECT_EQ(tones[i].frequency_hz, small[i].frequency_hz) << music;
            EXPECT_EQ(tones[i].ticks, small[i].ticks) << music;
        }
    }
}

TEST_F(SoundTest, PlayMusic_SettingsPersistBetweenCalls) {
    EXPECT_EQ(sound.settings().octave, 4);
    EXPECT_EQ(sound.settings().tempo, 120);
    play("o0t180c");
    tones.clear();
    play("d");

    EXPECT_EQ(sound.settings().octave, 0);
    EXPECT_EQ(sound.settings().tempo, 180);
    ASSERT_EQ(tones.size(), 2U);
    // The note d plays in octave 0 and lasts 169 ticks although its string names neither octave
    // nor tempo.
    expect_tone(tones[0], ticks(169) + ticks(24), note_frequency_hz(2, 0), 169);
}

TEST_F(SoundTest, PlayMusic_DefaultsGiveAQuarterNoteAtTempo120InOctave4) {
    play("a");

    // d = 139776 / (120 * 4) = 291 ticks: 254 sounding, 36 resting.
    ASSERT_EQ(tones.size(), 2U);
    // The A of octave 6 is 7040 Hz, and two octaves down that is 7040 / 4 = 1760. The two lengths
    // add up to 290, not 291, since both are cut to whole ticks.
    expect_tone(tones[0], Nanoseconds{0}, 1760, 254);
    expect_tone(tones[1], ticks(254), 0, 36);
}

TEST_F(SoundTest, PlayMusic_SharpsAndFlats) {
    struct Case {
        const char* music;
        int frequency_hz;
    };
    // The same black key is reached from either side: c# and d- are both 4435 Hz. Lower octaves
    // divide the pitch of octave 6 and round: o0a- is 6645 / 64 = 103.8, so 104.
    const Case cases[] = {
        {"o6c#", 4435}, {"o6c+", 4435}, {"o6d-", 4435}, {"o6a-", 6645}, {"o6g#", 6645},
        {"o6b-", 7459}, {"o6e-", 4978}, {"o6g-", 5920}, {"o0a-", 104},  {"o3f#", 740},
    };
    for (const Case& c : cases) {
        tones.clear();
        play(c.music);
        ASSERT_FALSE(tones.empty()) << c.music;
        EXPECT_EQ(tones[0].frequency_hz, c.frequency_hz) << c.music;
    }
}

TEST_F(SoundTest, PlayMusic_FastestTempoStillRests) {
    play("t255c");
    // d = 139776 / 1020 = 137 ticks: 119 sounding, 17 resting.
    ASSERT_EQ(tones.size(), 2U);
    EXPECT_EQ(tones[0].ticks, 119);
    EXPECT_EQ(tones[1].ticks, 17);
}

TEST_F(SoundTest, PlayMusic_IllegalFunctionCall) {
    // Covers values just outside the range (o7, t31, t256), missing numbers, sharps and flats
    // where no black key lies between the notes (b#, c-, e#, f-), and commands or note lengths
    // this player does not take. In the last string the error comes after a valid note.
    const char* const cases[] = {
        "o7", "o",  "oc", "o-1", "t31", "t256", "t",  "t99999", "t000300", "b#",  "b+", "c-",
        "e#", "f-", "x",  "l4c", "p4",  "c4",   "c.", ">c",     "mb",      "n12", "#",  "o0t180c!",
    };
    for (const char* music : cases) {
        try {
            play(music);
            ADD_FAILURE() << music << " was accepted";
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.code, ErrorCode::illegal_function_call) << music;
        }
    }
}

TEST_F(SoundTest, PlayMusic_OutOfRangeValueChangesNothing) {
    play("o2t100");
    EXPECT_THROW(play("o9"), RaisedError);
    EXPECT_THROW(play("t20"), RaisedError);
    // A number is checked before it is stored, so a refused one leaves the last good octave and
    // tempo in force.
    EXPECT_EQ(sound.settings().octave, 2);
    EXPECT_EQ(sound.settings().tempo, 100);
    EXPECT_TRUE(tones.empty());
}

TEST_F(SoundTest, PlayMusic_NumberIsAtMostFiveDigits) {
    // "t00180" is tempo 180; a sixth digit would be a command of its own.
    play("t00180o00c");
    EXPECT_EQ(sound.settings().tempo, 180);
    EXPECT_EQ(sound.settings().octave, 0);
    // Leading zeros count as digits: 00180 is taken as the tempo and the 0 left over is refused.
    EXPECT_THROW(play("t001800"), RaisedError);
}

TEST_F(SoundTest, Stop_DiscardsTheSoundInProgress) {
    sound.beep();
    clock.advance_by(ticks(10));
    sound.stop();
    EXPECT_EQ(sound.busy_until(), clock.now());

    sound.beep();
    ASSERT_EQ(tones.size(), 2U);
    // The second beep starts at once, at 10 ticks instead of 128, and nothing is waited for. The
    // first tone stays in the list, because it was handed over when it began.
    EXPECT_EQ(tones[1].start, ticks(10));
    EXPECT_TRUE(waits.empty());
}

TEST(SoundPitch, NoteFrequency_OctavesOfC) {
    // Each octave down halves 4186 Hz and rounds to the nearest: 4186 / 4 = 1046.5 gives 1047,
    // 4186 / 64 = 65.4 gives 65.
    const int expected_c_hz[] = {65, 131, 262, 523, 1047, 2093, 4186};
    for (int octave = 0; octave <= 6; ++octave)
        EXPECT_EQ(note_frequency_hz(0, octave), expected_c_hz[octave]) << octave;
}

TEST(SoundPitch, NoteFrequency_HalvesRoundUp) {
    // Notes count in semitones from C = 0, so A is 9 and B is 11. The pitch of octave 6 is divided
    // by 2 for each octave below it.
    EXPECT_EQ(note_frequency_hz(9, 4), 1760);  // A 7040 / 4
    EXPECT_EQ(note_frequency_hz(9, 0), 110);
    EXPECT_EQ(note_frequency_hz(11, 5), 3951);  // B 7902 / 2 = 3951
    EXPECT_EQ(note_frequency_hz(10, 5), 3730);  // A sharp 7459 / 2 = 3729.5
    EXPECT_EQ(note_frequency_hz(1, 5), 2218);   // C sharp 4435 / 2 = 2217.5
    EXPECT_EQ(note_frequency_hz(11, 0), 123);   // B 7902 / 64 = 123.47
}

}  // namespace
}  // namespace flipreel
