#pragma once
// The program's hold on its terminal: the file descriptors, the line modes found at the start and the
// raw ones the program runs in, output that cannot wedge the program, the signals that end, suspend
// or resize the run, and the emergency way out when the program thread cannot restore the terminal
// itself (a fatal signal, or a program thread that does not come round to it).

#include <termios.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace flipreel {

class TtySession {
public:
    // Takes the terminal: stdin/stdout when both are one, else /dev/tty, and installs the signal
    // handlers. Throws SetupError (terminal) when there is no terminal.
    TtySession();
    ~TtySession();
    TtySession(const TtySession&) = delete;
    TtySession& operator=(const TtySession&) = delete;

    [[nodiscard]] int in_fd() const { return in_fd_; }
    [[nodiscard]] int out_fd() const { return out_fd_; }

    // Every byte as it comes (keys and signals are decoded by the program), output untranslated.
    void enter_program_mode();
    // The modes found at the start, for a while (the process is suspended).
    void leave_program_mode();
    // Drops what was typed before the program was ready for it.
    void discard_type_ahead();

    // The signal handlers write each noted signal's number into a pipe, read from signal_fd();
    // everything else happens on ordinary threads. Fatal signals restore the terminal in the handler.
    [[nodiscard]] int signal_fd() const;

    // What every emergency way out writes: plain attributes, a normal cursor, the keypad and the
    // shell's screen back. Kept where a signal handler can reach it.
    void set_emergency_bytes(std::string_view bytes);
    // The program thread did not come round to restoring the terminal: stop waiting on output, put
    // the modes back, try the emergency bytes once, and end the process with status.
    [[noreturn]] void emergency_exit(int status);

    // Writes all of bytes. A terminal that takes nothing for stall_limit, or output abandoned (from
    // any thread), ends the attempt: false, and an unknown part of bytes reached the terminal.
    [[nodiscard]] bool write(std::string_view bytes);
    // From now on writes give up at once (the run is ending): callable from any thread.
    void abandon_output();
    static constexpr std::chrono::milliseconds stall_limit{1000};

    // Stops the process as the terminal's suspend key would (the caller has left program mode);
    // returns once it is continued.
    static void stop_process();
    // How many times the process has been continued (SIGCONT).
    [[nodiscard]] static unsigned continue_count();

    // The modes found at the start back, the signal handlers removed, the terminal let go. Idempotent.
    void restore();

private:
    int in_fd_ = -1;
    int out_fd_ = -1;
    int abandon_fd_ = -1;  // eventfd: writes are to give up
    std::atomic<bool> abandoned_{false};
    bool restored_ = false;
};

}  // namespace flipreel
