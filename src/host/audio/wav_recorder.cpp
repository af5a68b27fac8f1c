#include "host/audio/wav_recorder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string_view>
#include <utility>

#include "host/audio/square_wave.hpp"

namespace flipreel {

namespace {

constexpr std::int16_t recording_amplitude = 8'000;
constexpr std::size_t chunk_samples = 4'096;
constexpr std::int64_t wav_header_bytes = 44;
constexpr std::int64_t bytes_per_sample = 2;

// RIFF sizes are 32-bit: a recording longer than about 13 hours keeps its first 13.
constexpr std::int64_t max_samples =
    (static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()) - wav_header_bytes) / bytes_per_sample;

class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::ofstream& out) : out_(out) {}
    void tag(std::string_view four_chars) { out_.write(four_chars.data(), 4); }
    void u16(std::uint16_t value) { bytes(value, 2); }
    void u32(std::uint32_t value) { bytes(value, 4); }

private:
    void bytes(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) out_.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    std::ofstream& out_;
};

void write_header(std::ofstream& out, std::int64_t sample_count) {
    const auto data_bytes = static_cast<std::uint32_t>(sample_count * bytes_per_sample);
    LittleEndianWriter w(out);
    w.tag("RIFF");
    w.u32(static_cast<std::uint32_t>(wav_header_bytes - 8) + data_bytes);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(16);  // size of the format block
    w.u16(1);   // PCM
    w.u16(1);   // mono
    w.u32(WavRecorder::sample_rate_hz);
    w.u32(static_cast<std::uint32_t>(WavRecorder::sample_rate_hz * bytes_per_sample));
    w.u16(static_cast<std::uint16_t>(bytes_per_sample));  // block align
    w.u16(16);                                            // bits per sample
    w.tag("data");
    w.u32(data_bytes);
}

}  // namespace

WavRecorder::WavRecorder(std::filesystem::path path, const Clock& clock) : path_(std::move(path)), clock_(clock) {}

WavRecorder::~WavRecorder() {
    try {
        finish();
    } catch (...) {
        // A recording that cannot be written is lost; the program's end must not be.
    }
}

void WavRecorder::play(const Tone& tone) {
    const std::lock_guard lock(mutex_);
    if (written_) return;
    const Segment segment{tone.start, tone_end(tone), tone.frequency_hz};
    // Tones arrive in order and never overlap; should one start early, it wins over the one before.
    while (!segments_.empty() && segments_.back().start >= segment.start) segments_.pop_back();
    if (!segments_.empty()) segments_.back().end = std::min(segments_.back().end, segment.start);
    segments_.push_back(segment);
}

void WavRecorder::stop() {
    const std::lock_guard lock(mutex_);
    const Nanoseconds now = clock_.now();
    while (!segments_.empty() && segments_.back().start >= now) segments_.pop_back();
    if (!segments_.empty()) segments_.back().end = std::min(segments_.back().end, now);
}

bool WavRecorder::finish() {
    const std::lock_guard lock(mutex_);
    if (!written_) {
        Nanoseconds end = clock_.now();
        if (!segments_.empty()) end = std::max(end, segments_.back().end);
        written_ = write_file(end);
    }
    return *written_;
}

bool WavRecorder::write_file(Nanoseconds end) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Sample n sounds at time n / rate; the last sample is the one in progress at the end.
    constexpr std::int64_t ns_per_s = 1'000'000'000;
    const std::int64_t end_ns = std::max<std::int64_t>(end.count(), 0);
    const std::int64_t wanted =
        end_ns / ns_per_s * sample_rate_hz + (end_ns % ns_per_s * sample_rate_hz + ns_per_s - 1) / ns_per_s;
    const std::int64_t sample_count = std::clamp<std::int64_t>(wanted, 0, max_samples);
    write_header(out, sample_count);

    SquareWave wave(sample_rate_hz, recording_amplitude);
    std::size_t segment = 0;
    std::array<char, chunk_samples * bytes_per_sample> chunk{};
    std::size_t filled = 0;
    for (std::int64_t n = 0; n < sample_count; ++n) {
        const Nanoseconds t = sample_time(n, sample_rate_hz);
        while (segment < segments_.size() && segments_[segment].end <= t) ++segment;
        const bool sounding = segment < segments_.size() && segments_[segment].start <= t;
        const auto value = static_cast<std::uint16_t>(wave.next(sounding ? segments_[segment].frequency_hz : 0));
        chunk[filled++] = static_cast<char>(value & 0xFF);
        chunk[filled++] = static_cast<char>(value >> 8);
        if (filled == chunk.size()) {
            out.write(chunk.data(), static_cast<std::streamsize>(filled));
            filled = 0;
        }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(filled));
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace flipreel
