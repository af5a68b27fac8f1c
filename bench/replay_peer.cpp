// flipreel_replay FILE PERIOD_MS: writes the recorded page flips of FILE to standard output one after
// another, one every PERIOD_MS, round and round until killed: the benchmark's peer for what sending
// the same bytes costs with no program behind them. FILE (bench/pty_probe.cpp writes it) holds
// blocks of "<length>\n<bytes>"; the first is the picture to start from, the rest the flips.

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n <= 0) std::exit(1);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: flipreel_replay FILE PERIOD_MS\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::string> blocks;
    for (std::size_t length = 0; in >> length;) {
        in.get();
        std::string block(length, '\0');
        in.read(block.data(), static_cast<std::streamsize>(length));
        blocks.push_back(std::move(block));
    }
    if (blocks.size() < 2) {
        std::cerr << "flipreel_replay: no flips in " << argv[1] << "\n";
        return 1;
    }
    const long period_ns = std::atol(argv[2]) * 1'000'000;
    write_all(blocks[0]);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (std::size_t i = 1;; i = i + 1 < blocks.size() ? i + 1 : 1) {
        deadline.tv_nsec += period_ns;
        while (deadline.tv_nsec >= 1'000'000'000) {
            deadline.tv_nsec -= 1'000'000'000;
            ++deadline.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
        }
        write_all(blocks[i]);
    }
}
