/*
 * Turns a played set into an asciicast recording by drawing its pages through the terminal
 * front-end's own frame and writer and noting what they send, and when. One TerminalFrame and one
 * ScreenWriter serve the whole recording, so what an event holds depends on the picture before it,
 * across pages and plays alike. The text gathers in a buffer that goes to the caller's function
 * after each cycle; encode_cast takes the same path with a function that appends to a string.
 */
#include "export/cast_writer.hpp"

#include <cstdio>

#include "host/terminal/cell_look.hpp"
#include "host/terminal/picture_layout.hpp"
#include "host/terminal/terminal_frame.hpp"
#include "render/cell_look.hpp"

namespace flipreel::exporting {

namespace {

// The layout of every page on the recording's terminal.
PictureLayout cast_layout(const DisplayView& view) {
    return layout_picture(cast_columns, cast_rows, view.width, DoubledCells::on, view.picture_shift_columns,
                          view.picture_shift_rows);
}

// Converts to seconds with six decimals: 1,500,000,000 ns becomes 1.500000.
std::string seconds_text(Nanoseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::chrono::duration<double>(time).count());
    return text;
}

}  // namespace

std::vector<TerminalCell> terminal_picture(const DisplayView& view, ColourDepth depth, bool characters_blink_on) {
    TerminalFrame frame;
    frame.update(view, cast_layout(view), CellStyle{depth, view.colour_burst, characters_blink_on}, cast_columns,
                 cast_rows);
    return {frame.cells().begin(), frame.cells().end()};
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall under the
        // test for control characters. As unsigned it passes through unchanged.
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::size_t stream_cast(const PlayedSet& set, const CastTerminal& terminal, const CastOptions& options,
                        const std::function<void(std::string_view)>& write) {
    // The header waits in the buffer and goes out with the first cycle.
    std::string cast = "{\"version\": 2, \"width\": " + std::to_string(cast_columns) +
                       ", \"height\": " + std::to_string(cast_rows) + ", \"title\": " + json_string(options.title) +
                       ", \"env\": {\"TERM\": " + json_string(cast_terminal_type) + "}}\n";
    std::size_t events = 0;
    // Writes events in the order of the calls without sorting, so callers must pass times that do
    // not go back. The count includes the opening and closing events.
    const auto event = [&cast, &events](Nanoseconds time, std::string_view output) {
        cast += "[" + seconds_text(time) + ", \"o\", " + json_string(output) + "]\n";
        ++events;
    };

    ScreenWriter writer(terminal.strings,
                        options.depth == ColourDepth::direct ? ColourValues::direct : ColourValues::indexed);
    if (!terminal.start.empty()) event(Nanoseconds{0}, terminal.start);
    std::string out;
    // The picture as the terminal front-end keeps it, so each event is what that front-end writes.
    TerminalFrame frame;
    for (int play = 0; play < options.plays; ++play) {
        // Page times count from the start of a cycle: with a cycle of 4 s, the third play is moved
        // by 8 s.
        const Nanoseconds offset = set.cycle * play;
        for (std::size_t i = 0; i < set.pages.size(); ++i) {
            const ShownPage& page = set.pages[i];
            const Nanoseconds end = i + 1 < set.pages.size() ? set.pages[i + 1].start : set.cycle;
            const DisplayView view = page.view();
            const bool blinking = view_blinking(view).characters;
            const PictureLayout layout = cast_layout(view);
            // A page without blinking characters is drawn once, as time jumps straight to its end.
            // A blinking one is drawn again at each change of phase, so
            // next_character_blink_change must return a later time for the loop to end.
            for (Nanoseconds time = page.start; time < end; time = blinking ? next_character_blink_change(time) : end) {
                out.clear();
                // The phase follows the time within the cycle, not within the recording, so the
                // plays blink alike.
                const CellStyle style{options.depth, view.colour_burst, blink_phases_at(time).characters_on};
                frame.update(view, layout, style, cast_columns, cast_rows);
                writer.draw(frame.cells(), cast_columns, cast_rows, frame.changes(), out);
                if (!out.empty()) event(offset + time, out);
            }
        }
        // A cycle at a time goes out: a recording of many plays is never held whole.
        write(cast);
        cast.clear();
    }
    // The end of the last cycle is an event too, so that the last page is shown for its time before
    // a player stops or starts again.
    event(set.cycle * options.plays, "");
    write(cast);
    return events;
}

std::string encode_cast(const PlayedSet& set, const CastTerminal& terminal, const CastOptions& options) {
    std::string cast;
    stream_cast(set, terminal, options, [&cast](std::string_view piece) { cast += piece; });
    return cast;
}

}  // namespace flipreel::exporting
