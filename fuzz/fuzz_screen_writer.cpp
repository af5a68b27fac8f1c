// The screen writer against a model of the terminal: whatever frames come, one after another, with
// sizes changing, the writer forgetting, and cursor moves between them, the terminal model fed the
// writer's bytes must show exactly the last frame, meet no sequence it does not know, and never scroll.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "host/terminal/screen_writer.hpp"
#include "terminal_model.hpp"

namespace {

using flipreel::ColourValues;
using flipreel::ScreenWriter;
using flipreel::TerminalCell;
using flipreel::TerminalStrings;
using flipreel::fuzzing::check;
using flipreel::fuzzing::InputReader;
namespace model = flipreel::model;

// The terminals the writer meets: xterm's strings with some capabilities missing or added.
TerminalStrings terminal(std::uint8_t choice, ColourValues& values) {
    // Each bit of choice sets or changes its own group of strings, so one byte can reach every
    // mix: 3 gives the longer sgr0 plus the direct column, row and relative moves, and nothing
    // else beyond the basic strings.
    TerminalStrings s;
    s.cup = "\x1b[%i%p1%d;%p2%dH";
    s.cr = "\r";
    s.cud1 = "\n";
    s.sgr0 = (choice & 1) != 0 ? "\x1b(B\x1b[m" : "\x1b[m";
    s.bold = "\x1b[1m";
    s.rev = "\x1b[7m";
    // Three ranges of colour number take three forms: 3 is sent as 33, 12 as 94 (12 - 8 after a
    // 9), and 36 as 38;5;36.
    s.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    s.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    if ((choice & 2) != 0) {
        s.hpa = "\x1b[%i%p1%dG";
        s.vpa = "\x1b[%i%p1%dd";
        s.cuf = "\x1b[%p1%dC";
        s.cud = "\x1b[%p1%dB";
        s.cub = "\x1b[%p1%dD";
        s.cuu = "\x1b[%p1%dA";
    }
    if ((choice & 4) != 0) {
        s.cuf1 = "\x1b[C";
        s.cub1 = "\b";
        s.cuu1 = "\x1bM";
        s.home = "\x1b[H";
    }
    // The character goes out once and the count is lowered by one for the repeat: an a five times
    // is the letter, then a repeat of 4.
    if ((choice & 8) != 0) s.rep = "%p1%c\x1b[%p2%{1}%-%db";
    s.line_feed_keeps_column = (choice & 16) != 0;
    if ((choice & 32) != 0) {
        // From 8 upwards the value is split into three bytes: 0x0A0B0C is sent as 10:11:12.
        s.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m";
        s.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m";
        s.rgb = true;
    }
    values = (choice & 64) != 0 ? ColourValues::direct : ColourValues::indexed;
    // Must come after the block above, which would otherwise fill the two strings again. An empty
    // setaf is what marks the terminal as monochrome for the target below.
    if ((choice & 128) != 0) {
        s.setaf.clear();
        s.setab.clear();
    }
    return s;
}

// A negative value gives a default-made colour. Otherwise the kind follows from values alone, so
// 12 can be an indexed colour or an rgb one.
model::Colour as_model(std::int32_t value, ColourValues values) {
    if (value < 0) return {};
    return {values == ColourValues::direct ? model::Colour::Kind::rgb : model::Colour::Kind::indexed, value};
}

// The glyphs take one to four bytes in UTF-8, and U+0000 stands for a cell never given a
// character.
constexpr char32_t glyphs[] = {U' ', U'a', U'Z', U'.', U'\0', U'\u2550', U'\u2588', U'\u00e9', U'\U0001F600'};

}  // namespace

// The input is read in a fixed order: terminal, columns, rows, then steps, each with an action, a
// count and the cell changes. Any action byte below 0xFD just goes on to the changes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in(std::span(data, size));
    ColourValues values{};
    const TerminalStrings strings = terminal(in.byte(), values);
    const bool monochrome = strings.setaf.empty();
    ScreenWriter writer(strings, values);
    // Both sizes are at least 1, so the frame is never empty and the remainders taken by its size,
    // rows and columns are defined.
    int columns = 1 + in.byte() % 30;
    int rows = 1 + in.byte() % 8;
    model::TerminalModel screen(columns, rows);
    std::vector<TerminalCell> frame(static_cast<std::size_t>(columns * rows));
    // The end of the input is looked for only between steps. A step cut short reads zeros for the
    // rest and still draws and checks its frame.
    for (int step = 0; step < 24 && !in.empty(); ++step) {
        const std::uint8_t action = in.byte();
        if (action == 0xFF) {  // another size: the writer draws everything afresh
            const int new_columns = 1 + in.byte() % 30;
            const int new_rows = 1 + in.byte() % 8;
            if (new_columns != columns || new_rows != rows) {
                columns = new_columns;
                rows = new_rows;
                // The writer is not told here; it learns the new size from the next draw. The
                // frame starts blank, as an index now means another row and column.
                screen.resize(columns, rows);
                frame.assign(static_cast<std::size_t>(columns * rows), TerminalCell{});
            }
        } else if (action == 0xFE) {
            // The screen keeps its picture, so the next draw has to come out right over old
            // contents.
            writer.forget();
        } else if (action == 0xFD) {
            std::string out;
            writer.move_cursor(in.byte() % rows, in.byte() % columns, out);
            screen.feed(out);
        }
        // The frame carries over from step to step, so with 0 changes the same picture is drawn
        // again.
        const int changes = in.byte() % 64;
        for (int i = 0; i < changes; ++i) {
            TerminalCell& cell = frame[in.byte() % frame.size()];
            cell.glyph = glyphs[in.byte() % std::size(glyphs)];
            const std::uint8_t colours = in.byte();
            if (monochrome) {
                cell.foreground = cell.background = -1;
            } else if (values == ColourValues::direct) {
                cell.foreground = static_cast<std::int32_t>((colours & 15) * 0x111111);
                // No byte carries into the next: the largest factor, 15, gives 0x96A5B4.
                cell.background = static_cast<std::int32_t>((colours >> 4) * 0x0A0B0C);
            } else {
                cell.foreground = colours & 15;
                // Runs from 16 to 166, so it never equals a foreground, which stays below 16.
                cell.background = 16 + (colours >> 4) * 10;
            }
            const std::uint8_t attributes = in.byte();
            cell.bold = (attributes & 1) != 0;
            cell.reverse = (attributes & 2) != 0;
        }
        std::string out;
        writer.draw(frame, columns, rows, out);
        screen.feed(out);
        check(screen.unknown().empty(), "the writer sent a sequence the terminal does not know");
        check(screen.scrolled() == 0, "the picture scrolled");
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                if (strings.last_cell_scrolls && row == rows - 1 && column == columns - 1) continue;
                const TerminalCell& want = frame[static_cast<std::size_t>(row * columns + column)];
                // A zero glyph must show as a space.
                const model::Cell expected{want.glyph == 0 ? U' ' : want.glyph, as_model(want.foreground, values),
                                           as_model(want.background, values), want.bold, want.reverse};
                check(screen.at(row, column) == expected, "the terminal does not show the frame");
            }
        }
    }
    return 0;
}
