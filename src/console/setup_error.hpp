#pragma once
// The one way a failure to set up a run travels: from the part that finds it (a drive, the
// terminal, the window, a file the run would write) to the program's main, as a SetupError that
// says what failed, with the message for the user. Nothing of the run has started then, and the
// terminal is still the user's. Each program's shell turns the kind into an exit status.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace flipreel {

enum class SetupFailure : std::uint8_t {
    drive,        // a drive's path cannot be a drive, or the working directory is gone
    terminal,     // no terminal to run on
    window,       // no window opens
    output_file,  // a file the run would write cannot be made (the sound recording, the screenshot)
};

class SetupError : public std::runtime_error {
public:
    SetupError(SetupFailure failure, const std::string& message) : std::runtime_error(message), failure_(failure) {}
    [[nodiscard]] SetupFailure failure() const { return failure_; }

private:
    SetupFailure failure_;
};

}  // namespace flipreel
