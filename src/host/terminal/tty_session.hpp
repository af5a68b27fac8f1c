#pragma once
// The program's hold on its terminal: the file descriptors, the line modes found at the start and the
// raw ones the program runs in, the signals that end the program or resize the terminal, and the
// emergency way out when the program thread cannot restore the terminal itself.

#include <termios.h>

#include <string>
#include <string_view>

namespace flipreel {

class TtySession {
public:
    // Takes the terminal: stdin/stdout when both are one, else /dev/tty, and installs the signal
    // handlers. Throws std::runtime_error when there is no terminal.
    TtySession();
    ~TtySession();
    TtySession(const TtySession&) = delete;
    TtySession& operator=(const TtySession&) = delete;

    [[nodiscard]] int in_fd() const { return in_fd_; }
    [[nodiscard]] int out_fd() const { return out_fd_; }

    // Every byte as it comes (keys and signals are decoded by the program), output untranslated.
    void enter_program_mode();

    // The signal handlers write each signal's number into a pipe, read from signal_fd(); everything
    // else happens on ordinary threads.
    [[nodiscard]] int signal_fd() const;

    // What an emergency way out writes: plain attributes, a normal cursor, the shell's screen back.
    void set_emergency_bytes(std::string bytes);
    // The program thread did not come round to restoring the terminal: the modes back, the
    // emergency bytes, and the process ends with status.
    [[noreturn]] void emergency_exit(int status);

    // Writes all of bytes (giving up when the terminal refuses them).
    void write(std::string_view bytes) const;

    // The modes found at the start back, the signal handlers removed, the terminal let go. Idempotent.
    void restore();

private:
    void install_signal_handlers();

    int in_fd_ = -1;
    int out_fd_ = -1;
    termios saved_modes_{};
    bool have_saved_modes_ = false;
    bool restored_ = false;
};

}  // namespace flipreel
