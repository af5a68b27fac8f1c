#pragma once
// The seven bytes shared with the editor, kept in a small file that outlives the process. Read when
// the program starts; a write of one byte goes to that byte of the file, in place, so the file stays
// the one the editor shares (a link keeps pointing at it, its mode and its other bytes are kept).

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace flipreel {

using ParameterBytes = std::array<std::uint8_t, 7>;

// Where the parameter file lives, or why there is no place for it.
struct ParameterLocation {
    std::filesystem::path path;  // absolute; empty when there is no place
    // The folder that must exist already; the folders between it and the file are created when the
    // file is. Equal to the file's folder when nothing may be created but the file.
    std::filesystem::path existing_folder;
    std::string problem;  // why there is no place (path empty)
};

class ParameterFile {
public:
    // MOVISTRIP_PARAMS, else $XDG_STATE_HOME/movistrip/params (an absolute XDG_STATE_HOME only),
    // else $HOME/.local/state/movistrip/params; no place when HOME is unset or is not a directory.
    static ParameterLocation default_location();
    // What the editor's side sets up for this display when nothing is there yet: the display's
    // default picture positions in bytes 0, 2 and 5, the other bytes 0.
    static ParameterBytes fresh_area();

    // A file at path, created in its own folder only.
    explicit ParameterFile(const std::filesystem::path& path);
    explicit ParameterFile(ParameterLocation location);

    enum class WhenMissing : std::uint8_t { create, leave };
    // The bytes as far as the file holds them (a short file keeps the fresh values for the rest, a
    // long one gives its first seven). A missing file is created with the fresh area unless told to
    // leave it; a file that cannot be read gives the fresh area and a warning.
    ParameterBytes load(WhenMissing when_missing = WhenMissing::create);
    // Write one byte to its place in the file and nothing else; a file shorter than that is padded
    // with the fresh values up to it. A missing file is created with the bytes in memory. False (and
    // a warning) when the byte could not be kept; then nothing was written.
    bool write_byte(int index, std::uint8_t value);

    [[nodiscard]] const std::filesystem::path& path() const { return location_.path; }
    // A message for the user about a failed read or write; empty when all went well.
    [[nodiscard]] const std::string& warning() const { return warning_; }

private:
    // From create_with, missing means that another process has just made the file.
    enum class Outcome : std::uint8_t { done, missing, failed };
    Outcome read_into(ParameterBytes& bytes);
    Outcome create_with(const ParameterBytes& bytes);
    bool make_folders();
    bool write_in_place(int index, std::uint8_t value);
    void warn(std::string message);

    ParameterLocation location_;
    ParameterBytes last_ = fresh_area();
    std::string warning_;
};

}  // namespace flipreel
