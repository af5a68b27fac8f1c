/*
 * Runs a helper program and collects its standard output through a pipe, within a size limit and a
 * deadline. run_for_output prepares descriptors, arguments and environment, spawns the helper,
 * reads until the output ends or a bound is hit, then kills the helper if it was cut short and
 * reaps it. Each call keeps its state in locals.
 */
#include "console/drives/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "console/spawn_setup.hpp"

namespace flipreel {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The helper's environment: the search path and home of this process (for its own
// configuration), messages in the C locale.
std::vector<std::string> helper_environment() {
    std::vector<std::string> environment{"LC_ALL=C"};
    for (const char* name : {"PATH", "HOME"}) {
        // A variable that is unset here is left out, not passed on empty.
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

// The null-terminated array that exec-style calls expect. The pointers borrow from strings, which
// must outlive the result and stay unmodified.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Standard input and error from /dev/null, standard output into output_fd, shared_fd (if any) as
// descriptor 3, and nothing else.
void connect(SpawnSetup& setup, int output_fd, int shared_fd) {
    posix_spawn_file_actions_t* actions = setup.actions();
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions, output_fd, 1);
    posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
    if (shared_fd >= 0) posix_spawn_file_actions_adddup2(actions, shared_fd, 3);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Has to be the last action: run earlier, it could close output_fd or shared_fd before they
    // are duplicated. It starts at 4 when descriptor 3 is in use, otherwise at 3.
    posix_spawn_file_actions_addclosefrom_np(actions, shared_fd >= 0 ? 4 : 3);
#endif
}

int wait_for(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        // A signal handled by this process can interrupt the wait, which is then simply repeated.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes output until the end, the limit or the deadline; true when the helper closed its output.
bool take_output(int fd, std::size_t limit, SteadyClock::time_point deadline, std::vector<std::uint8_t>& output) {
    std::array<std::uint8_t, 16384> buffer{};
    for (;;) {
        // Worked out anew on every pass, so interruptions and small reads cannot stretch the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        // The cast above drops fractions, so one millisecond is added back: with 1.7 ms left the
        // count is 1 and poll waits up to 2, not waking early.
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return got == 0;
        // Cannot wrap, because output never grows past limit. With a limit of 100, 90 bytes held
        // and 16 read, room is 10: ten bytes are kept and the result is false.
        const std::size_t room = limit - output.size();
        const std::size_t taken = std::min(room, static_cast<std::size_t>(got));
        output.insert(output.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(taken));
        if (static_cast<std::size_t>(got) > room || output.size() == limit) {
            // More than the caller will ever use: the rest is not waited for.
            pollfd more{fd, POLLIN, 0};
            if (static_cast<std::size_t>(got) > room || ::poll(&more, 1, 0) != 0) return false;
        }
    }
}

}  // namespace

ChildOutput run_for_output(const std::vector<std::string>& arguments, std::size_t output_limit,
                           std::chrono::milliseconds time_limit, int shared_fd) {
    ChildOutput result;
    if (arguments.empty()) return result;
    std::array<int, 2> pipe_fds{-1, -1};
    if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) return result;
    SpawnSetup setup;
    connect(setup, pipe_fds[1], shared_fd);
    // Copied because argv needs writable char pointers and the caller's strings are const.
    std::vector<std::string> argument_strings = arguments;
    std::vector<std::string> environment_strings = helper_environment();
    const std::vector<char*> argv = pointers_to(argument_strings);
    const std::vector<char*> envp = pointers_to(environment_strings);
    pid_t child = -1;
    // This process's write end is closed right after the spawn; while it stayed open, read would
    // never report the end of the output.
    const int spawned = ::posix_spawnp(&child, argv[0], setup.actions(), setup.attributes(), argv.data(), envp.data());
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return result;
    }
    result.started = true;
    const bool ended = take_output(pipe_fds[0], output_limit, SteadyClock::now() + time_limit, result.output);
    ::close(pipe_fds[0]);
    // Comes before the wait, which has no time limit of its own and would otherwise last as long
    // as the helper runs.
    if (!ended) ::kill(child, SIGKILL);
    // Runs after a kill as well, so no zombie is left behind.
    const int status = wait_for(child);
    result.complete = ended;
    result.exit_status = status;
    return result;
}

}  // namespace flipreel
