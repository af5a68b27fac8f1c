/*
 * Turns scheduled tones into a WAV file that grows while the program runs. play and stop only edit
 * a queue of time segments under the mutex; flush, the flusher thread and finish call write_until,
 * which renders the queue in time order and drops the segments it has passed. Samples once written
 * are not revisited, so a tone has to be queued before the written position reaches its start. The
 * first failure ends all further writing, and its errno is kept for failure(). finish stops the
 * thread before it writes the rest and closes the descriptor, and an exit handler calls it for
 * recordings still registered.
 */
#include "host/audio/wav_recorder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/posix_io.hpp"
#include "console/setup_error.hpp"

namespace flipreel {

namespace {

constexpr std::int16_t recording_amplitude = 8'000;
constexpr std::size_t chunk_samples = 4'096;
constexpr std::int64_t wav_header_bytes = 44;
constexpr std::int64_t bytes_per_sample = 2;
constexpr std::int64_t ns_per_s = 1'000'000'000;
constexpr off_t riff_size_offset = 4;
constexpr off_t data_size_offset = 40;

// RIFF sizes are 32-bit: a recording longer than about 13 hours keeps its first 13.
constexpr std::int64_t max_samples =
    (static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()) - wav_header_bytes) / bytes_per_sample;

// The samples that sound before time end: sample n sounds at time n / rate, so the last one is the
// one in progress at the end.
std::int64_t samples_before(Nanoseconds end) {
    // A flush in the first 200 ms asks for a time before 0, which counts as 0 and writes nothing.
    const std::int64_t end_ns = std::max<std::int64_t>(end.count(), 0);
    // Whole seconds and the remainder are scaled apart, since end_ns times 44,100 would overflow
    // 64 bits after some 58 hours. The remainder rounds up: 1 ns gives 1 sample, 500,000,000 ns
    // gives exactly 22,050.
    const std::int64_t wanted = end_ns / ns_per_s * WavRecorder::sample_rate_hz +
                                (end_ns % ns_per_s * WavRecorder::sample_rate_hz + ns_per_s - 1) / ns_per_s;
    return std::clamp<std::int64_t>(wanted, 0, max_samples);
}

// Lowest byte first, as WAV wants it: 44,100 (0xAC44) in four bytes becomes 44 AC 00 00.
void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}
void put_tag(std::vector<std::uint8_t>& out, std::string_view four_chars) {
    out.insert(out.end(), four_chars.begin(), four_chars.end());
}

std::vector<std::uint8_t> header_for(std::int64_t sample_count) {
    const auto data_bytes = static_cast<std::uint32_t>(sample_count * bytes_per_sample);
    std::vector<std::uint8_t> out;
    put_tag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes: 36 for an empty recording,
    // 88,236 for one second.
    put_le(out, static_cast<std::uint32_t>(wav_header_bytes - 8) + data_bytes, 4);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_le(out, 16, 4);  // size of the format block
    put_le(out, 1, 2);   // PCM
    put_le(out, 1, 2);   // mono
    put_le(out, WavRecorder::sample_rate_hz, 4);
    put_le(out, static_cast<std::uint32_t>(WavRecorder::sample_rate_hz * bytes_per_sample), 4);
    put_le(out, static_cast<std::uint32_t>(bytes_per_sample), 2);  // block align
    put_le(out, 16, 2);                                            // bits per sample
    put_tag(out, "data");
    put_le(out, data_bytes, 4);
    return out;
}

// The recordings still open, finished when the process exits by std::exit (a terminating signal
// ends the program that way) without coming back through their owners.
std::mutex open_recordings_mutex;
std::vector<WavRecorder*> open_recordings;

void finish_open_recordings() {
    std::vector<WavRecorder*> recordings;
    {
        // The list is copied so that its lock is not held while finish waits for a thread and
        // writes.
        const std::lock_guard lock(open_recordings_mutex);
        recordings = open_recordings;
    }
    for (WavRecorder* recording : recordings) recording->finish();
}

void remember_open(WavRecorder* recording) {
    // A static, so the handler is registered once however many recordings are opened.
    static const bool registered = std::atexit(finish_open_recordings) == 0;
    (void)registered;
    const std::lock_guard lock(open_recordings_mutex);
    open_recordings.push_back(recording);
}

void forget_open(WavRecorder* recording) {
    const std::lock_guard lock(open_recordings_mutex);
    std::erase(open_recordings, recording);
}

int open_recording_file(const std::filesystem::path& path) {
    const std::string name = path.string();
    const auto refuse = [&](const std::string& why) {
        throw SetupError(SetupFailure::output_file, "cannot record the sound to " + name + ": " + why);
    };
    struct stat info {};
    // Checked before opening: opening a FIFO or a device for writing can wait or have effects of its own.
    const bool existed = ::stat(name.c_str(), &info) == 0;
    if (existed && !S_ISREG(info.st_mode))
        refuse(S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
    // A file nobody may write is kept, also from the superuser, whom the system would let write it.
    if (existed && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) refuse("it is read-only");
    // Without O_TRUNC, nothing is emptied before fstat has confirmed what was opened. Should the
    // path have become a FIFO since the stat, O_NONBLOCK keeps the open from waiting for a reader.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) refuse(std::strerror(errno));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        refuse("it is not a regular file");
    }
    if (::ftruncate(fd, 0) != 0) {
        // Saved first, because close may overwrite errno.
        const int error_number = errno;
        ::close(fd);
        refuse(std::strerror(error_number));
    }
    return fd;
}

}  // namespace

WavRecorder::WavRecorder(const std::filesystem::path& path, const Clock& clock, Flushing flushing)
    : fd_(open_recording_file(path)), clock_(clock), wave_(sample_rate_hz, recording_amplitude) {
    // A header for no samples goes out at once, so the file is a valid, empty WAV before any tone
    // arrives.
    const std::vector<std::uint8_t> header = header_for(0);
    if (!write_at(fd_, header.data(), header.size(), 0)) {
        const int error_number = errno;
        ::close(fd_);
        throw SetupError(SetupFailure::output_file,
                         "cannot record the sound to " + path.string() + ": " + std::strerror(error_number));
    }
    // Registered only after the header is written: if that throws, no destructor runs to take the
    // pointer out of the list again.
    remember_open(this);
    // Started in the body, not in the initialiser list: the thread uses stop_flushing_ and
    // stopping_, which are declared after flusher_ and so are constructed later.
    if (flushing == Flushing::periodic) flusher_ = std::thread([this] { flush_periodically(); });
}

WavRecorder::~WavRecorder() {
    finish();
    forget_open(this);
}

void WavRecorder::play(const Tone& tone) {
    const std::lock_guard lock(mutex_);
    if (finished_) return;
    const Segment segment{tone.start, tone_end(tone), tone.frequency_hz};
    // Tones arrive in order and never overlap; should one start early, it wins over the one before.
    while (!segments_.empty() && segments_.back().start >= segment.start) segments_.pop_back();
    // With a tone from 0 to 100 ms queued, a new one at 60 ms cuts it to 60; one at 150 ms leaves
    // its end at 100, and the gap becomes silence.
    if (!segments_.empty()) segments_.back().end = std::min(segments_.back().end, segment.start);
    segments_.push_back(segment);
}

void WavRecorder::stop() {
    const std::lock_guard lock(mutex_);
    const Nanoseconds now = clock_.now();
    while (!segments_.empty() && segments_.back().start >= now) segments_.pop_back();
    // flush and the thread stay settle_time behind the clock, so the samples after this cut have
    // not been rendered yet.
    if (!segments_.empty()) segments_.back().end = std::min(segments_.back().end, now);
}

void WavRecorder::write_until(Nanoseconds end) {
    const std::int64_t target = samples_before(end);
    std::array<std::uint8_t, chunk_samples * bytes_per_sample> chunk{};
    while (!failed_ && samples_written_ < target) {
        const std::int64_t first = samples_written_;
        const std::int64_t count = std::min<std::int64_t>(target - first, chunk_samples);
        for (std::int64_t i = 0; i < count; ++i) {
            // Taken from the sample's absolute number, so rounding does not add up: sample 1 is at
            // 22,675 ns, sample 44,100 at exactly one second.
            const Nanoseconds t = sample_time(first + i, sample_rate_hz);
            while (!segments_.empty() && segments_.front().end <= t) segments_.pop_front();
            // The front segment now ends after t, so only its start is left to check. In a gap the
            // wave is asked for 0 Hz, which also resets its phase.
            const bool sounding = !segments_.empty() && segments_.front().start <= t;
            // The unsigned form makes the byte split well defined: -8,000 becomes 0xE0C0, stored
            // as C0 E0.
            const auto value = static_cast<std::uint16_t>(wave_.next(sounding ? segments_.front().frequency_hz : 0));
            chunk[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(value & 0xFF);
            chunk[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(value >> 8);
        }
        // Derived from the sample number, not from a file position: the second full chunk goes to
        // 44 + 8,192 = 8,236.
        const auto offset = static_cast<off_t>(wav_header_bytes + first * bytes_per_sample);
        if (!write_at(fd_, chunk.data(), static_cast<std::size_t>(count * bytes_per_sample), offset)) {
            note_failure();
        } else {
            samples_written_ += count;
            // After every chunk, so that a crash leaves at most one chunk the header does not tell of.
            write_header();
        }
    }
}

void WavRecorder::write_header() {
    if (failed_) return;
    const std::vector<std::uint8_t> header = header_for(samples_written_);
    // The two sizes only: the rest of the header never changes.
    if (!write_at(fd_, header.data() + riff_size_offset, 4, riff_size_offset) ||
        !write_at(fd_, header.data() + data_size_offset, 4, data_size_offset)) {
        note_failure();
    }
}

void WavRecorder::note_failure() {
    // Later failures do not replace the first errno. EIO stands in when errno is 0, so that
    // failure() has an error to describe.
    if (!failed_) failure_errno_ = errno != 0 ? errno : EIO;
    failed_ = true;
}

std::string WavRecorder::failure() const {
    const std::lock_guard lock(mutex_);
    return failed_ ? std::strerror(failure_errno_) : "";
}

bool WavRecorder::flush() {
    const std::lock_guard lock(mutex_);
    if (!finished_) write_until(clock_.now() - settle_time);
    return !failed_;
}

void WavRecorder::flush_periodically() {
    std::unique_lock lock(mutex_);
    // The wait releases the mutex, so play and stop can go on between writes. Once stopping_ is
    // set the loop ends without writing; finish writes the rest.
    while (!stop_flushing_.wait_for(lock, flush_period, [this] { return stopping_; })) {
        write_until(clock_.now() - settle_time);
    }
}

bool WavRecorder::finish() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so the thread cannot test stopping_, miss the notification and then
        // sleep a full period.
        stopping_ = true;
    }
    stop_flushing_.notify_all();
    // Joined with the mutex free, as the thread needs it to wake and leave. The id check covers an
    // exit handler running on the flusher thread itself, which cannot join itself.
    if (flusher_.joinable() && flusher_.get_id() != std::this_thread::get_id()) flusher_.join();
    const std::lock_guard lock(mutex_);
    if (!finished_) {
        Nanoseconds end = clock_.now();
        // A tone still sounding is written in full: with the clock at 1 s and the last tone ending
        // at 1.3 s, the file gets 57,330 samples.
        if (!segments_.empty()) end = std::max(end, segments_.back().end);
        write_until(end);
        segments_.clear();
        // close can report a write error that was held back, so its result counts before finished_
        // is set.
        if (::close(fd_) != 0) note_failure();
        fd_ = -1;
        finished_ = !failed_;
    }
    return *finished_;
}

}  // namespace flipreel
