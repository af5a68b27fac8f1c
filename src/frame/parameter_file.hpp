#pragma once
// The seven bytes shared with the editor, kept in a small file that outlives the process. Read when
// the program starts; written through, atomically (temporary file and rename), whenever the program
// writes one of them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace flipreel {

using ParameterBytes = std::array<std::uint8_t, 7>;

class ParameterFile {
public:
    // MOVISTRIP_PARAMS, else $XDG_STATE_HOME/movistrip/params, else ~/.local/state/movistrip/params.
    static std::filesystem::path default_path();
    // What the editor's side sets up for this display when nothing is there yet: the display's
    // default picture positions in bytes 0, 2 and 5, the other bytes 0.
    static ParameterBytes fresh_area();

    explicit ParameterFile(std::filesystem::path path) : path_(std::move(path)) {}

    // The bytes as far as the file holds them (a short file keeps the fresh values for the rest, a
    // long one gives its first seven). A missing file is created with the fresh area.
    ParameterBytes load();
    // Write one byte through to the file, keeping what another process may have written to the
    // others meanwhile. False (and a warning) when the write could not be kept.
    bool write_byte(int index, std::uint8_t value);

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // A message for the user about a failed read or write; empty when all went well.
    [[nodiscard]] const std::string& warning() const { return warning_; }

private:
    bool read_into(ParameterBytes& bytes, bool& existed);
    bool write_all(const ParameterBytes& bytes);

    std::filesystem::path path_;
    ParameterBytes last_{};
    std::string warning_;
};

}  // namespace flipreel
