/*
 * Runs a thread that polls the terminal and a descriptor of signal numbers, and hands key presses,
 * mouse reports and requests to the program thread. Presses and reports pass through two queues
 * under one mutex, requests and the end through atomic flags. Either way the data is stored first,
 * then the input signal is raised and the wake eventfd written, so that a program thread leaving
 * wait_until finds it. Once the end is asked for, the thread reads no more keys and counts down to
 * forcing it. stop joins the thread; resume starts it again with the stored decoder factory.
 */
#include "host/terminal/key_reader.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string_view>

#include "console/setup_error.hpp"

namespace flipreel {

namespace {
bool a_trap_may_take(KeyEvent key) { return trap_for_scan_code(key.scan_code) != 0; }
}  // namespace

// In a full queue an ordinary press is dropped, while a trap's press displaces the newest ordinary
// one and goes to the back. With a limit of 3 and a, F1, b queued, F2 removes b and leaves a, F1,
// F2. When only trap presses are queued, the new one is lost too.
void KeyQueue::push(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent key : keys) {
        if (keys_.size() < limit_) {
            keys_.push_back(key);
            continue;
        }
        if (!a_trap_may_take(key)) continue;
        const auto newest_for_the_ring = std::find_if_not(keys_.rbegin(), keys_.rend(), a_trap_may_take);
        if (newest_for_the_ring == keys_.rend()) continue;
        // A reverse iterator's base() points one element further on, hence the step by one before
        // converting.
        keys_.erase(std::next(newest_for_the_ring).base());
        keys_.push_back(key);
    }
}

namespace {
std::uint16_t key_number(KeyEvent key) { return static_cast<std::uint16_t>(key.char_code << 8 | key.scan_code); }
}  // namespace

// A key that entered at polling point 5 is refused at 6 and admitted at 7.
bool KeyQueue::may_enter(KeyEvent key, std::uint64_t polls) const {
    const auto it = entered_at_.find(key_number(key));
    return it == entered_at_.end() || polls >= it->second + 2;
}

// Stops at the first press that may not enter, so that later ones never overtake it. With a, a, b
// queued, polling point 10 takes the first a, 11 takes nothing, and 12 takes a and b.
bool KeyQueue::take(std::vector<KeyEvent>& events, std::uint64_t polls, bool force) {
    std::size_t taken = 0;
    while (taken < keys_.size()) {
        const KeyEvent key = keys_[taken];
        const auto end = keys_.begin() + static_cast<std::ptrdiff_t>(taken);
        const bool again_in_this_take = std::find(keys_.begin(), end, key) != end;
        if (again_in_this_take || (!may_enter(key, polls) && !(force && taken == 0))) break;
        entered_at_[key_number(key)] = polls;
        ++taken;
    }
    events.insert(events.end(), keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(taken));
    keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(taken));
    return !keys_.empty();
}

KeyReader::KeyReader(int in_fd, int signal_fd, Ending ending)
    : in_fd_(in_fd), signal_fd_(signal_fd), ending_(std::move(ending)) {
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (stop_fd_ < 0 || wake_fd_ < 0 || timer_fd_ < 0) {
        // The destructor does not run when a constructor throws, so the descriptors that were made
        // are closed here.
        for (const int fd : {stop_fd_, wake_fd_, timer_fd_}) {
            if (fd >= 0) ::close(fd);
        }
        throw SetupError(SetupFailure::terminal, "cannot create the key reader's descriptors");
    }
}

KeyReader::~KeyReader() {
    // The thread polls and writes these descriptors, so it must have ended before they are closed.
    // in_fd_ and signal_fd_ stay open for their owner.
    stop();
    ::close(stop_fd_);
    ::close(wake_fd_);
    ::close(timer_fd_);
}

// Needs a reader with no joinable thread: assigning over a running std::thread ends the process.
// The factory is kept for resume.
void KeyReader::start(std::function<KeyDecoder()> make_decoder) {
    make_decoder_ = std::move(make_decoder);
    // Nothing may escape a thread (that would end the process with the terminal still taken): a
    // failure goes to the program thread, which ends the run with it.
    thread_ = std::thread([this] {
        try {
            run(make_decoder_());
        } catch (...) {
            fail(std::current_exception());
        }
    });
}

void KeyReader::fail(std::exception_ptr failure) {
    // The plain pointer is written before the atomic flag, and rethrow_failure reads it only after
    // seeing the flag, so the two threads never touch it at once.
    failure_ = std::move(failure);
    failed_.store(true);
    raise_input_signal();
    wake_program();
}

void KeyReader::rethrow_failure() const {
    if (failed_.load()) std::rethrow_exception(failure_);
}

void KeyReader::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    // The eventfd becomes readable, which wakes the thread even from a poll without a timeout.
    [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
    thread_.join();
    // Read, so that a thread started again does not stop at once.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(stop_fd_, &count, sizeof count);
}

// Does nothing while a thread is still to be joined or before the first start.
void KeyReader::resume() {
    if (thread_.joinable() || !make_decoder_) return;
    {
        std::lock_guard lock(queue_mutex_);
        // A new queue also forgets when each key last entered, so a key used just before the pause
        // is not held back.
        queue_ = KeyQueue{};
        pointer_queue_.clear();
    }
    start(make_decoder_);
}

void KeyReader::run(KeyDecoder decoder) {
    std::vector<KeyEvent> keys;
    std::vector<PointerEvent> pointer_reports;
    std::array<char, 256> buffer{};
    bool reading = true;
    int ending = 0;
    bool output_given_up = false;
    // Only the first cause is recorded and announced; later ones leave ending as it is.
    const auto begin_ending = [&](int signal_number) {
        if (ending == 0) {
            ending = signal_number;
            ending_signal_.store(signal_number);
            raise_input_signal();
            wake_program();
        }
        reading = false;
    };
    for (;;) {
        std::array<pollfd, 3> fds{{{stop_fd_, POLLIN, 0}, {signal_fd_, POLLIN, 0}, {in_fd_, POLLIN, 0}}};
        int timeout_ms = -1;
        if (ending != 0) {
            // The two waits add up: 250 ms until output gives up, then 500 - 250 = 250 ms more
            // until the emergency exit.
            timeout_ms = output_given_up ? ending_grace_ms - output_grace_ms : output_grace_ms;
        } else if (auto wait = decoder.pending_wait()) {
            timeout_ms = static_cast<int>(wait->count());
        }
        // The terminal is last in the array so that a count of 2 leaves it out. A terminal that
        // has hung up would otherwise make each poll return at once, and the grace periods would
        // never run out.
        const int ready = ::poll(fds.data(), reading ? 3 : 2, timeout_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            begin_ending(SIGHUP);
            continue;
        }
        if (ready == 0) {
            // The program thread did not come round to it.
            if (ending != 0 && !output_given_up) {
                output_given_up = true;
                if (ending_.give_up_output) ending_.give_up_output();
                continue;
            }
            // The status follows the shell's convention for a signal: SIGTERM (15) gives 143.
            if (ending != 0 && ending_.emergency_exit) ending_.emergency_exit(128 + ending);
            // With no end asked for, the timeout was the decoder's own, and it may now settle what
            // it was holding back.
            decoder.timeout_passed(keys);
            deliver(keys);
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) return;
        if ((fds[1].revents & POLLIN) != 0) {
            std::array<unsigned char, 64> signals{};
            const ssize_t count = ::read(signal_fd_, signals.data(), signals.size());
            for (ssize_t i = 0; i < count; ++i) {
                const unsigned char byte = signals[static_cast<std::size_t>(i)];
                // Three signals set a flag for the program thread; any other number asks for the
                // end. A failed read gives a count of -1, and the loop does not run.
                std::atomic<bool>* request = byte == SIGWINCH  ? &resize_pending_
                                             : byte == SIGTSTP ? &suspend_pending_
                                             : byte == SIGCONT ? &continued_pending_
                                                               : nullptr;
                if (request != nullptr) {
                    request->store(true);
                    raise_input_signal();
                    wake_program();
                } else {
                    begin_ending(byte);
                }
            }
        }
        // Any event counts, not just POLLIN, since a hang-up shows itself as a read of 0 bytes or
        // an error. reading is tested again because a signal handled just above may have cleared
        // it.
        if (reading && fds[2].revents != 0) {
            const ssize_t n = ::read(in_fd_, buffer.data(), buffer.size());
            if (n > 0) {
                decoder.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), keys);
                deliver(keys);
                deliver_pointer_reports(decoder, pointer_reports);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                begin_ending(SIGHUP);  // the terminal has gone
            }
        }
    }
}

void KeyReader::deliver(std::vector<KeyEvent>& keys) {
    if (keys.empty()) return;
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push(keys);
    }
    keys.clear();
    raise_input_signal();
    wake_program();
}

// Reports are taken out of the decoder even when unwanted, then dropped.
void KeyReader::deliver_pointer_reports(KeyDecoder& decoder, std::vector<PointerEvent>& reports) {
    reports.clear();
    decoder.take_pointer_reports(reports);
    if (reports.empty() || !pointer_wanted_.load()) return;
    {
        std::lock_guard lock(queue_mutex_);
        const auto is_move = [](const PointerEvent& e) { return e.kind == PointerEvent::Kind::move; };
        for (const PointerEvent& report : reports) {
            // A full queue drops an arriving move, but gives a press or other report the place of
            // the oldest move. Without a move to remove, the new report is lost.
            if (pointer_queue_.size() >= pointer_queue_limit) {
                const auto oldest_move = std::find_if(pointer_queue_.begin(), pointer_queue_.end(), is_move);
                if (is_move(report) || oldest_move == pointer_queue_.end()) continue;
                pointer_queue_.erase(oldest_move);
            }
            pointer_queue_.push_back(report);
        }
    }
    raise_input_signal();
    wake_program();
}

void KeyReader::want_pointer_reports(bool wanted) {
    pointer_wanted_.store(wanted);
    if (wanted) return;
    std::lock_guard lock(queue_mutex_);
    pointer_queue_.clear();
}

void KeyReader::take_pointer_reports(std::vector<PointerEvent>& reports) {
    std::lock_guard lock(queue_mutex_);
    reports.insert(reports.end(), pointer_queue_.begin(), pointer_queue_.end());
    pointer_queue_.clear();
}

bool KeyReader::has_pointer_reports() {
    std::lock_guard lock(queue_mutex_);
    return !pointer_queue_.empty();
}

void KeyReader::raise_input_signal() {
    if (InputSignal* signal = input_signal_.load()) signal->raise();
}

// Wakes add up in the eventfd's counter, so several before a wait end it just once.
void KeyReader::wake_program() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

// Presses that KeyQueue::take holds back cause no new delivery, so without the second raise they
// could wait unnoticed until another key arrived.
void KeyReader::take_keys(std::vector<KeyEvent>& events, std::uint64_t polls, bool force) {
    bool more_left = false;
    {
        std::lock_guard lock(queue_mutex_);
        more_left = queue_.take(events, polls, force);
    }
    // The caller lowered the signal before asking.
    if (more_left) raise_input_signal();
}

Nanoseconds KeyReader::monotonic_now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return Nanoseconds{static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec};
}

// May return early, on a wake or an interrupting signal, so the caller checks for work and the
// clock again. armed_deadline_ has no lock: one thread at a time may wait.
void KeyReader::wait_until(Nanoseconds deadline) {
    const bool timed = deadline != no_deadline;
    // Setting the timer again also clears an expiry not read; the same deadline once more needs
    // no call (an expired timer stays readable, and the deadline has passed).
    if (timed && deadline != armed_deadline_) {
        // A timer value of zero would disarm the timer. A deadline of 0 or less becomes 1 ns, long
        // past, and expires at once.
        const auto count = std::max<std::int64_t>(deadline.count(), 1);
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(count / 1'000'000'000);
        when.it_value.tv_nsec = static_cast<long>(count % 1'000'000'000);
        if (::timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &when, nullptr) == 0) armed_deadline_ = deadline;
    }
    std::array<pollfd, 2> fds{{{wake_fd_, POLLIN, 0}, {timer_fd_, POLLIN, 0}}};
    const bool armed = timed && deadline == armed_deadline_;
    // Without a timer (the system refused one) the deadline becomes a poll timeout, less precise.
    timespec timeout{};
    if (timed && !armed) {
        // ppoll rejects a negative timeout, so a deadline already passed counts as 0.
        const std::int64_t left = std::max<std::int64_t>((deadline - monotonic_now()).count(), 0);
        timeout.tv_sec = static_cast<time_t>(left / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(left % 1'000'000'000);
    }
    // The timer is watched only when set to this very deadline, since an older expiry still unread
    // would end the wait at once.
    if (::ppoll(fds.data(), armed ? 2 : 1, timed && !armed ? &timeout : nullptr, nullptr) <= 0) return;
    if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        // Reading resets the counter to 0; otherwise the next wait would return immediately.
        [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
    }
}

}  // namespace flipreel
