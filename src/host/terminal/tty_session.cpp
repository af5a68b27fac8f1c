#include "host/terminal/tty_session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace flipreel {
namespace {

// The signal handler's state is process-wide: there is one terminal session at a time.
std::atomic<int> signal_write_fd{-1};
constexpr std::array<int, 6> noted_signals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGWINCH};
std::array<struct sigaction, noted_signals.size()> previous_actions{};
int signal_read_fd = -1;

extern "C" void note_signal(int signal_number) {
    const int saved_errno = errno;
    const int fd = signal_write_fd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal_number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

void remove_signal_handlers() {
    if (signal_read_fd < 0) return;
    for (std::size_t i = 0; i < noted_signals.size(); ++i) ::sigaction(noted_signals[i], &previous_actions[i], nullptr);
    const int write_fd = signal_write_fd.exchange(-1);
    if (write_fd >= 0) ::close(write_fd);
    ::close(signal_read_fd);
    signal_read_fd = -1;
}

std::string emergency_bytes;

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

TtySession::TtySession() {
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        in_fd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
        out_fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    } else {
        in_fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        out_fd_ = in_fd_ < 0 ? -1 : ::fcntl(in_fd_, F_DUPFD_CLOEXEC, 3);
    }
    if (in_fd_ < 0 || out_fd_ < 0) {
        restore();
        throw std::runtime_error("no terminal to run on");
    }
    have_saved_modes_ = ::tcgetattr(in_fd_, &saved_modes_) == 0;
    try {
        install_signal_handlers();
    } catch (...) {
        restore();
        throw;
    }
}

TtySession::~TtySession() { restore(); }

void TtySession::enter_program_mode() {
    if (!have_saved_modes_) return;
    termios modes = saved_modes_;
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | BRKINT | PARMRK);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    modes.c_lflag |= NOFLSH;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    ::tcsetattr(in_fd_, TCSADRAIN, &modes);
}

void TtySession::install_signal_handlers() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a pipe");
    signal_read_fd = fds[0];
    signal_write_fd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < noted_signals.size(); ++i) ::sigaction(noted_signals[i], &action, &previous_actions[i]);
}

int TtySession::signal_fd() const { return signal_read_fd; }

void TtySession::set_emergency_bytes(std::string bytes) { emergency_bytes = std::move(bytes); }

void TtySession::emergency_exit(int status) {
    if (have_saved_modes_) ::tcsetattr(in_fd_, TCSANOW, &saved_modes_);
    write_all(out_fd_, emergency_bytes);
    ::_exit(status);
}

void TtySession::write(std::string_view bytes) const { write_all(out_fd_, bytes); }

void TtySession::restore() {
    if (restored_) return;
    restored_ = true;
    if (have_saved_modes_) ::tcsetattr(in_fd_, TCSADRAIN, &saved_modes_);
    remove_signal_handlers();
    if (in_fd_ >= 0) ::close(in_fd_);
    if (out_fd_ >= 0) ::close(out_fd_);
    in_fd_ = out_fd_ = -1;
}

}  // namespace flipreel
