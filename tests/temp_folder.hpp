/*
 * Makes a uniquely named folder when constructed and deletes its whole tree when destroyed; in
 * between, the helpers create entries by a name joined to its path. They are const because they
 * change the disk and not the object. A helper that fails throws, so a test does not go on with
 * half its setup, while errors in cleaning up are ignored.
 */
#pragma once
// A folder under the temporary directory, removed with everything in it when the object goes: the
// tests' and the fuzz targets' drives and scratch space.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace flipreel::testing_support {

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "flipreel") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        // mkdtemp writes the chosen name over the X's in this very buffer, so the path can be
        // taken from it only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // One object owns the folder; a copy would delete it a second time, or too early.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    TempFolder(TempFolder&&) = delete;
    TempFolder& operator=(TempFolder&&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    void write(std::string_view name, std::string_view content = "x") const {
        write(name, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    }
    void write(std::string_view name, std::span<const std::uint8_t> bytes) const {
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed open also leaves the stream in error, so this one check covers opening and
        // writing.
        if (!out) throw std::runtime_error("cannot write " + (path_ / name).string());
    }
    void fifo(std::string_view name) const {
        if (::mkfifo((path_ / name).c_str(), 0600) != 0) throw std::runtime_error("cannot make a named pipe");
    }
    // The target is stored as given: a relative one counts from the link's own folder, and it need
    // not exist.
    void symlink(std::string_view target, std::string_view name) const {
        std::filesystem::create_symlink(target, path_ / name);
    }
    void folder(std::string_view name) const { std::filesystem::create_directory(path_ / name); }
    // Removes what is in the folder, keeping the folder.
    void empty_out() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }

private:
    std::filesystem::path path_;
};

}  // namespace flipreel::testing_support
