// flipreel_pty_probe: measurements of the real binary on a pseudo-terminal of its own, printed as
// lines of "figure <tab> quantity <tab> value" for bench/run_system_bench.sh.
//
//   flipreel_pty_probe sets DIR                 make the screen sets the measurements play
//   flipreel_pty_probe startup FLIPREEL REPEATS time from spawn to the complete main menu
//   flipreel_pty_probe flips FLIPREEL DIR       bytes per page flip (and a model of the cheapest
//                                               encoder), and key-to-screen latency
//
// The terminal type is $TERM (xterm-256color when unset); the pty is 80x25.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/cp437.hpp"
#include "host/terminal/palette.hpp"
#include "screenset/screen_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int pty_columns = 80;
constexpr int pty_rows = 25;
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
    return term != nullptr && *term != '\0' ? term : "xterm-256color";
}

// ---------------------------------------------------------------------------------------------
// A program on a pty, its output kept with the time each piece arrived.

class PtySession {
public:
    struct Chunk {
        Clock::time_point time;
        std::size_t end;  // output size after this chunk
    };

    PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
        winsize size{};
        size.ws_col = pty_columns;
        size.ws_row = pty_rows;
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

    [[nodiscard]] Clock::time_point spawned() const { return spawned_; }
    [[nodiscard]] const std::string& output() const { return output_; }
    [[nodiscard]] const std::vector<Chunk>& chunks() const { return chunks_; }

    // Read what has arrived, waiting up to timeout for the first piece. False once the program is gone.
    bool pump(milliseconds timeout) {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return true;
        const auto now = Clock::now();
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
        if (output_.size() > before) chunks_.push_back({now, output_.size()});
        return open;
    }

    // The time of the chunk that completed all texts (each found after `from`).
    Clock::time_point wait_for_texts(const std::vector<std::string>& texts, std::size_t from, milliseconds limit) {
        const auto give_up = Clock::now() + limit;
        bool open = true;
        while (Clock::now() < give_up) {
            std::size_t needed_end = 0;
            bool all = true;
            for (const std::string& text : texts) {
                const std::size_t at = output_.find(text, from);
                if (at == std::string::npos) {
                    all = false;
                    break;
                }
                needed_end = std::max(needed_end, at + text.size());
            }
            if (all) {
                for (const Chunk& chunk : chunks_) {
                    if (chunk.end >= needed_end) return chunk.time;
                }
            }
            if (!open) break;
            open = pump(milliseconds(20));
        }
        if (const char* dump = std::getenv("FLIPREEL_PROBE_DUMP"); dump != nullptr) std::ofstream(dump) << output_;
        throw ProbeError("did not see \"" + texts.front() + "\" and the rest on the terminal");
    }

    // Until nothing has arrived for `quiet`; returns the time of the last chunk.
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

    // The first and last chunk after output size `mark`.
    [[nodiscard]] std::optional<std::pair<Clock::time_point, Clock::time_point>> chunks_after(std::size_t mark) const {
        std::optional<std::pair<Clock::time_point, Clock::time_point>> span;
        for (const Chunk& chunk : chunks_) {
            if (chunk.end <= mark) continue;
            if (!span) span.emplace(chunk.time, chunk.time);
            span->second = chunk.time;
        }
        return span;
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
};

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

Page read_screen(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < flipreel::screen_header_size + page_cells * 2)
        throw ProbeError("short screen file " + path.string());
    return {bytes.begin() + flipreel::screen_header_size,
            bytes.begin() + flipreel::screen_header_size + page_cells * 2};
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
// The cheapest encoder, as a model: the bytes a terminal of this type needs to turn page `from`
// into page `to` when only the cells whose look changed are written, each cursor move is the
// cheapest the terminal offers (or rewriting the cells in between when that is cheaper), and a
// colour is sent only when it changes. Beside it, the full redraw of a plain player.

struct Capabilities {
    std::string cr, cud1, cuf1;
    std::vector<std::size_t> cup_length;                  // by row * columns + column
    std::vector<std::size_t> hpa_length;                  // by column; 0 when the terminal has no hpa
    std::vector<std::size_t> cuf_length;                  // by distance; 0 when it has no cuf
    std::vector<std::size_t> setaf_length, setab_length;  // by colour 0-255
    std::size_t sgr0 = 0, bold = 0, rev = 0;
    int colours = 0;
};
Capabilities load_capabilities(const std::string& term);

struct Look {
    char32_t glyph = 0;
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool reverse = false;
    friend bool operator==(const Look&, const Look&) = default;
};

std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::vector<Look> looks_of(const Page& page, flipreel::ColourDepth depth) {
    std::vector<Look> looks;
    for (int cell = 0; cell < page_cells; ++cell) {
        const std::uint8_t code = page[static_cast<std::size_t>(cell) * 2];
        const std::uint8_t attribute = page[static_cast<std::size_t>(cell) * 2 + 1];
        const flipreel::TerminalColours colours =
            flipreel::terminal_colours(depth, attribute & 0x0F, (attribute >> 4) & 0x07);
        char32_t glyph = flipreel::cp437_to_unicode(code);
        if (glyph == 0 || colours.hidden) glyph = U' ';
        looks.push_back({glyph, colours.foreground, colours.background, colours.bold, colours.reverse});
    }
    return looks;
}

class PenCost {
public:
    explicit PenCost(const Capabilities& caps) : caps_(caps) {}
    // Bytes to go from pen `from` (nothing known: nullopt) to the colours of `to`.
    [[nodiscard]] std::size_t change(const std::optional<Look>& from, const Look& to) const {
        std::size_t bytes = 0;
        const bool reset = !from || (from->bold && !to.bold) || (from->reverse && !to.reverse);
        if (reset) bytes += caps_.sgr0;
        if (to.bold && (reset || !from->bold)) bytes += caps_.bold;
        if (to.reverse && (reset || !from->reverse)) bytes += caps_.rev;
        if (to.foreground >= 0 && (reset || from->foreground != to.foreground)) bytes += setaf(to.foreground);
        if (to.background >= 0 && (reset || from->background != to.background)) bytes += setab(to.background);
        return bytes;
    }

private:
    [[nodiscard]] std::size_t setaf(int colour) const { return caps_.setaf_length[static_cast<std::size_t>(colour)]; }
    [[nodiscard]] std::size_t setab(int colour) const { return caps_.setab_length[static_cast<std::size_t>(colour)]; }
    const Capabilities& caps_;
};

bool same_colours(const Look& a, const Look& b) {
    return a.foreground == b.foreground && a.background == b.background && a.bold == b.bold && a.reverse == b.reverse;
}

std::size_t minimal_update_bytes(const std::vector<Look>& shown, const std::vector<Look>& wanted,
                                 const Capabilities& caps) {
    const PenCost pen_cost(caps);
    std::size_t bytes = 0;
    std::optional<Look> pen;
    int cursor = -1;  // cell index of the cursor, -1 when unknown (at the start, after the last column)
    for (int cell = 0; cell < page_cells; ++cell) {
        const auto at = static_cast<std::size_t>(cell);
        if (shown[at] == wanted[at]) continue;
        const int row = cell / page_columns;
        const int column = cell % page_columns;
        if (cursor != cell) {
            std::size_t move = caps.cup_length[at];
            if (cursor >= 0 && cursor / page_columns == row) {
                const int distance = column - cursor % page_columns;
                if (caps.hpa_length[static_cast<std::size_t>(column)] != 0) {
                    move = std::min(move, caps.hpa_length[static_cast<std::size_t>(column)]);
                }
                if (distance > 0) {
                    if (caps.cuf_length[static_cast<std::size_t>(distance)] != 0) {
                        move = std::min(move, caps.cuf_length[static_cast<std::size_t>(distance)]);
                    }
                    move = std::min(move, caps.cuf1.size() * static_cast<std::size_t>(distance));
                    // Writing the cells in between again costs their glyphs when they are in the pen's colours.
                    std::size_t rewrite = 0;
                    bool can_rewrite = pen.has_value();
                    for (int between = cursor; between < cell && can_rewrite; ++between) {
                        can_rewrite = same_colours(wanted[static_cast<std::size_t>(between)], *pen);
                        rewrite += utf8_length(wanted[static_cast<std::size_t>(between)].glyph);
                    }
                    if (can_rewrite) move = std::min(move, rewrite);
                }
            } else if (cursor >= 0 && cursor / page_columns + 1 == row) {
                std::size_t down = caps.cr.size() + caps.cud1.size();
                if (column > 0) {
                    std::size_t across = caps.cuf1.size() * static_cast<std::size_t>(column);
                    if (caps.cuf_length[static_cast<std::size_t>(column)] != 0) {
                        across = std::min(across, caps.cuf_length[static_cast<std::size_t>(column)]);
                    }
                    down += across;
                }
                move = std::min(move, down);
            }
            bytes += move;
        }
        bytes += pen_cost.change(pen, wanted[at]);
        pen = wanted[at];
        bytes += utf8_length(wanted[at].glyph);
        cursor = column + 1 < page_columns ? cell + 1 : -1;
    }
    return bytes;
}

// A plain player's page: home, then every cell with a colour change wherever the colours change,
// rows ended by CR LF, as a file of escape codes played with cat.
std::size_t full_redraw_bytes(const std::vector<Look>& wanted, const Capabilities& caps) {
    const PenCost pen_cost(caps);
    std::size_t bytes = caps.cup_length[0];
    std::optional<Look> pen;
    for (int cell = 0; cell < page_cells; ++cell) {
        const Look& look = wanted[static_cast<std::size_t>(cell)];
        if (!pen || !same_colours(*pen, look)) bytes += pen_cost.change(pen, look);
        pen = look;
        bytes += utf8_length(look.glyph);
        if (cell % page_columns == page_columns - 1 && cell + 1 < page_cells) bytes += 2;
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Measurements

std::vector<std::string> flipreel_environment(const std::filesystem::path& work) {
    return {"TERM=" + terminal_type(), "MOVISTRIP_PARAMS=" + (work / "params").string(), "HOME=" + work.string(),
            "LANG=C.UTF-8"};
}

const std::vector<std::string> menu_texts{"Main Menu", "Animate existing", "Type the number of your choice",
                                          "Fn-F9 to exit program"};

void measure_startup(const std::string& flipreel, int repeats) {
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("flipreel-probe-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    std::vector<double> program_ms;
    std::vector<double> peer_ms;
    for (int i = 0; i < repeats; ++i) {
        {
            PtySession session({flipreel, "--no-sound", "--wide40=off", "--drive-a", work.string()},
                               flipreel_environment(work));
            const auto complete = session.wait_for_texts(menu_texts, 0, milliseconds(5000));
            program_ms.push_back(ms_between(session.spawned(), complete));
        }
        {
            std::vector<std::string> argv{"printf", "%s\\n"};
            argv.insert(argv.end(), menu_texts.begin(), menu_texts.end());
            PtySession session(argv, flipreel_environment(work));
            const auto complete = session.wait_for_texts(menu_texts, 0, milliseconds(5000));
            peer_ms.push_back(ms_between(session.spawned(), complete));
        }
    }
    std::filesystem::remove_all(work);
    emit("startup", "median_ms", median(program_ms));
    emit("startup", "max_ms", *std::max_element(program_ms.begin(), program_ms.end()));
    emit("startup", "peer_median_ms", median(peer_ms));
    emit("startup", "samples", repeats);
}

// The keys as an xterm-like terminal sends them in its normal cursor mode.
constexpr std::string_view key_up = "\x1b[A";
constexpr std::string_view key_f2 = "\x1bOQ";

// Up and Down page through the two screens of a set in the step method; each Up is one flip.
void measure_flips(const std::string& flipreel, const std::filesystem::path& dir) {
    const Capabilities caps = load_capabilities(terminal_type());
    const flipreel::ColourDepth depth = flipreel::colour_depth_for(caps.colours);
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("flipreel-probe-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    std::vector<double> latencies_ms;
    std::vector<double> refresh_ms;
    constexpr int flips = 12;
    for (const int percent : change_percents) {
        const std::string name = pair_set_name(percent);
        const auto first = looks_of(read_screen(dir / (name + ".S81")), depth);
        const auto second = looks_of(read_screen(dir / (name + ".S82")), depth);

        PtySession session({flipreel, "--no-sound", "--wide40=off", "--drive-a", dir.string()},
                           flipreel_environment(work));
        session.wait_for_texts(menu_texts, 0, milliseconds(5000));
        session.wait_quiet(milliseconds(300));
        std::size_t mark = session.output().size();
        session.send("4");
        session.wait_for_texts({"Enter the name"}, mark, milliseconds(5000));
        session.wait_quiet(milliseconds(300));
        mark = session.output().size();
        session.send(name + "\r");
        session.wait_for_texts({"Help Screen"}, mark, milliseconds(5000));
        session.wait_quiet(milliseconds(300));
        session.send("\r");
        session.pump(milliseconds(200));
        session.send(key_f2);
        // The auto method flips every 512 ms: a longer quiet shows the step method has begun.
        session.wait_quiet(milliseconds(800));

        std::vector<double> bytes;
        for (int flip = 0; flip < flips; ++flip) {
            mark = session.output().size();
            const auto sent = session.send(key_up);
            session.wait_quiet(milliseconds(150));
            const auto span = session.chunks_after(mark);
            if (!span) throw ProbeError("Up did not change the terminal");
            bytes.push_back(static_cast<double>(session.output().size() - mark));
            latencies_ms.push_back(ms_between(sent, span->first));
            refresh_ms.push_back(ms_between(span->first, span->second));
        }
        if (const char* dump = std::getenv("FLIPREEL_PROBE_FLIP_DUMP"); dump != nullptr) {
            std::ofstream(std::string(dump) + std::to_string(percent)) << session.output().substr(mark);
        }
        const std::string figure = "flip" + std::to_string(percent);
        // Flips alternate between the two directions; a model for each, averaged.
        const double model = (static_cast<double>(minimal_update_bytes(first, second, caps)) +
                              static_cast<double>(minimal_update_bytes(second, first, caps))) /
                             2;
        const double full = (static_cast<double>(full_redraw_bytes(first, caps)) +
                             static_cast<double>(full_redraw_bytes(second, caps))) /
                            2;
        emit(figure, "median_bytes", median(bytes));
        emit(figure, "model_bytes", model);
        emit(figure, "full_redraw_bytes", full);
    }
    emit("latency_pty", "median_ms", median(latencies_ms));
    emit("latency_pty", "p99_ms", percentile(latencies_ms, 99));
    emit("latency_pty", "refresh_median_ms", median(refresh_ms));

    // The peer: a program that writes back each byte as it comes (cat on a raw terminal).
    std::vector<double> peer_ms;
    PtySession echo({"sh", "-c", "stty raw -echo; echo ready; exec cat"}, flipreel_environment(work));
    echo.wait_for_texts({"ready"}, 0, milliseconds(5000));
    echo.wait_quiet(milliseconds(100));
    for (int i = 0; i < 30; ++i) {
        const std::size_t mark = echo.output().size();
        const auto sent = echo.send("x");
        echo.wait_quiet(milliseconds(30));
        const auto span = echo.chunks_after(mark);
        if (span) peer_ms.push_back(ms_between(sent, span->first));
    }
    emit("latency_pty", "peer_median_ms", median(peer_ms));
    std::filesystem::remove_all(work);
}

int usage() {
    std::cerr << "usage: flipreel_pty_probe sets DIR | startup FLIPREEL REPEATS | flips FLIPREEL DIR\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "sets") {
            make_sets(args[1]);
        } else if (args.size() == 3 && args[0] == "startup") {
            measure_startup(args[1], std::stoi(args[2]));
        } else if (args.size() == 3 && args[0] == "flips") {
            measure_flips(args[1], args[2]);
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "flipreel_pty_probe: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// terminfo. term.h defines a macro for every capability name, so it comes last.

#include <curses.h>
#include <term.h>

namespace {

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

std::size_t parameterised_length(const std::string& format, int p1, int p2 = 0) {
    if (format.empty()) return 0;
    const char* result = tiparm(format.c_str(), p1, p2);
    return result == nullptr ? 0 : std::strlen(result);
}

Capabilities load_capabilities(const std::string& term) {
    int status = 0;
    if (setupterm(term.c_str(), -1, &status) != OK) throw ProbeError("no terminfo entry for " + term);
    Capabilities caps;
    caps.cr = capability("cr");
    caps.cud1 = capability("cud1");
    caps.cuf1 = capability("cuf1");
    const std::string cup = capability("cup");
    const std::string hpa = capability("hpa");
    const std::string cuf = capability("cuf");
    for (int row = 0; row < pty_rows; ++row) {
        for (int column = 0; column < pty_columns; ++column)
            caps.cup_length.push_back(parameterised_length(cup, row, column));
    }
    for (int column = 0; column <= pty_columns; ++column) {
        caps.hpa_length.push_back(parameterised_length(hpa, column));
        caps.cuf_length.push_back(parameterised_length(cuf, column));
    }
    const std::string setaf = capability("setaf");
    const std::string setab = capability("setab");
    for (int colour = 0; colour < 256; ++colour) {
        caps.setaf_length.push_back(parameterised_length(setaf, colour));
        caps.setab_length.push_back(parameterised_length(setab, colour));
    }
    caps.sgr0 = capability("sgr0").size();
    caps.bold = capability("bold").size();
    caps.rev = capability("rev").size();
    caps.colours = tigetnum("colors");
    return caps;
}

}  // namespace
