#pragma once
// Helpers shared by the fuzz targets: a checked assertion that stops the run with a message, a
// reader that takes choices off the front of the input, and temporary folders to serve as drives.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace flipreel::fuzzing {

// A broken property: report where and why, then abort so that libFuzzer keeps the input.
[[noreturn]] inline void fail(std::string_view what,
                              const std::source_location& where = std::source_location::current()) {
    std::fprintf(stderr, "\n*** fuzz check failed at %s:%u: %.*s\n", where.file_name(), where.line(),
                 static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void check(bool holds, std::string_view what,
                  const std::source_location& where = std::source_location::current()) {
    if (!holds) fail(what, where);
}

// Takes bytes off the front of the fuzz input; past its end every byte reads as 0.
class InputReader {
public:
    explicit InputReader(std::span<const std::uint8_t> input) : input_(input) {}

    [[nodiscard]] bool empty() const { return position_ >= input_.size(); }
    std::uint8_t byte() { return empty() ? 0 : input_[position_++]; }
    // The next n bytes (fewer at the end of the input).
    std::span<const std::uint8_t> bytes(std::size_t n) {
        const std::size_t count = std::min(n, input_.size() - std::min(position_, input_.size()));
        const std::span<const std::uint8_t> taken = input_.subspan(position_, count);
        position_ += count;
        return taken;
    }
    std::span<const std::uint8_t> rest() { return bytes(input_.size()); }

private:
    std::span<const std::uint8_t> input_;
    std::size_t position_ = 0;
};

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A folder under the temporary directory, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "flipreel-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    TempFolder(TempFolder&&) = delete;
    TempFolder& operator=(TempFolder&&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    void write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + (path_ / name).string());
    }
    // Remove what an earlier input left behind, keeping the folder.
    void empty_out() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }

private:
    std::filesystem::path path_;
};

}  // namespace flipreel::fuzzing
