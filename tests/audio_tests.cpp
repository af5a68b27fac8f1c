/*
 * Checks the sound path from the console's tones to the devices that hear them. Most recording
 * tests run on a virtual clock: the sound code hands tones to an output, the recorder turns them
 * into samples, and the file is read back and split into silent and sounding stretches whose
 * lengths and pitches are compared. Further tests cover the square wave's pitch, the loading and
 * idle behaviour of the SDL module, and a wrapper that opens a device on another thread while
 * tones wait. That wrapper must be started before it is waited for, and its results are read only
 * after the wait or its destruction.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/sound.hpp"
#include "drive_fixture.hpp"
#include "host/audio/audio_fanout.hpp"
#include "host/audio/deferred_audio.hpp"
#include "host/audio/square_wave.hpp"
#include "host/audio/wav_recorder.hpp"
#include "host/sdl/sdl_module.hpp"

namespace flipreel {
namespace {

namespace fs = std::filesystem;

// Tone lengths are given in ticks, and this turns them into the milliseconds the stretches are
// measured in. A beep of 128 ticks comes to about 220 ms.
double ticks_ms(std::int64_t ticks) { return static_cast<double>(ticks_to_ns(ticks).count()) / 1e6; }

// What a recording holds once its header has been checked. It stays at rate 0 with no samples when
// the file is too short to have a header.
struct Wav {
    int sample_rate_hz = 0;
    std::vector<std::int16_t> samples;
};

// Builds a little-endian number from its last byte down, so the bytes 44 AC 00 00 give 0xAC44,
// which is 44100. Reading past the end throws through at() instead of returning a wrong value;
// count may be at most 4.
std::uint32_t read_le(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

// Reads a mono 16-bit PCM WAV file, checking its format on the way.
Wav read_wav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    // The checks here are EXPECT and not ASSERT because a function that returns a value cannot use
    // ASSERT. The early return below therefore has to guard the reads at fixed offsets.
    EXPECT_GE(bytes.size(), 44U);
    if (bytes.size() < 44) return wav;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out its own eight leading bytes. Together with the data size check
    // further down, this fails for a file with anything left over after the samples.
    EXPECT_EQ(read_le(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(read_le(bytes, 20, 2), 1U);  // PCM
    EXPECT_EQ(read_le(bytes, 22, 2), 1U);  // mono
    wav.sample_rate_hz = static_cast<int>(read_le(bytes, 24, 4));
    // Bytes per second: one channel of two bytes a sample, so twice the sample rate.
    EXPECT_EQ(read_le(bytes, 28, 4), static_cast<std::uint32_t>(wav.sample_rate_hz) * 2);
    EXPECT_EQ(read_le(bytes, 32, 2), 2U);
    EXPECT_EQ(read_le(bytes, 34, 2), 16U);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    const std::uint32_t data_bytes = read_le(bytes, 40, 4);
    EXPECT_EQ(data_bytes, bytes.size() - 44);
    // The bound i + 1 leaves out an odd last byte. The cast to 16 bits brings the sign back:
    // 0xFFFF is read as 65535 and becomes -1.
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        wav.samples.push_back(static_cast<std::int16_t>(read_le(bytes, i, 2)));
    return wav;
}

// A stretch of samples that are all silent or all sounding, with the pitch measured from the sign
// changes of the square wave.
struct Stretch {
    bool sounding = false;
    double start_ms = 0;
    double length_ms = 0;
    // Stays 0 for silence and for a tone too short to show two sign changes.
    double frequency_hz = 0;
};

// Walks the samples once, each stretch starting where the one before ended, so together they cover
// the recording without gaps. It relies on a sounding wave having no sample of exactly 0, as a
// single one would split a tone in two.
std::vector<Stretch> stretches_of(const Wav& wav) {
    std::vector<Stretch> result;
    const auto ms_at = [&](std::size_t sample) { return 1000.0 * static_cast<double>(sample) / wav.sample_rate_hz; };
    std::size_t begin = 0;
    while (begin < wav.samples.size()) {
        const bool sounding = wav.samples[begin] != 0;
        std::size_t end = begin;
        std::vector<std::size_t> sign_changes;
        // The first pass always holds, since sounding was taken from this very sample. So end
        // moves at least one step and the outer loop cannot stall.
        while (end < wav.samples.size() && (wav.samples[end] != 0) == sounding) {
            // The test for end > begin keeps the comparison inside the stretch; without it the
            // first sample would be compared with the one before, or with index -1 at the start of
            // the file.
            if (end > begin && (wav.samples[end] > 0) != (wav.samples[end - 1] > 0)) sign_changes.push_back(end);
            ++end;
        }
        Stretch stretch{sounding, ms_at(begin), ms_at(end) - ms_at(begin), 0};
        // Between the first and the last sign change lie whole half periods.
        if (sign_changes.size() >= 2) {
            const double seconds = static_cast<double>(sign_changes.back() - sign_changes.front()) / wav.sample_rate_hz;
            // Sign changes at samples 28, 55 and 83 make two half periods in 55 samples: 2 / (2 *
            // 55 / 44100) is about 802 Hz.
            stretch.frequency_hz = static_cast<double>(sign_changes.size() - 1) / (2 * seconds);
        }
        result.push_back(stretch);
        begin = end;
    }
    return result;
}

// Turns an error raised by the sound code into an exception, so a music string it refuses fails
// the test instead of passing unnoticed.
struct ThrowingErrorSink final : ErrorSink {
    [[noreturn]] void raise(ErrorCode, const Where&) override { throw std::runtime_error("unexpected error"); }
};

// The console's sound on a virtual clock, playing into a recording in a fresh folder.
class WavRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep test processes that run at the same time out of
        // each other's folders. SetUp still clears the folder first, because a process id can come
        // round again.
        folder = fs::temp_directory_path() /
                 (std::string("flipreel_audio_") + info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The Sound returned refers to the fixture's clock and error sink and to the output, so the
    // output must outlive it. Waiting only moves the virtual clock to the deadline, which lets a
    // tune play without taking real time.
    Sound sound_into(AudioOutput& output) {
        return Sound(
            clock, errors, [this](Nanoseconds deadline) { clock.advance_to(deadline); },
            [&output](const Tone& tone) { output.play(tone); });
    }

    fs::path folder;
    // Shared by the Sound and the recorders made on it, so that a tone's start and its place in
    // the file are counted on the same clock.
    VirtualClock clock;
    ThrowingErrorSink errors;
};

TEST_F(WavRecorderTest, Finish_ErrorToneThenBeepAsPitchesAndLengths) {
    const fs::path path = folder / "sound.wav";
    WavRecorder recorder(path, clock);
    Sound sound = sound_into(recorder);
    clock.advance_to(Nanoseconds{100'000'000});
    sound.play_music("o0t180c", Where::current());
    // The beep falls behind the music tone's 169 sounding and 24 silent ticks. It returns without
    // waiting for its own end, yet finish() writes the tone out in full.
    sound.beep();
    ASSERT_TRUE(recorder.finish());

    const Wav wav = read_wav(path);
    EXPECT_EQ(wav.sample_rate_hz, WavRecorder::sample_rate_hz);
    const std::vector<Stretch> parts = stretches_of(wav);
    ASSERT_EQ(parts.size(), 4U);
    // Silence from clock time 0 until the first tone.
    EXPECT_FALSE(parts[0].sounding);
    EXPECT_NEAR(parts[0].length_ms, 100.0, 0.1);
    EXPECT_TRUE(parts[1].sounding);
    // A tolerance of one per cent, here and for the beep below, because the pitch is measured in
    // whole samples.
    EXPECT_NEAR(parts[1].frequency_hz, 65.0, 0.65);
    EXPECT_NEAR(parts[1].length_ms, ticks_ms(169), 0.5);
    EXPECT_FALSE(parts[2].sounding);
    EXPECT_NEAR(parts[2].length_ms, ticks_ms(24), 0.5);
    EXPECT_TRUE(parts[3].sounding);
    EXPECT_NEAR(parts[3].frequency_hz, 800.0, 8.0);
    EXPECT_NEAR(parts[3].length_ms, ticks_ms(128), 0.5);
    EXPECT_NEAR(parts[3].start_ms, 100.0 + ticks_ms(169 + 24), 0.5);
}

TEST_F(WavRecorderTest, Finish_BeepsBackToBackAreOneSteadyTone) {
    const fs::path path = folder / "beeps.wav";
    WavRecorder recorder(path, clock);
    Sound sound = sound_into(recorder);
    sound.beep();
    sound.beep();
    ASSERT_TRUE(recorder.finish());

    const std::vector<Stretch> parts = stretches_of(read_wav(path));
    // A single stretch shows that not even one zero sample fell between the two beeps.
    ASSERT_EQ(parts.size(), 1U);
    EXPECT_NEAR(parts[0].length_ms, ticks_ms(256), 0.5);
    EXPECT_NEAR(parts[0].frequency_hz, 800.0, 8.0);

    // No half period at the join is longer or shorter than the others.
    const Wav wav = read_wav(path);
    // 0 stands for no change seen yet; a real change has index 1 or more. The piece before the
    // first change and the one after the last are not measured, as they may be cut short.
    std::size_t last_change = 0;
    std::vector<std::size_t> half_periods;
    for (std::size_t i = 1; i < wav.samples.size(); ++i) {
        if ((wav.samples[i] > 0) == (wav.samples[i - 1] > 0)) continue;
        if (last_change != 0) half_periods.push_back(i - last_change);
        last_change = i;
    }
    ASSERT_FALSE(half_periods.empty());
    for (const std::size_t half : half_periods) {
        // The divisor 1491 gives 1193180 / 1491 = 800.3 Hz, so half a period is 44100 / 800.3 / 2
        // = 27.55 samples and has to alternate between 27 and 28. A wave restarted at the join
        // would show a length outside these.
        EXPECT_GE(half, 27U);
        EXPECT_LE(half, 28U);
    }
}

TEST_F(WavRecorderTest, Stop_CutsTheToneInProgress) {
    const fs::path path = folder / "stopped.wav";
    WavRecorder recorder(path, clock);
    Sound sound = sound_into(recorder);
    sound.beep();
    clock.advance_by(Nanoseconds{50'000'000});
    sound.stop();
    // The Sound was given only a way to play tones, so the recorder needs a stop of its own. The
    // cut falls at the clock's present time, 50 ms, and the 200 ms that follow are recorded as
    // silence.
    recorder.stop();
    clock.advance_by(Nanoseconds{200'000'000});
    ASSERT_TRUE(recorder.finish());

    const std::vector<Stretch> parts = stretches_of(read_wav(path));
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_NEAR(parts[0].length_ms, 50.0, 0.1);
    EXPECT_FALSE(parts[1].sounding);
    EXPECT_NEAR(parts[1].length_ms, 200.0, 0.1);
}

TEST_F(WavRecorderTest, Destructor_WritesTheFileOnce) {
    const fs::path path = folder / "kept.wav";
    {
        // The inner block ends the recorder's life before the file is read, with no call to
        // finish(). The Sound is declared after the recorder and so goes first, while the output
        // it refers to still exists.
        WavRecorder recorder(path, clock);
        Sound sound = sound_into(recorder);
        sound.beep();
    }
    const std::vector<Stretch> parts = stretches_of(read_wav(path));
    ASSERT_EQ(parts.size(), 1U);
    EXPECT_NEAR(parts[0].length_ms, ticks_ms(128), 0.5);
}

TEST_F(WavRecorderTest, Open_RefusesWhatCannotHoldARecording) {
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder / "folder");
    std::ofstream(folder / "read-only.wav") << "keep";
    fs::permissions(folder / "read-only.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // A path that must be refused, with a piece of the message expected for it.
    struct Case {
        fs::path path;
        const char* message;
    };
    const Case cases[] = {
        {folder / "missing" / "sound.wav", "No such file"},
        {folder / "folder", "folder"},
        {"/dev/full", "not a regular file"},
        {folder / "fifo", "not a regular file"},  // nobody reads it: opening it for writing would wait
        {folder / "read-only.wav", "read-only"},  // 0444, also when the tests run as the superuser
    };
    for (const Case& c : cases) {
        try {
            WavRecorder recorder(c.path, clock);
            // Does not end the test, so the remaining cases are still tried when one path is
            // wrongly accepted.
            ADD_FAILURE() << c.path << " was taken";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
    // A refusal must leave things as they were: the pipe still a pipe, the folder with nothing new
    // in it, and the four bytes of "keep" not truncated.
    EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
    EXPECT_TRUE(fs::is_empty(folder / "folder"));
    EXPECT_EQ(fs::file_size(folder / "read-only.wav"), 4U);
}

TEST_F(WavRecorderTest, Open_EmptiesAnOldRecording) {
    std::ofstream(folder / "old.wav") << std::string(100'000, 'x');
    WavRecorder recorder(folder / "old.wav", clock);
    clock.advance_to(Nanoseconds{10'000'000});
    ASSERT_TRUE(recorder.finish());
    // 10 ms at 44100 samples a second are 441 samples. Leftovers of the 100,000 old bytes would
    // also break the size checks in read_wav.
    EXPECT_EQ(read_wav(folder / "old.wav").samples.size(), 441U);
}

// What is written out as the program runs is a whole file at every moment, and writing it out in
// pieces gives the very samples that one piece would.
TEST_F(WavRecorderTest, Flush_LeavesAReadableFileOfTheSameSamples) {
    // Plays the same tune on a clock of its own that starts afresh, so the two recordings can
    // differ only through the flushing. With flushing on, the file is written out after each wait
    // of the Sound.
    const auto record = [&](const fs::path& path, bool flushing) {
        VirtualClock time;
        WavRecorder recorder(path, time);
        Sound sound(
            time, errors,
            [&](Nanoseconds deadline) {
                time.advance_to(deadline);
                if (flushing) {
                    EXPECT_TRUE(recorder.flush());
                }
            },
            [&recorder](const Tone& tone) { recorder.play(tone); });
        time.advance_to(Nanoseconds{30'000'000});
        sound.play_music("o2t180cdefgabo3c", Where::current());
        sound.beep();
        time.advance_by(Nanoseconds{1'000'000'000});
        if (flushing) {
            ASSERT_TRUE(recorder.flush());
            // A crash now would leave this: every sample up to the settle time before the clock.
            const Wav partial = read_wav(path);
            // Whole nanoseconds are multiplied before the division, to lose nothing but the last
            // fraction of a sample. The tolerance of 1.0 below allows for that rounding.
            const auto expected = static_cast<std::size_t>((time.now() - WavRecorder::settle_time).count() *
                                                           WavRecorder::sample_rate_hz / 1'000'000'000);
            EXPECT_NEAR(static_cast<double>(partial.samples.size()), static_cast<double>(expected), 1.0);
        }
        ASSERT_TRUE(recorder.finish());
    };
    record(folder / "in-pieces.wav", true);
    record(folder / "at-once.wav", false);
    const Wav pieces = read_wav(folder / "in-pieces.wav");
    const Wav once = read_wav(folder / "at-once.wav");
    // Asks for more than a second of samples, so that two empty recordings cannot pass as equal.
    EXPECT_GT(once.samples.size(), 44'100U);
    EXPECT_EQ(pieces.samples, once.samples);
}

// A process that ends by std::exit (the way a terminating signal ends the program) leaves the whole
// recording; one that is killed leaves what the writer thread had written out.
TEST_F(WavRecorderTest, Exit_AndKill_LeaveAReadableFile) {
    const fs::path exited = folder / "exited.wav";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VirtualClock time;
        // On the heap because std::exit does not destroy local objects but would still run the
        // handlers registered for the exit.
        auto* recorder = new WavRecorder(exited, time);  // never deleted: only the exit finishes it
        recorder->play(Tone{Nanoseconds{0}, 800, 128});
        time.advance_to(Nanoseconds{500'000'000});
        // The child must end here, or it would return into the test runner and go through the
        // remaining tests a second time. The status 3 shows the parent that it got this far.
        std::exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    const std::vector<Stretch> parts = stretches_of(read_wav(exited));
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_NEAR(parts[0].length_ms, ticks_ms(128), 0.5);
    EXPECT_NEAR(parts[0].length_ms + parts[1].length_ms, 500.0, 0.1);

    const fs::path killed = folder / "killed.wav";
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Real time is needed here, as nothing in this child moves a clock forward while it sleeps
        // in pause().
        const MonotonicClock time;
        WavRecorder recorder(killed, time, WavRecorder::Flushing::periodic);
        // 100,000 ticks are nearly three minutes, far beyond the ten seconds the parent waits at
        // most, so the child is killed in the middle of the tone.
        recorder.play(Tone{Nanoseconds{0}, 800, 100'000});
        ::pause();
        // Reached only if a signal handler returns. It skips the exit handlers, so the recording
        // would not be completed on this way out.
        std::_Exit(0);
    }
    // Wait until the header tells of samples written out by the writer thread, then kill the child.
    const auto header_and_data = [&] {
        std::ifstream in(killed, std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::vector<unsigned char> bytes;
    // Polls every 20 ms for up to ten seconds. Running out of time is not reported here: the child
    // is killed all the same and the checks on the data size then fail.
    for (int waited_ms = 0; waited_ms < 10'000; waited_ms += 20) {
        bytes = header_and_data();
        if (bytes.size() >= 44 && read_le(bytes, 40, 4) > 0) break;
        ::usleep(20'000);
    }
    ::kill(child, SIGKILL);
    // The file is read again only after the child is gone, so it can no longer change between two
    // checks. read_wav does not fit here, as it demands that the data end exactly where the header
    // says.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A whole WAV of the samples its header tells of, with at most the chunk in flight after them.
    bytes = header_and_data();
    ASSERT_GE(bytes.size(), 44U);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    const std::uint32_t data_bytes = read_le(bytes, 40, 4);
    EXPECT_GT(data_bytes, 0U);
    // The header's 44 bytes without the first eight leave 36 to add to the data.
    EXPECT_EQ(read_le(bytes, 4, 4), data_bytes + 36);
    // The header may lag behind the samples but never run ahead of them, otherwise a reader would
    // look for data that is not in the file.
    EXPECT_LE(data_bytes, bytes.size() - 44);
    EXPECT_LE(bytes.size() - 44 - data_bytes, 4'096U * 2) << "more than one chunk beyond the header";
    EXPECT_NE(read_le(bytes, 44, 2), 0U);  // the tone, from its first sample
}

TEST_F(WavRecorderTest, AudioFanout_EveryOutputHearsEveryTone) {
    WavRecorder first(folder / "first.wav", clock);
    WavRecorder second(folder / "second.wav", clock);
    AudioFanout fanout;
    EXPECT_TRUE(fanout.empty());
    fanout.add(first);
    fanout.add(second);
    Sound sound = sound_into(fanout);
    sound.beep();
    sound.play_music("o0t180c", Where::current());
    // 10 ms lie within the 24 silent ticks, about 41 ms, that follow the tone. Stopping there
    // leaves just those 10 ms of silence at the end.
    clock.advance_by(Nanoseconds{10'000'000});
    fanout.stop();  // cuts the rest short in both
    ASSERT_TRUE(first.finish());
    ASSERT_TRUE(second.finish());

    const Wav a = read_wav(folder / "first.wav");
    const Wav b = read_wav(folder / "second.wav");
    EXPECT_EQ(a.samples, b.samples);
    const std::vector<Stretch> parts = stretches_of(a);
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_NEAR(parts[0].length_ms, ticks_ms(128 + 169), 0.5);  // beep and tone touch: one sounding stretch
    EXPECT_NEAR(parts[1].length_ms, 10.0, 0.1);
}

TEST(SquareWave, SpeakerPitchIsTheTimerDivisorsFrequency) {
    // The divisor is 1193180 over the pitch, rounded down: 18356.6 gives 18356 and 1491.5 gives
    // 1491. For 10 Hz it would be 119318, more than the 65535 that fit, and so 0, the same as
    // silence.
    EXPECT_EQ(speaker_divisor(65), 18356);
    EXPECT_EQ(speaker_divisor(800), 1491);
    EXPECT_EQ(speaker_divisor(0), 0);
    EXPECT_EQ(speaker_divisor(10), 0);  // below what the 16-bit divisor reaches

    // A whole second of 65 Hz at 44100 samples per second: 1193180 / 18356 = 65.0022 periods.
    SquareWave wave(44'100, 1000);
    int rising_edges = 0;
    std::int16_t previous = wave.next(65);
    EXPECT_EQ(previous, 1000);
    for (int i = 1; i < 44'100 * 10; ++i) {
        const std::int16_t sample = wave.next(65);
        // Only steps from below zero to above it count, so the positive start at sample 0 is not
        // an edge.
        if (sample > 0 && previous < 0) ++rising_edges;
        previous = sample;
    }
    EXPECT_EQ(rising_edges, 650);  // 650.02 periods in ten seconds, the first one started at sample 0
    EXPECT_EQ(wave.next(0), 0);
}

TEST(SdlModule, OpensFromTheBuildTreeAndGivesNoOutputWithoutAUsableDriver) {
    std::string error;
    const std::unique_ptr<SdlModule> module = SdlModule::load_from(FLIPREEL_SDL_MODULE_PATH, error);
    ASSERT_NE(module, nullptr) << error;
    const char* const previous = std::getenv("SDL_AUDIODRIVER");
    // Copied because setenv may invalidate the text getenv pointed to. Afterwards previous serves
    // only to tell a variable that was set from one that was not, which decides between restoring
    // and unsetting it.
    const std::string saved = previous ? previous : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    MonotonicClock clock;
    EXPECT_EQ(module->open_audio(clock), nullptr);
    if (previous) {
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        ::unsetenv("SDL_AUDIODRIVER");
    }
}

// The times the process's threads gave up the processor to wait, so far.
std::uint64_t voluntary_switches() {
    std::uint64_t total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // rfind from position 0 matches only at the start of the line, which passes over the
            // nonvoluntary count. The label is 24 characters long, and stoull skips the blank
            // space after it.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stoull(line.substr(24));
        }
    }
    return total;
}

// The device's thread sleeps while nothing plays, and wakes for a tone: the wake-ups a second of
// SDL's dummy driver (one a buffer of 512 samples, as a real device's: about 26) in 0.3 s.
TEST(SdlModule, ASilentDeviceDoesNotWakeTheProcess) {
    std::string error;
    const std::unique_ptr<SdlModule> module = SdlModule::load_from(FLIPREEL_SDL_MODULE_PATH, error);
    ASSERT_NE(module, nullptr) << error;
    const char* const previous = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = previous ? previous : "";
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    MonotonicClock clock;
    std::unique_ptr<AudioOutput> device = module->open_audio(clock);
    // The environment is put back before the ASSERT below, which would leave the function early
    // and let the dummy driver reach later tests.
    if (previous) {
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        ::unsetenv("SDL_AUDIODRIVER");
    }
    ASSERT_NE(device, nullptr) << "SDL's dummy audio driver did not open";
    // The total covers the whole process, including this thread's own sleep, so the silent limit
    // is a little above zero. The limits of 6 and 12 stay well clear of the 26 or so expected
    // while playing.
    const auto switches_in_a_while = [] {
        const std::uint64_t before = voluntary_switches();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return voluntary_switches() - before;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the device started
    EXPECT_LT(switches_in_a_while(), 6U) << "silent";
    device->play(Tone{clock.now(), 880, 600});  // about a second
    EXPECT_GT(switches_in_a_while(), 12U) << "playing";
    // Needed because the tone of about 1030 ms would otherwise still sound throughout the next
    // measurement, which ends some 700 ms after its start.
    device->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(switches_in_a_while(), 6U) << "silent again";
}

}  // namespace
}  // namespace flipreel

namespace flipreel {
namespace {

TEST(SdlModule, AMissingOrForeignFileIsRefusedWithItsReason) {
    const drive_testing::TempFolder folder;
    // Never created, so loading fails for want of a file, while the other path exists but is no
    // library. Both must give null and an error that names the file.
    const std::filesystem::path missing = folder / SdlModule::file_name;
    const std::filesystem::path not_a_library = folder / "garbage.so";
    folder.write("garbage.so", "not an ELF file");
    for (const auto& path : {missing, not_a_library}) {
        std::string error;
        EXPECT_EQ(SdlModule::load_from(path, error), nullptr) << path;
        EXPECT_NE(error.find(path.filename().string()), std::string::npos) << error;
    }
}

TEST(SdlModule, IsLookedForBesideTheProgramThenWhereItIsInstalled) {
    const std::vector<std::filesystem::path> paths = SdlModule::search_paths();
    ASSERT_EQ(paths.size(), 2U);
    EXPECT_EQ(paths[0], std::filesystem::read_symlink("/proc/self/exe").parent_path() / SdlModule::file_name);
    // Only the last two parts of the installed path are compared, so the test holds for any
    // install prefix.
    EXPECT_EQ(paths[1].filename(), SdlModule::file_name);
    EXPECT_EQ(paths[1].parent_path().filename(), "flipreel");
}

}  // namespace
}  // namespace flipreel

namespace flipreel {
namespace {

// A device that keeps what it is told; it notes its closing in closed.
class ToneLog final : public AudioOutput {
public:
    // The log and the flag belong to the test and must outlive the device, since they are looked
    // at after it has been destroyed.
    explicit ToneLog(std::vector<Tone>& heard, bool& closed) : heard_(heard), closed_(closed) {}
    ~ToneLog() override { closed_ = true; }
    ToneLog(const ToneLog&) = delete;
    ToneLog& operator=(const ToneLog&) = delete;
    void play(const Tone& tone) override { heard_.push_back(tone); }
    // A stop is logged as a tone starting at -1 ns, a start no test asks for, so a stop that
    // reaches the device shows up among the start times.
    void stop() override { heard_.push_back(Tone{Nanoseconds{-1}, 0, 0}); }

private:
    std::vector<Tone>& heard_;
    bool& closed_;
};

constexpr Nanoseconds ms(std::int64_t count) { return Nanoseconds{count * 1'000'000}; }

// A device whose opening lasts until the test lets it finish.
struct SlowDevice {
    // Written through the device without a lock, so tests read it only after wait_until_open() or
    // once the DeferredAudio is gone.
    std::vector<Tone> heard;
    bool closed = false;
    std::promise<void> release;
    // Must come after release, from which it is initialised, as members are set up in the order of
    // their declaration.
    std::shared_future<void> released = release.get_future().share();
    sigset_t opener_mask{};

    // The opener keeps a pointer to this object, so the SlowDevice is declared before the
    // DeferredAudio that uses it. It runs on the opening thread, where it notes the signal mask
    // and then blocks until release is set.
    DeferredAudio::Opener opener() {
        return [this](std::string&) -> std::unique_ptr<AudioOutput> {
            ::pthread_sigmask(SIG_SETMASK, nullptr, &opener_mask);
            released.wait();
            return std::make_unique<ToneLog>(heard, closed);
        };
    }
};

std::vector<Nanoseconds> starts_of(const std::vector<Tone>& tones) {
    std::vector<Nanoseconds> starts;
    starts.reserve(tones.size());
    for (const Tone& tone : tones) starts.push_back(tone.start);
    return starts;
}

TEST(DeferredAudio, TonesAskedForWhileOpeningReachTheDeviceInOrderWithTheirStartTimes) {
    VirtualClock clock;
    SlowDevice slow;
    DeferredAudio audio(clock, slow.opener());
    audio.start();
    audio.play(Tone{ms(5), 800, 128});  // the menu's beep, asked for at once
    clock.advance_to(ms(225));
    audio.play(Tone{ms(225), 400, 10});
    // Released only after both tones were asked for, which makes certain that they had to wait for
    // the device.
    slow.release.set_value();
    ASSERT_TRUE(audio.wait_until_open());
    audio.play(Tone{ms(300), 200, 10});  // straight to the device
    // The tones keep the times they were asked for, 5 and 225 ms, and are not moved to the moment
    // the device opened.
    EXPECT_EQ(starts_of(slow.heard), (std::vector<Nanoseconds>{ms(5), ms(225), ms(300)}));
    EXPECT_EQ(slow.heard[0].frequency_hz, 800);
    EXPECT_EQ(slow.heard[0].ticks, 128);
}

TEST(DeferredAudio, StopWhileOpeningDropsWhatWaitsAndLongPastTonesAreNotKept) {
    VirtualClock clock;
    SlowDevice slow;
    DeferredAudio audio(clock, slow.opener());
    audio.start();
    audio.play(Tone{ms(0), 800, 128});
    audio.stop();                        // the end of the program, or a suspend, before the device was there
    audio.play(Tone{ms(10), 800, 128});  // ends at 230 ms
    clock.advance_to(ms(1'300));
    // The waiting tone ended at 10 + 220 = 230 ms, which is 1070 ms before this one, so it is
    // dropped instead of being played late.
    audio.play(Tone{ms(1'300), 600, 10});  // the one before ended more than a second ago
    slow.release.set_value();
    ASSERT_TRUE(audio.wait_until_open());
    // The stop itself is not passed on either, or a start of -1 ns would be in the list.
    EXPECT_EQ(starts_of(slow.heard), (std::vector<Nanoseconds>{ms(1'300)}));
}

TEST(DeferredAudio, DestroyedWhileOpeningWaitsForTheOpeningAndClosesTheDevice) {
    VirtualClock clock;
    SlowDevice slow;
    std::thread releaser;
    {
        DeferredAudio audio(clock, slow.opener());
        audio.start();
        audio.play(Tone{ms(0), 800, 128});
        // The destructor at the end of this block waits for the opening, so the release has to
        // come from another thread; set after the block, it would never be reached.
        releaser = std::thread([&slow] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            slow.release.set_value();
        });
    }
    releaser.join();
    EXPECT_TRUE(slow.closed);
    // The waiting tone still reached the device before it was closed, with no stop logged beside
    // it.
    EXPECT_EQ(slow.heard.size(), 1U);
}

TEST(DeferredAudio, TheOpenerTakesNoneOfTheSignalsTheProgramHandlesButStillItsFaults) {
    VirtualClock clock;
    SlowDevice slow;
    // Released beforehand, so the opening does not wait; this test is about the mask alone.
    slow.release.set_value();
    DeferredAudio audio(clock, slow.opener());
    audio.start();
    ASSERT_TRUE(audio.wait_until_open());
    for (const int handled : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE})
        EXPECT_EQ(sigismember(&slow.opener_mask, handled), 1) << strsignal(handled);
    // Faults must stay unblocked: a thread that blocks SIGSEGV and then causes one would not reach
    // the program's handler for it.
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        EXPECT_EQ(sigismember(&slow.opener_mask, fault), 0) << strsignal(fault);
    // The caller's own mask is as it was.
    sigset_t mine{};
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mine);
    // A new thread inherits its creator's mask, so signals blocked around the thread's creation
    // must be unblocked again in the caller. SIGWINCH stands for them all here.
    EXPECT_EQ(sigismember(&mine, SIGWINCH), 0);
}

TEST(DeferredAudio, NoDeviceIsSilenceWithTheReasonKept) {
    VirtualClock clock;
    // Openers that yield no device in three ways, each with the error text expected afterwards:
    // null with a reason, null without one, and an exception, whose text becomes the reason.
    const auto cases = std::vector<std::pair<DeferredAudio::Opener, std::string>>{
        {[](std::string& error) -> std::unique_ptr<AudioOutput> {
             error = "libSDL2-2.0.so.0: cannot open shared object file";
             return nullptr;
         },
         "libSDL2-2.0.so.0: cannot open shared object file"},
        {[](std::string&) -> std::unique_ptr<AudioOutput> { return nullptr; }, ""},  // no device on this machine
        {[](std::string&) -> std::unique_ptr<AudioOutput> { throw std::runtime_error("out of memory"); },
         "out of memory"},
    };
    for (const auto& [opener, reason] : cases) {
        DeferredAudio audio(clock, opener);
        audio.start();
        audio.play(Tone{ms(0), 800, 128});
        EXPECT_FALSE(audio.wait_until_open());
        EXPECT_EQ(audio.error(), reason);
        // Once the opening has failed, playing and stopping must still be accepted and simply do
        // nothing audible.
        audio.play(Tone{ms(10), 800, 128});
        audio.stop();
    }
    // Never started (the front-end did not come up): nothing to wait for.
    DeferredAudio unstarted(clock, cases[0].first);
    // Without start() no opening is under way, so the wait has to return false at once instead of
    // blocking for good.
    EXPECT_FALSE(unstarted.wait_until_open());
}

}  // namespace
}  // namespace flipreel
