// flipreel_ncurses_peer: what a plain ncurses program costs, as the benchmark's peer.
//
//   flipreel_ncurses_peer menu                    draw the main menu's texts in a box, wait for a key
//   flipreel_ncurses_peer pictures FILE PERIOD_MS  draw the pictures of FILE one after another, one
//                                                 every PERIOD_MS, each cell with mvadd_wch and a
//                                                 refresh() a picture, until killed
//
// The pictures are those the probe read off the program's terminal (bench/pty_probe.cpp writes
// FILE), in 256 colours: ncurses redraws the same pages and finds the changes itself.

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <time.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Cell {
    unsigned glyph = ' ';
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool reverse = false;
};

struct Pictures {
    int columns = 0;
    int rows = 0;
    std::vector<std::vector<Cell>> pictures;
};

Pictures read_pictures(const char* path) {
    std::ifstream in(path);
    Pictures set;
    std::size_t count = 0;
    in >> set.columns >> set.rows >> count;
    for (std::size_t p = 0; p < count && in; ++p) {
        std::vector<Cell> cells(static_cast<std::size_t>(set.columns * set.rows));
        for (Cell& cell : cells) {
            int bold = 0;
            int reverse = 0;
            in >> cell.glyph >> cell.foreground >> cell.background >> bold >> reverse;
            cell.bold = bold != 0;
            cell.reverse = reverse != 0;
        }
        set.pictures.push_back(std::move(cells));
    }
    return set;
}

// Colour pairs made as they are first needed.
int pair_for(int foreground, int background) {
    static std::map<std::pair<int, int>, int> pairs;
    const auto found = pairs.find({foreground, background});
    if (found != pairs.end()) return found->second;
    const int number = static_cast<int>(pairs.size()) + 1;
    init_extended_pair(number, foreground, background);
    pairs.emplace(std::pair{foreground, background}, number);
    return number;
}

void start() {
    std::setlocale(LC_ALL, "");
    initscr();
    start_color();
    use_default_colors();
    raw();
    noecho();
    curs_set(0);
}

int draw_menu() {
    start();
    const int pair = pair_for(227, 19);
    attr_set(A_NORMAL, static_cast<short>(pair), nullptr);
    const std::vector<std::string> lines{"Movistrip",
                                         "Main Menu",
                                         "1 - Create new",
                                         "4 - Animate existing",
                                         "Type the number of your choice",
                                         "Fn-F9 to exit program"};
    for (std::size_t i = 0; i < lines.size(); ++i) mvaddstr(4 + static_cast<int>(i), 10, lines[i].c_str());
    box(stdscr, 0, 0);
    refresh();
    getch();
    endwin();
    return 0;
}

void sleep_until(timespec& deadline, long period_ms) {
    deadline.tv_nsec += period_ms * 1'000'000;
    while (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
}

int play_pictures(const char* path, long period_ms) {
    const Pictures set = read_pictures(path);
    if (set.pictures.empty()) {
        std::cerr << "flipreel_ncurses_peer: no pictures in " << path << "\n";
        return 1;
    }
    start();
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (std::size_t p = 0;; p = (p + 1) % set.pictures.size()) {
        const std::vector<Cell>& cells = set.pictures[p];
        for (int row = 0; row < set.rows && row < LINES; ++row) {
            for (int column = 0; column < set.columns && column < COLS; ++column) {
                // The bottom right cell would scroll a terminal without a delayed wrap.
                if (row == LINES - 1 && column == COLS - 1) continue;
                const Cell& cell = cells[static_cast<std::size_t>(row * set.columns + column)];
                const wchar_t text[2] = {static_cast<wchar_t>(cell.glyph), L'\0'};
                cchar_t wide{};
                const attr_t attributes = (cell.bold ? A_BOLD : A_NORMAL) | (cell.reverse ? A_REVERSE : A_NORMAL);
                int pair = pair_for(cell.foreground, cell.background);
                setcchar(&wide, text, attributes, 0, &pair);
                mvadd_wch(row, column, &wide);
            }
        }
        refresh();
        sleep_until(deadline, period_ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "menu") return draw_menu();
    if (args.size() == 3 && args[0] == "pictures") return play_pictures(argv[2], std::atol(argv[3]));
    std::cerr << "usage: flipreel_ncurses_peer menu | pictures FILE PERIOD_MS\n";
    return 2;
}
