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

#include "../tests/temp_folder.hpp"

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
using testing_support::TempFolder;

}  // namespace flipreel::fuzzing
