#pragma once
// A temporary host folder to serve as a drive, with a few ways to fill it, and a console on the
// headless host whose drive A: is that folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "host/headless/headless_host.hpp"

namespace flipreel::drive_testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "flipreel-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    void write(std::string_view name, std::string_view content = "x") const {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    void write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void fifo(std::string_view name) const { ASSERT_EQ(::mkfifo((path_ / name).c_str(), 0600), 0); }
    void symlink(std::string_view target, std::string_view name) const {
        std::filesystem::create_symlink(target, path_ / name);
    }
    void folder(std::string_view name) const { std::filesystem::create_directory(path_ / name); }

private:
    std::filesystem::path path_;
};

struct ConsoleOnDrive : ::testing::Test {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    TempFolder drive_a;

    ConsoleOnDrive() { console.set_drive('A', drive_a.path()); }

    // The code of the error that call raised under a named handler, or nothing when it raised none.
    template <typename F>
    std::optional<ErrorCode> trapped_error(F&& call) {
        console.set_error_handler();
        std::optional<ErrorCode> code;
        try {
            call();
        } catch (const TrappedError& error) {
            code = error.code;
            console.resume_at();
        }
        console.clear_error_handler();
        return code;
    }
};

}  // namespace flipreel::drive_testing
