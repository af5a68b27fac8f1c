#pragma once
// The emulation's keyboard interrupt on a terminal: a thread reads the terminal's bytes, decodes them
// into key presses and queues them for the program thread, and turns the session's signals into
// requests the program thread picks up at its next polling point (a resize, the end).

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "console/host_port.hpp"
#include "console/keyboard.hpp"
#include "host/terminal/key_decoder.hpp"

namespace flipreel {

// The presses between the reader and the program thread, oldest first (not thread-safe by itself).
class KeyQueue {
public:
    // As many presses as the keyboard's ring holds.
    static constexpr std::size_t ring_capacity = (Keyboard::ring_end - Keyboard::ring_start) / 2 - 1;

    // Beyond limit presses, a new press is lost, as a key typed into a full keyboard buffer was: a
    // burst that the program does not take (a paste into a prompt that refuses it) costs no more
    // than a full buffer would. A press that a key trap may take (a function or cursor key) is kept,
    // in place of the newest press that none may take, since a trap's key never waits in the ring.
    explicit KeyQueue(std::size_t limit = ring_capacity) : limit_(limit) {}

    void push(const std::vector<KeyEvent>& keys);
    // Appends the oldest presses, in order, at polling point number polls. Every press is one of its
    // own, as if typed a moment apart: a key enters at most once per take, and a key that entered at
    // polling point n enters again no sooner than at n + 2, after the polling point that handled the
    // first press; the presses from such a key on wait. force lets the first press in line enter
    // anyway (the machine waits for a key with no polling point to come). True when presses are left.
    bool take(std::vector<KeyEvent>& events, std::uint64_t polls, bool force = false);
    [[nodiscard]] bool empty() const { return keys_.empty(); }

private:
    [[nodiscard]] bool may_enter(KeyEvent key, std::uint64_t polls) const;

    std::size_t limit_;
    std::deque<KeyEvent> keys_;
    std::map<std::uint16_t, std::uint64_t> entered_at_;  // by character and scan code
};

class KeyReader {
public:
    // Once a signal or a vanished terminal asked for the end and the program thread has not ended
    // the process within a while, the reader first makes output give up (the program thread may
    // be waiting on a terminal that does not read), then does the bare minimum itself.
    struct Ending {
        std::function<void()> give_up_output;
        std::function<void(int status)> emergency_exit;
    };

    // Reads keys from in_fd and signal numbers (one byte each) from signal_fd. Throws
    // SetupError (terminal) when the reader's own descriptors cannot be made.
    KeyReader(int in_fd, int signal_fd, Ending ending);
    ~KeyReader();
    KeyReader(const KeyReader&) = delete;
    KeyReader& operator=(const KeyReader&) = delete;

    // The decoder is built on the reader's own thread (make_decoder runs there), while the program
    // draws its first screen; bytes that arrive meanwhile wait in the terminal.
    void start(std::function<KeyDecoder()> make_decoder);
    void start(std::vector<KeySequence> table) {
        start([table = std::move(table)] { return KeyDecoder(table); });
    }
    // Joins the thread; the queue stays readable. Idempotent.
    void stop();
    // Another program has the terminal: the thread ends, so that none of its keys is read here.
    void pause() { stop(); }
    // The thread again, with a decoder made afresh and empty queues: nothing half read or
    // queued before the pause counts.
    void resume();

    // The signal that tells the console key presses have arrived; the reader raises it. May be null.
    void set_input_signal(InputSignal* signal) { input_signal_.store(signal); }

    // Appends the key presses queued so far as KeyQueue::take does; the input signal is raised again
    // for those left.
    void take_keys(std::vector<KeyEvent>& events, std::uint64_t polls, bool force = false);
    // Mouse reports are queued (and wake the program thread) only while wanted; otherwise the
    // decoder swallows them as it does every reply.
    void want_pointer_reports(bool wanted);
    // Appends the mouse reports queued so far, at terminal cells, oldest first.
    void take_pointer_reports(std::vector<PointerEvent>& reports);
    [[nodiscard]] bool has_pointer_reports();
    // The most reports kept for the program thread; a burst beyond it loses moves first.
    static constexpr std::size_t pointer_queue_limit = 256;

    // Blocks until the reader has something for the program thread (keys, a resize, the end) or the
    // system's monotonic clock (CLOCK_MONOTONIC) reaches deadline; no_deadline waits for the reader
    // alone. The deadline is absolute and timed without slack (a timer descriptor, not a poll
    // timeout, which the system may stretch by a thousandth of its length), so a wait that starts
    // late still ends on time, and waits in a row keep their schedule.
    void wait_until(Nanoseconds deadline);
    // The system's monotonic clock, as wait_until's deadlines count it.
    [[nodiscard]] static Nanoseconds monotonic_now();

    // True once after the terminal changed its size.
    [[nodiscard]] bool take_resize() { return resize_pending_.exchange(false); }
    [[nodiscard]] bool resize_pending() const { return resize_pending_.load(); }
    // True once after a suspend signal (SIGTSTP) and after the process was continued (SIGCONT).
    [[nodiscard]] bool take_suspend() { return suspend_pending_.exchange(false); }
    [[nodiscard]] bool take_continued() { return continued_pending_.exchange(false); }
    // The signal that asks for the end (SIGHUP when the terminal went away), or 0.
    [[nodiscard]] int ending_signal() const { return ending_signal_.load(); }
    // What ended the reader's thread by an exception (out of memory while it builds the decoder),
    // thrown again on the calling thread; nothing when the thread is well.
    void rethrow_failure() const;

    // How long the reader waits, once the end was asked for, for the program thread to end the
    // process before output gives up, and then before the reader ends it itself.
    static constexpr int output_grace_ms = 250;
    static constexpr int ending_grace_ms = 500;

private:
    void run(KeyDecoder decoder);
    void fail(std::exception_ptr failure);
    void deliver(std::vector<KeyEvent>& keys);
    void deliver_pointer_reports(KeyDecoder& decoder, std::vector<PointerEvent>& reports);
    void raise_input_signal();
    void wake_program();

    int in_fd_;
    int signal_fd_;
    Ending ending_;
    int stop_fd_ = -1;                // eventfd: the thread is to stop
    int wake_fd_ = -1;                // eventfd: key presses, signals, a vanished terminal
    int timer_fd_ = -1;               // timerfd: the program thread's deadline
    Nanoseconds armed_deadline_{-1};  // what timer_fd_ is set to (-1: nothing yet)
    std::function<KeyDecoder()> make_decoder_;
    std::thread thread_;
    std::mutex queue_mutex_;
    KeyQueue queue_;
    std::deque<PointerEvent> pointer_queue_;  // under queue_mutex_
    std::atomic<bool> pointer_wanted_{false};
    std::atomic<InputSignal*> input_signal_{nullptr};
    std::atomic<bool> resize_pending_{false};
    std::atomic<bool> suspend_pending_{false};
    std::atomic<bool> continued_pending_{false};
    std::atomic<int> ending_signal_{0};
    std::exception_ptr failure_;  // written once, before failed_ is set
    std::atomic<bool> failed_{false};
};

}  // namespace flipreel
