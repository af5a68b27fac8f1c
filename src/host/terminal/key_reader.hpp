#pragma once
// The emulation's keyboard interrupt on a terminal: a thread reads the terminal's bytes, decodes them
// into key presses and queues them for the program thread, and turns the session's signals into
// requests the program thread picks up at its next polling point (a resize, the end).

#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "console/host_port.hpp"
#include "host/terminal/key_decoder.hpp"

namespace flipreel {

// The presses between the reader and the program thread, oldest first (not thread-safe by itself).
class KeyQueue {
public:
    // Beyond limit presses the oldest are dropped: a program that takes no keys for a long time
    // never blocks the reader.
    explicit KeyQueue(std::size_t limit = 512) : limit_(limit) {}

    void push(const std::vector<KeyEvent>& keys);
    // Appends the oldest presses, each key at most once: every press is one of its own, as if typed
    // a moment apart, so a repeated key stays for the next call (the next polling point). True when
    // presses are left.
    bool take(std::vector<KeyEvent>& events);
    [[nodiscard]] bool empty() const { return keys_.empty(); }

private:
    std::size_t limit_;
    std::deque<KeyEvent> keys_;
};

class KeyReader {
public:
    // Once a signal or a vanished terminal asked for the end and the program thread has not ended
    // the process within the grace period, abandon(status) does the bare minimum itself.
    using Abandon = std::function<void(int status)>;

    // Reads keys from in_fd and signal numbers (one byte each) from signal_fd. Throws
    // std::runtime_error when the reader's own descriptors cannot be made.
    KeyReader(int in_fd, int signal_fd, Abandon abandon);
    ~KeyReader();
    KeyReader(const KeyReader&) = delete;
    KeyReader& operator=(const KeyReader&) = delete;

    void start(const std::vector<KeySequence>& table);
    // Joins the thread; the queue stays readable. Idempotent.
    void stop();

    // The signal that tells the console key presses have arrived; the reader raises it. May be null.
    void set_input_signal(InputSignal* signal) { input_signal_.store(signal); }

    // Appends the key presses queued so far as KeyQueue::take does; the input signal is raised again
    // for those left.
    void take_keys(std::vector<KeyEvent>& events);
    // Blocks until the reader has something for the program thread (keys, a resize, the end) or the
    // timeout passes (null: no timeout).
    void wait(const timespec* timeout);

    // True once after the terminal changed its size.
    [[nodiscard]] bool take_resize() { return resize_pending_.exchange(false); }
    [[nodiscard]] bool resize_pending() const { return resize_pending_.load(); }
    // The signal that asks for the end (SIGHUP when the terminal went away), or 0.
    [[nodiscard]] int ending_signal() const { return ending_signal_.load(); }

    // How long the reader waits, once the end was asked for, for the program thread to restore the
    // terminal and exit before it does the bare minimum itself.
    static constexpr int ending_grace_ms = 3000;

private:
    void run(KeyDecoder decoder);
    void deliver(std::vector<KeyEvent>& keys);
    void raise_input_signal();
    void wake_program();

    int in_fd_;
    int signal_fd_;
    Abandon abandon_;
    int stop_fd_ = -1;  // eventfd: the thread is to stop
    int wake_fd_ = -1;  // eventfd: key presses, signals, a vanished terminal
    std::thread thread_;
    std::mutex queue_mutex_;
    KeyQueue queue_;
    std::atomic<InputSignal*> input_signal_{nullptr};
    std::atomic<bool> resize_pending_{false};
    std::atomic<int> ending_signal_{0};
};

}  // namespace flipreel
