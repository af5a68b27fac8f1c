// flipreel_pty_probe: measurements of the real binary on a pseudo-terminal of its own, printed as
// lines of "figure <tab> quantity <tab> value" for bench/run_system_bench.sh. Everything the program
// writes is also fed to a terminal model (terminal_model.hpp), so that what the measurements wait
// for is what the terminal shows, however the bytes were ordered.
//
//   flipreel_pty_probe sets DIR
//       make the screen sets the measurements play
//   flipreel_pty_probe startup FLIPREEL PEER REPEATS
//       time from spawn to the complete main menu with and without sound, and peak resident memory
//       (VmHWM) there; PEER is flipreel_ncurses_peer, a plain ncurses program drawing the same texts
//   flipreel_pty_probe flips FLIPREEL DIR SET COLUMNS ROWS OUT [OPTION...]
//       bytes of each page flip in the step method, beside the reference encoder's bytes for the same
//       pictures and a plain full repaint; writes OUT.pictures (for flipreel_ncurses_peer),
//       OUT.flips (for flipreel_replay) and OUT.program, OUT.reference, OUT.repaint: the bytes that
//       show the last flip's picture, to be replayed in tmux and compared
//   flipreel_pty_probe peerbytes PEER PICTURES COLUMNS ROWS
//       bytes of each picture that flipreel_ncurses_peer draws
//   flipreel_pty_probe timing FLIPREEL DIR SET [REPLAY]
//       page flip intervals at frame_delay 512 and 32 (beside a clock_nanosleep loop over the same
//       seconds, and at 32 beside REPLAY, flipreel_replay, playing the program's flips on a pty of
//       its own) and key to first byte (beside cat echoing a byte)
//   flipreel_pty_probe keystrokes FLIPREEL_EDIT
//       typing in the editor: for each key, whether the typed cell is on the terminal after the first
//       piece the editor writes (one drawing), the bytes and the writes it costs, beside the
//       reference encoder's bytes for the same change and a full repaint, and key to first byte
//   flipreel_pty_probe same CAPTURE CAPTURE...
//       whether tmux captures (capture-pane -e) all show one picture; exit status 0 when they do
//
// The terminal type is $TERM (tmux-256color when unset).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "reference_encoder.hpp"
#include "screenfile/screen_file.hpp"
#include "terminal_model.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int page_columns = 80;
constexpr int page_cells = page_columns * 25;

struct ProbeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, values.size());
    return values[rank - 1];
}

void emit(std::string_view figure, std::string_view quantity, double value) {
    std::cout << figure << "\t" << quantity << "\t" << value << "\n" << std::flush;
}

std::string terminal_type() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' ? term : "tmux-256color";
}

std::string without_spaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// ---------------------------------------------------------------------------------------------
// A program on a pty, its output kept with the time each piece arrived and shown on a model.

class PtySession {
public:
    struct Chunk {
        Clock::time_point time;
        std::size_t end;  // output size after this chunk
    };

    PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int columns = 80,
               int rows = 25)
        : screen_(columns, rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        spawned_ = Clock::now();
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) throw ProbeError("forkpty failed");
        if (pid_ == 0) {
            for (const std::string& assignment : environment) ::putenv(const_cast<char*>(assignment.c_str()));
            std::vector<char*> args;
            for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtySession() { stop(); }
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] Clock::time_point spawned() const { return spawned_; }
    [[nodiscard]] const std::string& output() const { return output_; }
    [[nodiscard]] const std::vector<Chunk>& chunks() const { return chunks_; }
    [[nodiscard]] const flipreel::model::TerminalModel& screen() const { return screen_; }

    // Read what has arrived, waiting up to timeout for the first piece. False once the program is gone.
    bool pump(milliseconds timeout) {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return true;
        return take_arrived(Clock::now());
    }

    // Read what has arrived, as a piece that came at `when`. False once the program is gone.
    bool take_arrived(Clock::time_point when) {
        const std::size_t before = output_.size();
        bool open = true;
        for (;;) {
            std::array<char, 65536> buffer{};
            const ssize_t n = ::read(master_, buffer.data(), buffer.size());
            if (n <= 0) {
                // EIO once the program and its children have closed the terminal.
                open = n < 0 && errno == EAGAIN;
                break;
            }
            output_.append(buffer.data(), static_cast<std::size_t>(n));
        }
        if (output_.size() > before) {
            chunks_.push_back({when, output_.size()});
            if (modelled_) screen_.feed(std::string_view(output_).substr(before));
        }
        return open;
    }

    // Without the model the probe only reads and timestamps (timing: nothing waits for a picture).
    void stop_modelling() { modelled_ = false; }
    [[nodiscard]] int master() const { return master_; }

    // The time of the chunk after which the terminal shows every text.
    Clock::time_point wait_for_texts(const std::vector<std::string>& texts, milliseconds limit) {
        const auto give_up = Clock::now() + limit;
        bool open = true;
        while (Clock::now() < give_up) {
            // Without spaces: 40-column text in double-width cells reads "M a i n".
            const std::string shown = without_spaces(screen_.text());
            if (std::all_of(texts.begin(), texts.end(),
                            [&](const std::string& t) { return shown.find(without_spaces(t)) != std::string::npos; })) {
                return chunks_.empty() ? Clock::now() : chunks_.back().time;
            }
            if (!open) break;
            open = pump(milliseconds(5));
        }
        throw ProbeError("did not see \"" + texts.front() + "\" and the rest on the terminal");
    }

    // Until nothing has arrived for `quiet`.
    void wait_quiet(milliseconds quiet, milliseconds limit = milliseconds(5000)) {
        const auto give_up = Clock::now() + limit;
        for (;;) {
            const std::size_t before = output_.size();
            pump(quiet);
            if (output_.size() == before) return;
            if (Clock::now() > give_up) throw ProbeError("the terminal did not go quiet");
        }
    }

    Clock::time_point send(std::string_view bytes) {
        const auto now = Clock::now();
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw ProbeError("could not write to the pty");
        }
        return now;
    }

    // The first chunk after output size `mark`.
    [[nodiscard]] std::optional<Clock::time_point> first_chunk_after(std::size_t mark) const {
        for (const Chunk& chunk : chunks_) {
            if (chunk.end > mark) return chunk.time;
        }
        return std::nullopt;
    }

    // A line of /proc/PID/status, in kB ("VmHWM").
    [[nodiscard]] double status_kb(const std::string& key) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
        }
        return -1;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto give_up = Clock::now() + milliseconds(3000);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > give_up) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            pump(milliseconds(10));
        }
        pid_ = -1;
        ::close(master_);
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    Clock::time_point spawned_;
    std::string output_;
    std::vector<Chunk> chunks_;
    flipreel::model::TerminalModel screen_;
    bool modelled_ = true;
};

// Several sessions read by one thread until `until`: a piece is timestamped when the poll that
// saw it returns, before any session is read, so one session's reading never delays another's time.
void pump_together(const std::vector<PtySession*>& sessions, Clock::time_point until) {
    std::vector<pollfd> fds;
    for (const PtySession* session : sessions) fds.push_back({session->master(), POLLIN, 0});
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        const auto left = std::chrono::ceil<milliseconds>(until - now);
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) continue;
        const auto when = Clock::now();
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents != 0) sessions[i]->take_arrived(when);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Screen sets

using Page = std::vector<std::uint8_t>;  // page_cells char/attribute pairs

// Glyphs of code page 437 that draw as themselves: letters, digits, punctuation, boxes, blocks.
std::vector<std::uint8_t> drawable_glyphs() {
    std::vector<std::uint8_t> glyphs;
    for (int c = 33; c < 127; ++c) glyphs.push_back(static_cast<std::uint8_t>(c));
    for (int c = 176; c < 224; ++c) glyphs.push_back(static_cast<std::uint8_t>(c));
    return glyphs;
}

// Text in runs of colour, as drawn screens are: runs of 3 to 12 cells share an attribute.
Page random_page(std::mt19937& random) {
    const std::vector<std::uint8_t> glyphs = drawable_glyphs();
    Page page;
    std::uint8_t attribute = 0x1F;
    int run = 0;
    for (int cell = 0; cell < page_cells; ++cell) {
        if (run-- == 0) {
            run = std::uniform_int_distribution(3, 12)(random);
            const int background = std::uniform_int_distribution(0, 7)(random);
            int foreground = std::uniform_int_distribution(0, 15)(random);
            if (foreground == background) foreground ^= 8;
            attribute = static_cast<std::uint8_t>(background << 4 | foreground);
        }
        page.push_back(glyphs[std::uniform_int_distribution<std::size_t>(0, glyphs.size() - 1)(random)]);
        page.push_back(attribute);
    }
    return page;
}

// The page with `percent` of its cells, chosen at random, given another glyph; half of those
// also take another colour.
Page changed_page(const Page& from, int percent, std::mt19937& random) {
    const std::vector<std::uint8_t> glyphs = drawable_glyphs();
    std::vector<int> cells(page_cells);
    for (int i = 0; i < page_cells; ++i) cells[static_cast<std::size_t>(i)] = i;
    std::shuffle(cells.begin(), cells.end(), random);
    cells.resize(static_cast<std::size_t>(page_cells * percent / 100));
    Page page = from;
    for (const int cell : cells) {
        const auto at = static_cast<std::size_t>(cell) * 2;
        std::uint8_t glyph = page[at];
        while (glyph == page[at])
            glyph = glyphs[std::uniform_int_distribution<std::size_t>(0, glyphs.size() - 1)(random)];
        page[at] = glyph;
        if (std::uniform_int_distribution(0, 1)(random) == 1) {
            const int background = ((page[at + 1] >> 4) + 1 + std::uniform_int_distribution(0, 5)(random)) % 8;
            int foreground = page[at + 1] & 0x0F;
            if (foreground == background) foreground ^= 8;
            page[at + 1] = static_cast<std::uint8_t>(background << 4 | foreground);
        }
    }
    return page;
}

void write_screen(const std::filesystem::path& path, const Page& page) {
    const std::vector<std::uint8_t> file = flipreel::make_screen_file(page);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) throw ProbeError("cannot write " + path.string());
}

constexpr std::array<int, 3> change_percents{5, 30, 100};

std::string pair_set_name(int percent) { return "PAIR" + std::to_string(percent); }

// PAIR5, PAIR30, PAIR100: two 80-column screens that differ in that share of cells; PLAY: eight
// 80-column screens, each different all over from the one before.
void make_sets(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::mt19937 random(20240229);
    for (const int percent : change_percents) {
        const Page first = random_page(random);
        write_screen(dir / (pair_set_name(percent) + ".S81"), first);
        write_screen(dir / (pair_set_name(percent) + ".S82"), changed_page(first, percent, random));
    }
    Page page = random_page(random);
    for (int screen = 1; screen <= 8; ++screen) {
        write_screen(dir / ("PLAY.S8" + std::to_string(screen)), page);
        page = changed_page(page, 100, random);
    }
}

// ---------------------------------------------------------------------------------------------
// Measurements

std::vector<std::string> flipreel_environment(const std::filesystem::path& work) {
    return {"TERM=" + terminal_type(), "MOVISTRIP_PARAMS=" + (work / "params").string(), "HOME=" + work.string(),
            "LANG=C.UTF-8"};
}

const std::vector<std::string> menu_texts{"Main Menu", "Animate existing", "Type the number of your choice",
                                          "Fn-F9 to exit program"};

std::filesystem::path work_folder() {
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("flipreel-probe-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    return work;
}

// Start-up to the complete menu and the peak resident memory there, for one command.
void measure_startup_of(const std::string& figure, const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment, int repeats) {
    std::vector<double> times_ms;
    std::vector<double> peaks_kb;
    for (int i = 0; i < repeats; ++i) {
        PtySession session(argv, environment);
        const auto complete = session.wait_for_texts(menu_texts, milliseconds(5000));
        times_ms.push_back(ms_between(session.spawned(), complete));
        session.wait_quiet(milliseconds(300));
        peaks_kb.push_back(session.status_kb("VmHWM"));
    }
    emit(figure, "median_ms", median(times_ms));
    emit(figure, "max_ms", *std::max_element(times_ms.begin(), times_ms.end()));
    emit(figure, "vmhwm_kb", median(peaks_kb));
}

void measure_startup(const std::string& flipreel, const std::string& peer, int repeats) {
    const std::filesystem::path work = work_folder();
    std::vector<std::string> environment = flipreel_environment(work);
    const std::vector<std::string> base{flipreel, "--wide40=off", "--drive-a", work.string()};
    std::vector<std::string> silent = base;
    silent.emplace_back("--no-sound");
    measure_startup_of("startup_no_sound", silent, environment, repeats);
    measure_startup_of("startup_sound", base, environment, repeats);
    measure_startup_of("startup_peer", {peer, "menu"}, environment, repeats);
    std::filesystem::remove_all(work);
}

// The keys as an xterm-like terminal sends them in its normal cursor mode.
constexpr std::string_view key_up = "\x1b[A";
constexpr std::string_view key_f2 =
    "\x1b"
    "OQ";

// From the menu to the help page of a set, then the set playing (auto method).
void open_and_play(PtySession& session, const std::string& set) {
    session.wait_for_texts(menu_texts, milliseconds(5000));
    session.wait_quiet(milliseconds(300));
    session.send("4");
    session.wait_for_texts({"Enter the name"}, milliseconds(5000));
    session.wait_quiet(milliseconds(300));
    session.send(set + "\r");
    session.wait_for_texts({"Help Screen"}, milliseconds(5000));
    session.wait_quiet(milliseconds(300));
    session.send("\r");
}

void write_pictures(const std::filesystem::path& path, const std::vector<flipreel::reference::Picture>& pictures) {
    std::ofstream out(path);
    out << pictures.front().columns << " " << pictures.front().rows << " " << pictures.size() << "\n";
    const auto value = [](const flipreel::model::Colour& c) {
        return c.kind == flipreel::model::Colour::Kind::terminal_default ? -1 : c.value;
    };
    for (const auto& picture : pictures) {
        for (const auto& cell : picture.cells) {
            out << static_cast<std::uint32_t>(cell.glyph) << " " << value(cell.foreground) << " "
                << value(cell.background) << " " << cell.bold << " " << cell.reverse << "\n";
        }
    }
}

void write_blocks(const std::filesystem::path& path, const std::vector<std::string>& blocks) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& block : blocks) out << block.size() << "\n" << block;
}

// Step through the set's pages: each Up is one flip. The pictures come off the model, and for each
// flip the reference encoder and a full repaint make the same picture from the one before.
void measure_flips(const std::string& flipreel, const std::filesystem::path& dir, const std::string& set, int columns,
                   int rows, const std::string& out_prefix, const std::vector<std::string>& options) {
    const std::filesystem::path work = work_folder();
    std::vector<std::string> argv{flipreel, "--no-sound", "--drive-a", dir.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    PtySession session(argv, flipreel_environment(work), columns, rows);
    open_and_play(session, set);
    session.pump(milliseconds(200));
    session.send(key_f2);
    // The auto method flips every 512 ms: a longer quiet shows the step method has begun.
    session.wait_quiet(milliseconds(800));

    std::vector<flipreel::reference::Picture> pictures{flipreel::reference::picture_of(session.screen())};
    std::vector<std::string> flips;
    std::vector<double> program_bytes;
    std::vector<double> reference_bytes;
    std::vector<double> repaint_bytes;
    // Twice round the pages; the flips of the second round go to the replay.
    constexpr int rounds = 2;
    int pages = 0;
    for (int flip = 0; flip < 64; ++flip) {
        const std::size_t mark = session.output().size();
        session.send(key_up);
        session.wait_quiet(milliseconds(150));
        if (session.output().size() == mark) throw ProbeError("Up did not change the terminal");
        const auto picture = flipreel::reference::picture_of(session.screen());
        const std::string reference = flipreel::reference::encode_update(pictures.back(), picture);
        program_bytes.push_back(static_cast<double>(session.output().size() - mark));
        reference_bytes.push_back(static_cast<double>(reference.size()));
        repaint_bytes.push_back(static_cast<double>(flipreel::reference::full_repaint(picture).size()));
        flips.push_back(session.output().substr(mark));
        if (pages == 0 && picture == pictures.front()) pages = flip + 1;
        pictures.push_back(picture);
        if (pages > 0 && flip + 1 == rounds * pages) break;
    }
    if (pages == 0) throw ProbeError("the pages did not come round");
    const std::string figure = "flips_" + out_prefix.substr(out_prefix.find_last_of('/') + 1);
    emit(figure, "median_bytes", median(program_bytes));
    emit(figure, "reference_bytes", median(reference_bytes));
    emit(figure, "repaint_bytes", median(repaint_bytes));
    emit(figure, "pages", pages);
    if (!session.screen().unknown().empty()) {
        std::cerr << "flipreel_pty_probe: the model did not know " << session.screen().unknown().front() << "\n";
    }

    // For the peers: one round of pictures, and the replay from the first of them.
    write_pictures(out_prefix + ".pictures",
                   std::vector(pictures.begin(), pictures.begin() + static_cast<std::ptrdiff_t>(pages)));
    std::vector<std::string> blocks{flipreel::reference::full_repaint(pictures[static_cast<std::size_t>(pages)])};
    blocks.insert(blocks.end(), flips.begin() + pages, flips.end());
    write_blocks(out_prefix + ".flips", blocks);
    // The last flip three ways: the program's own bytes from the start, the reference's update from
    // the picture before (itself repainted), a full repaint.
    const auto& before = pictures[pictures.size() - 2];
    std::ofstream(out_prefix + ".program", std::ios::binary) << session.output();
    std::ofstream(out_prefix + ".reference", std::ios::binary)
        << "\x1b[H\x1b[2J" << flipreel::reference::full_repaint(before)
        << flipreel::reference::encode_update(before, pictures.back());
    std::ofstream(out_prefix + ".repaint", std::ios::binary)
        << "\x1b[H\x1b[2J" << flipreel::reference::full_repaint(pictures.back());
    std::filesystem::remove_all(work);
}

// The bytes of each picture flipreel_ncurses_peer draws, a picture every 150 ms.
void measure_peer_bytes(const std::string& peer, const std::string& pictures, int columns, int rows) {
    const std::filesystem::path work = work_folder();
    PtySession session({peer, "pictures", pictures, "150"}, flipreel_environment(work), columns, rows);
    session.wait_quiet(milliseconds(100));
    std::vector<double> bytes;
    std::size_t mark = session.output().size();
    for (int i = 0; i < 24; ++i) {
        session.pump(milliseconds(200));
        session.wait_quiet(milliseconds(40));
        bytes.push_back(static_cast<double>(session.output().size() - mark));
        mark = session.output().size();
    }
    emit("peer_bytes", "median_bytes", median(bytes));
    std::filesystem::remove_all(work);
}

// Lateness of a clock_nanosleep loop at a period, over the seconds the program is measured.
class SleepPeer {
public:
    explicit SleepPeer(std::chrono::nanoseconds period) : period_(period), thread_([this] { run(); }) {}
    ~SleepPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    SleepPeer(const SleepPeer&) = delete;
    SleepPeer& operator=(const SleepPeer&) = delete;
    std::vector<double> intervals_ms() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return intervals_;
    }

private:
    void run() {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        auto last = Clock::now();
        while (!stop_) {
            deadline.tv_nsec += static_cast<long>(period_.count());
            while (deadline.tv_nsec >= 1'000'000'000) {
                deadline.tv_nsec -= 1'000'000'000;
                ++deadline.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
            const auto now = Clock::now();
            intervals_.push_back(ms_between(last, now));
            last = now;
        }
    }

    std::chrono::nanoseconds period_;
    std::atomic<bool> stop_{false};
    std::vector<double> intervals_;
    std::thread thread_;
};

// The start of each flip (its first chunk: output that follows at least `gap` of quiet), from chunk
// from_chunk on, in ms after that chunk.
std::vector<double> flip_starts_ms(const PtySession& session, std::size_t from_chunk, milliseconds gap) {
    std::vector<double> starts;
    std::optional<Clock::time_point> previous;
    for (std::size_t i = from_chunk; i < session.chunks().size(); ++i) {
        const auto time = session.chunks()[i].time;
        if (!previous || time - *previous >= gap) starts.push_back(ms_between(session.chunks()[from_chunk].time, time));
        previous = time;
    }
    return starts;
}

std::vector<double> intervals_of(const std::vector<double>& starts) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < starts.size(); ++i) intervals.push_back(starts[i] - starts[i - 1]);
    return intervals;
}

// The bytes of each flip, from the chunks after from_chunk, for a replay at another pace.
std::vector<std::string> flip_bytes(const PtySession& session, std::size_t from_chunk, milliseconds gap) {
    std::vector<std::string> flips;
    std::optional<Clock::time_point> previous;
    std::size_t begin = from_chunk == 0 ? 0 : session.chunks()[from_chunk - 1].end;
    for (std::size_t i = from_chunk; i < session.chunks().size(); ++i) {
        const auto& chunk = session.chunks()[i];
        if (previous && chunk.time - *previous >= gap) {
            const std::size_t end = session.chunks()[i - 1].end;
            flips.push_back(session.output().substr(begin, end - begin));
            begin = end;
        }
        previous = chunk.time;
    }
    return flips;
}

// Each interval's distance from nominal: the median interval, the 99th percentile of the distance,
// and the mean interval over the whole run (which shows whether the flips keep time: a wake-up
// that comes late shortens the next interval, so the median alone can stray by the noise).
void emit_intervals(const std::string& figure, std::string_view who, const std::vector<double>& intervals,
                    double nominal_ms) {
    std::vector<double> deviations;
    double sum = 0;
    for (const double v : intervals) {
        deviations.push_back(std::abs(v - nominal_ms));
        sum += v;
    }
    const std::string prefix = who.empty() ? "" : std::string(who) + "_";
    emit(figure, prefix + "median_ms", median(intervals));
    emit(figure, prefix + "mean_ms", intervals.empty() ? -1 : sum / static_cast<double>(intervals.size()));
    emit(figure, prefix + "p99_deviation_ms", percentile(deviations, 99));
    emit(figure, prefix + "samples", static_cast<double>(intervals.size()));
}

// Flip intervals at frame_delay 512 and 32, each beside a thread of the probe sleeping with
// clock_nanosleep(TIMER_ABSTIME) at the same period over the same seconds ("peer"). At 32, also
// beside flipreel_replay (when given): the same kind of sleep loop in a process of its own, writing
// the program's own flips to a pty of its own, read by the probe as the program's are ("pty_peer"):
// the same way from a timer to the probe's clock, with no program behind it.
void measure_timing(const std::string& flipreel, const std::filesystem::path& dir, const std::string& set,
                    const std::string& replay) {
    const std::filesystem::path work = work_folder();
    {
        PtySession session({flipreel, "--no-sound", "--wide40=off", "--drive-a", dir.string()},
                           flipreel_environment(work), 80, 25);
        open_and_play(session, set);
        session.pump(milliseconds(1200));
        session.stop_modelling();
        std::size_t from = session.chunks().size();
        {
            SleepPeer slow_peer(milliseconds(512));
            pump_together({&session}, Clock::now() + milliseconds(512 * 21));
            const std::string figure = "flip_interval_512";
            emit_intervals(figure, "", intervals_of(flip_starts_ms(session, from, milliseconds(200))), 512);
            emit_intervals(figure, "peer", slow_peer.intervals_ms(), 512);
        }
        const std::filesystem::path flips_file = work / "timing.flips";
        std::vector<std::string> blocks{""};
        for (std::string& flip : flip_bytes(session, from, milliseconds(200))) blocks.push_back(std::move(flip));
        write_blocks(flips_file, blocks);

        for (int i = 0; i < 4; ++i) {
            session.send(key_up);
            session.pump(milliseconds(600));
        }
        session.pump(milliseconds(500));
        from = session.chunks().size();
        {
            std::optional<PtySession> pty_peer;
            if (!replay.empty() && blocks.size() > 1) {
                pty_peer.emplace(std::vector<std::string>{replay, flips_file.string(), "32"},
                                 flipreel_environment(work), 80, 25);
                pty_peer->stop_modelling();
            }
            std::vector<PtySession*> sessions{&session};
            if (pty_peer) sessions.push_back(&*pty_peer);
            pump_together(sessions, Clock::now() + milliseconds(300));
            from = session.chunks().size();
            const std::size_t peer_from = pty_peer ? pty_peer->chunks().size() : 0;
            SleepPeer fast_peer(milliseconds(32));
            pump_together(sessions, Clock::now() + milliseconds(15000));
            const std::string figure = "flip_interval_32";
            emit_intervals(figure, "", intervals_of(flip_starts_ms(session, from, milliseconds(16))), 32);
            emit_intervals(figure, "peer", fast_peer.intervals_ms(), 32);
            if (pty_peer) {
                emit_intervals(figure, "pty_peer", intervals_of(flip_starts_ms(*pty_peer, peer_from, milliseconds(16))),
                               32);
            }
        }

        // Key to first byte: Up in the step method.
        session.send(key_f2);
        session.wait_quiet(milliseconds(800));
        std::vector<double> latencies_ms;
        for (int i = 0; i < 40; ++i) {
            const std::size_t mark = session.output().size();
            const auto sent = session.send(key_up);
            session.wait_quiet(milliseconds(60));
            if (const auto first = session.first_chunk_after(mark)) latencies_ms.push_back(ms_between(sent, *first));
        }
        emit("latency_pty", "median_ms", median(latencies_ms));
        emit("latency_pty", "p99_ms", percentile(latencies_ms, 99));
    }
    // The peer: a program that writes back each byte as it comes (cat on a raw terminal).
    std::vector<double> peer_ms;
    PtySession echo({"sh", "-c", "stty raw -echo; echo ready; exec cat"}, flipreel_environment(work));
    echo.wait_for_texts({"ready"}, milliseconds(5000));
    echo.wait_quiet(milliseconds(100));
    for (int i = 0; i < 40; ++i) {
        const std::size_t mark = echo.output().size();
        const auto sent = echo.send("x");
        echo.wait_quiet(milliseconds(30));
        if (const auto first = echo.first_chunk_after(mark)) peer_ms.push_back(ms_between(sent, *first));
    }
    emit("latency_pty", "peer_median_ms", median(peer_ms));
    emit("latency_pty", "peer_p99_ms", percentile(peer_ms, 99));
    std::filesystem::remove_all(work);
}

// Typing into a new 40-column set on an 80x25 pty (the page at columns 21-60): 60 letters, a
// wait for quiet after each, so that every key's bytes stand apart.
void measure_keystrokes(const std::string& editor) {
    const std::filesystem::path work = work_folder();
    PtySession session({editor, "--no-sound", "--wide40=off", "--drive-a", work.string(), "KEYS"},
                       flipreel_environment(work), 80, 25);
    session.wait_for_texts({"4 for 40 columns"}, milliseconds(5000));
    session.wait_quiet(milliseconds(300));
    session.send("4");
    session.wait_for_texts({"1/1 01:01"}, milliseconds(5000));
    session.wait_quiet(milliseconds(300));
    constexpr int keys = 60;
    constexpr int page_left = 20;  // (80 - 40) / 2
    std::vector<double> bytes;
    std::vector<double> writes;
    std::vector<double> reference_bytes;
    std::vector<double> repaint_bytes;
    std::vector<double> latencies_ms;
    int shown_in_first = 0;
    flipreel::reference::Picture before = flipreel::reference::picture_of(session.screen());
    for (int i = 0; i < keys; ++i) {
        const char letter = static_cast<char>('a' + i % 26);
        const std::size_t mark = session.output().size();
        const std::size_t chunks_before = session.chunks().size();
        const auto sent = session.send(std::string(1, letter));
        // The first piece the editor writes after the key, as it arrives.
        session.pump(milliseconds(1000));
        const auto& cell = session.screen().at(i / 40, page_left + i % 40);
        if (cell.glyph == static_cast<char32_t>(letter)) ++shown_in_first;
        session.wait_quiet(milliseconds(60));
        if (const auto first = session.first_chunk_after(mark)) latencies_ms.push_back(ms_between(sent, *first));
        const auto after = flipreel::reference::picture_of(session.screen());
        bytes.push_back(static_cast<double>(session.output().size() - mark));
        writes.push_back(static_cast<double>(session.chunks().size() - chunks_before));
        reference_bytes.push_back(static_cast<double>(flipreel::reference::encode_update(before, after).size()));
        repaint_bytes.push_back(static_cast<double>(flipreel::reference::full_repaint(after).size()));
        before = after;
    }
    emit("keystroke", "typed_cell_in_first_drawing", static_cast<double>(shown_in_first) / keys);
    emit("keystroke", "median_bytes", median(bytes));
    emit("keystroke", "max_bytes", *std::max_element(bytes.begin(), bytes.end()));
    emit("keystroke", "median_reads", median(writes));
    emit("keystroke", "reference_bytes", median(reference_bytes));
    emit("keystroke", "repaint_bytes", median(repaint_bytes));
    emit("keystroke", "median_ms", median(latencies_ms));
    emit("keystroke", "p99_ms", percentile(latencies_ms, 99));
    std::filesystem::remove_all(work);
}

// tmux's capture-pane -e of each pane, read back as pictures: all the same?
int same_pictures(const std::vector<std::string>& captures) {
    std::optional<flipreel::reference::Picture> first;
    for (const std::string& path : captures) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        flipreel::model::TerminalModel screen(256, static_cast<int>(std::max<std::size_t>(lines.size(), 1)));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            screen.feed("\x1b[" + std::to_string(i + 1) + ";1H\x1b[0m");
            screen.feed(lines[i]);
        }
        const auto picture = flipreel::reference::picture_of(screen);
        if (!screen.unknown().empty()) std::cerr << path << ": unknown " << screen.unknown().front() << "\n";
        if (!first) {
            first = picture;
        } else if (!(picture == *first)) {
            std::cerr << path << " shows another picture than " << captures.front() << "\n";
            return 1;
        }
    }
    return 0;
}

int usage() {
    std::cerr << "usage: flipreel_pty_probe sets DIR | startup FLIPREEL PEER REPEATS |\n"
                 "       flips FLIPREEL DIR SET COLUMNS ROWS OUT [OPTION...] | peerbytes PEER PICTURES COLUMNS ROWS |\n"
                 "       timing FLIPREEL DIR SET [REPLAY] | keystrokes FLIPREEL_EDIT | same CAPTURE...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "sets") {
            make_sets(args[1]);
        } else if (args.size() == 4 && args[0] == "startup") {
            measure_startup(args[1], args[2], std::stoi(args[3]));
        } else if (args.size() >= 7 && args[0] == "flips") {
            measure_flips(args[1], args[2], args[3], std::stoi(args[4]), std::stoi(args[5]), args[6],
                          std::vector(args.begin() + 7, args.end()));
        } else if (args.size() == 5 && args[0] == "peerbytes") {
            measure_peer_bytes(args[1], args[2], std::stoi(args[3]), std::stoi(args[4]));
        } else if ((args.size() == 4 || args.size() == 5) && args[0] == "timing") {
            measure_timing(args[1], args[2], args[3], args.size() == 5 ? args[4] : "");
        } else if (args.size() == 2 && args[0] == "keystrokes") {
            measure_keystrokes(args[1]);
        } else if (args.size() >= 3 && args[0] == "same") {
            return same_pictures(std::vector(args.begin() + 1, args.end()));
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "flipreel_pty_probe: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
