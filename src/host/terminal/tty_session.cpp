#include "host/terminal/tty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#include "console/setup_error.hpp"

namespace flipreel {
namespace {

// The signal handlers' state is process-wide (there is one terminal session at a time) and plain
// data, so that a handler reads it without locks or allocation.
std::atomic<int> signal_write_fd{-1};
constexpr std::array<int, 8> noted_signals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP, SIGCONT};
// Every signal whose default action ends the process and that is not noted above. SIGXFSZ is not
// among them: the program ignores it, so that a write past the file-size limit fails with EFBIG and
// its writer says so.
constexpr std::array<int, 15> fatal_signals{SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,    SIGILL,  SIGUSR1, SIGUSR2,  SIGALRM,
                                            SIGXCPU, SIGSYS,  SIGTRAP, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT};
std::array<struct sigaction, noted_signals.size()> previous_noted{};
std::array<struct sigaction, fatal_signals.size()> previous_fatal{};
int signal_read_fd = -1;
std::atomic<unsigned> times_continued{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

struct EmergencyRestore {
    std::atomic<bool> armed{false};
    int in_fd = -1;
    int out_fd = -1;
    bool have_modes = false;
    termios modes{};
    std::array<char, 256> bytes{};
    std::size_t length = 0;
};
EmergencyRestore emergency;

// The terminal as it was found, from any context, a signal handler included: the modes, then the
// emergency bytes. A terminal is not writable while another thread's write to it is under way (the
// handler may run on the key reader's thread while the program thread draws), so the bytes are tried
// for a short while; a terminal that does not read is given up after that.
void restore_in_emergency() {
    if (!emergency.armed.exchange(false)) return;
    if (emergency.have_modes) ::tcsetattr(emergency.in_fd, TCSANOW, &emergency.modes);
    if (emergency.out_fd < 0 || emergency.length == 0) return;
    constexpr int attempts = 50;
    const timespec pause{0, 1'000'000};  // 1 ms
    for (int attempt = 0; attempt < attempts; ++attempt) {
        pollfd fd{emergency.out_fd, POLLOUT, 0};
        if (::poll(&fd, 1, 0) == 1 && (fd.revents & POLLOUT) != 0 &&
            ::write(emergency.out_fd, emergency.bytes.data(), emergency.length) >= 0)
            return;
        if ((fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        ::nanosleep(&pause, nullptr);
    }
}

extern "C" void note_signal(int signal_number) {
    const int saved_errno = errno;
    if (signal_number == SIGCONT) times_continued.fetch_add(1);
    const int fd = signal_write_fd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal_number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

// Installed with SA_RESETHAND: after the restore the signal is raised again and, once this handler
// returns, takes its default action (a core dump where that is enabled).
extern "C" void fatal_signal(int signal_number) {
    restore_in_emergency();
    ::raise(signal_number);
}

void install_handlers() {
    struct sigaction noted {};
    noted.sa_handler = note_signal;
    sigemptyset(&noted.sa_mask);
    noted.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < noted_signals.size(); ++i) ::sigaction(noted_signals[i], &noted, &previous_noted[i]);
    struct sigaction fatal {};
    fatal.sa_handler = fatal_signal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = static_cast<int>(SA_RESETHAND);  // the top bit: an unsigned constant
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) ::sigaction(fatal_signals[i], &fatal, &previous_fatal[i]);
}

void remove_signal_handlers() {
    if (signal_read_fd < 0) return;
    for (std::size_t i = 0; i < noted_signals.size(); ++i) ::sigaction(noted_signals[i], &previous_noted[i], nullptr);
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) ::sigaction(fatal_signals[i], &previous_fatal[i], nullptr);
    const int write_fd = signal_write_fd.exchange(-1);
    if (write_fd >= 0) ::close(write_fd);
    ::close(signal_read_fd);
    signal_read_fd = -1;
}

// An open file description of the terminal of its own for the output, non-blocking, so that a
// terminal that stops reading cannot hold the program in write() (and the flag never reaches the
// descriptions other programs share). A duplicate of fd where the terminal cannot be opened again.
int open_output(int fd) {
    char name[256];
    if (::ttyname_r(fd, name, sizeof name) == 0) {
        const int own = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (own >= 0) return own;
    }
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

TtySession::TtySession() {
    const bool standard = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    if (standard) {
        in_fd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
        out_fd_ = open_output(STDOUT_FILENO);
    } else {
        in_fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        out_fd_ = in_fd_ < 0 ? -1 : open_output(in_fd_);
    }
    abandon_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::array<int, 2> pipe_fds{-1, -1};
    if (in_fd_ < 0 || out_fd_ < 0 || abandon_fd_ < 0 || ::pipe2(pipe_fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error_number = errno;
        restore();
        // Out of descriptors is not the lack of a terminal.
        if (error_number == EMFILE || error_number == ENFILE) {
            throw SetupError(SetupFailure::terminal,
                             std::string("cannot take the terminal: ") + std::strerror(error_number));
        }
        throw SetupError(SetupFailure::terminal, "no terminal to run on");
    }
    emergency.in_fd = in_fd_;
    emergency.out_fd = out_fd_;
    emergency.have_modes = ::tcgetattr(in_fd_, &emergency.modes) == 0;
    emergency.length = 0;
    emergency.armed.store(true);
    signal_read_fd = pipe_fds[0];
    signal_write_fd.store(pipe_fds[1]);
    install_handlers();
}

TtySession::~TtySession() { restore(); }

void TtySession::enter_program_mode() {
    if (!emergency.have_modes) return;
    termios modes = emergency.modes;
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | BRKINT | PARMRK);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    modes.c_lflag |= NOFLSH;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    // At once: waiting for the output to drain would wait on a terminal that may not read.
    ::tcsetattr(in_fd_, TCSANOW, &modes);
}

void TtySession::leave_program_mode() {
    if (emergency.have_modes) ::tcsetattr(in_fd_, TCSANOW, &emergency.modes);
}

void TtySession::discard_type_ahead() { ::tcflush(in_fd_, TCIFLUSH); }

int TtySession::signal_fd() const { return signal_read_fd; }

void TtySession::set_emergency_bytes(std::string_view bytes) {
    // Disarmed while it changes, so that a handler never reads half of it.
    const bool armed = emergency.armed.exchange(false);
    emergency.length = std::min(bytes.size(), emergency.bytes.size());
    std::memcpy(emergency.bytes.data(), bytes.data(), emergency.length);
    emergency.armed.store(armed);
}

void TtySession::emergency_exit(int status) {
    abandon_output();
    restore_in_emergency();
    ::_exit(status);
}

void TtySession::abandon_output() {
    abandoned_.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(abandon_fd_, &one, sizeof one);
}

bool TtySession::write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (abandoned_.load() || out_fd_ < 0) return false;
        const ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            // A part went: the terminal took what it had room for, so wait for more room at once
            // rather than ask again and be refused.
            if (bytes.empty()) break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        // The terminal is full: wait until it takes more, the run ends, or it has stalled too long.
        std::array<pollfd, 2> fds{{{out_fd_, POLLOUT, 0}, {abandon_fd_, POLLIN, 0}}};
        int ready = 0;
        do {
            ready = ::poll(fds.data(), fds.size(), static_cast<int>(stall_limit.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0 || (fds[1].revents & POLLIN) != 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return false;
    }
    return true;
}

unsigned TtySession::continue_count() { return times_continued.load(); }

void TtySession::stop_process() {
    // The default action of the suspend signal, for this once; then the handler again. (In a
    // process group no shell looks after, the system drops the signal: nothing could continue a
    // stopped process there, so the run goes on.)
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &default_action, &ours);
    sigset_t suspend{};
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &suspend, nullptr);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
}

void TtySession::restore() {
    if (restored_) return;
    restored_ = true;
    emergency.armed.store(false);
    if (emergency.have_modes && in_fd_ >= 0) ::tcsetattr(in_fd_, TCSANOW, &emergency.modes);
    remove_signal_handlers();
    for (int* fd : {&in_fd_, &out_fd_, &abandon_fd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    emergency.in_fd = emergency.out_fd = -1;
}

}  // namespace flipreel
