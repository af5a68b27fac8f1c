#pragma once
// A progress line on standard error, shown only on a terminal and only once the work has taken
// longer than a second; the line is wiped again when the work is done.

#include <chrono>
#include <cstddef>
#include <string>

namespace flipreel::exporting {

class Progress {
public:
    explicit Progress(std::string what);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    Progress(Progress&&) = delete;
    Progress& operator=(Progress&&) = delete;

    // done of total steps of the current stage.
    void update(std::string_view stage, std::size_t done, std::size_t total);
    // Wipes the line, before anything else is written to the terminal.
    void clear();

private:
    std::string what_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_shown_{};
    bool on_terminal_ = false;
    bool shown_ = false;
};

}  // namespace flipreel::exporting
