#include "host/shell/child_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "console/spawn_setup.hpp"

namespace flipreel {
namespace {

// The handlers' state is plain and process-wide: one program runs beside this one at a time.
std::atomic<pid_t> running_child{0};
std::atomic<int> ending_signal{0};
std::atomic<int> wake_write_fd{-1};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

constexpr std::array<int, 4> handed_on_signals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

extern "C" void hand_on_signal(int signal_number) {
    const int saved_errno = errno;
    int none = 0;
    ending_signal.compare_exchange_strong(none, signal_number);
    if (const pid_t child = running_child.load(); child > 0) ::kill(child, signal_number);
    if (const int fd = wake_write_fd.load(); fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

// While the other program runs, the ending signals are handed on to it instead of taking their
// usual way (the front-end's, which is not looking); the usual handlers come back after.
class HandingOn {
public:
    HandingOn() {
        ending_signal.store(0);
        if (::pipe2(wake_.data(), O_CLOEXEC | O_NONBLOCK) == 0) wake_write_fd.store(wake_[1]);
        struct sigaction action {};
        action.sa_handler = hand_on_signal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < handed_on_signals.size(); ++i)
            ::sigaction(handed_on_signals[i], &action, &previous_[i]);
    }
    ~HandingOn() {
        for (std::size_t i = 0; i < handed_on_signals.size(); ++i)
            ::sigaction(handed_on_signals[i], &previous_[i], nullptr);
        running_child.store(0);
        wake_write_fd.store(-1);
        for (const int fd : wake_) {
            if (fd >= 0) ::close(fd);
        }
    }
    HandingOn(const HandingOn&) = delete;
    HandingOn& operator=(const HandingOn&) = delete;
    HandingOn(HandingOn&&) = delete;
    HandingOn& operator=(HandingOn&&) = delete;

    [[nodiscard]] int wake_fd() const { return wake_[0]; }

private:
    std::array<struct sigaction, handed_on_signals.size()> previous_{};
    std::array<int, 2> wake_{-1, -1};
};

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Blocks until the child ends. Once an ending signal was handed on, it has child_ending_grace to
// end before it is killed (where the system can watch a process by a descriptor; else the wait
// is for the child alone).
int wait_for(pid_t child, int wake_fd) {
    const int pidfd = open_pidfd(child);
    bool killed = false;
    while (pidfd >= 0) {
        std::array<pollfd, 2> fds{{{pidfd, POLLIN, 0}, {wake_fd, POLLIN, 0}}};
        const bool ending = ending_signal.load() != 0 && !killed;
        const int ready =
            ::poll(fds.data(), wake_fd >= 0 ? 2 : 1, ending ? static_cast<int>(child_ending_grace.count()) : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[0].revents & POLLIN) != 0) break;
        if (ready == 0) {
            ::kill(child, SIGKILL);
            killed = true;
            continue;
        }
        std::array<char, 16> drained{};
        while (::read(wake_fd, drained.data(), drained.size()) > 0) {
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

ChildEnd run_child_and_wait(const ChildCommand& command) {
    ChildEnd end;
    SpawnSetup setup;
    if (!command.messages.empty()) {
        posix_spawn_file_actions_addopen(setup.actions(), STDERR_FILENO, command.messages.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    }
    std::vector<std::string> strings{command.program.string()};
    strings.insert(strings.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    const HandingOn handing_on;
    pid_t child = 0;
    const int error =
        ::posix_spawn(&child, command.program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    if (error != 0) {
        end.problem = std::strerror(error);
        end.ending_signal = ending_signal.load();
        return end;
    }
    running_child.store(child);
    // A signal that came while the program was being started had no one to go to yet.
    if (const int early = ending_signal.load(); early != 0) ::kill(child, early);
    const int status = wait_for(child, handing_on.wake_fd());
    running_child.store(0);
    end.ending_signal = ending_signal.load();
    if (status < 0) {
        end.problem = "the program could not be waited for";
    } else if (WIFEXITED(status)) {
        end.how = ChildEnd::How::exited;
        end.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.how = ChildEnd::How::signalled;
        end.signal_number = WTERMSIG(status);
    }
    return end;
}

}  // namespace flipreel
