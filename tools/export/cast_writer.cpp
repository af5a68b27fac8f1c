#include "export/cast_writer.hpp"

#include <cstdio>

#include "host/terminal/cell_look.hpp"
#include "host/terminal/cp437.hpp"
#include "host/terminal/picture_layout.hpp"
#include "render/render.hpp"

namespace flipreel::exporting {

namespace {

bool has_blinking_characters(const DisplayView& view) {
    if (view.mode != DisplayMode::text) return false;
    for (std::size_t i = 0; i + 1 < view.cells.size(); i += 2) {
        if ((view.cells[i + 1] & 0x80) != 0 && !is_blank_glyph(view.cells[i])) return true;
    }
    return false;
}

std::string seconds_text(Nanoseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::chrono::duration<double>(time).count());
    return text;
}

}  // namespace

std::vector<TerminalCell> terminal_picture(const DisplayView& view, ColourDepth depth, bool characters_blink_on) {
    const PictureLayout layout = layout_picture(cast_columns, cast_rows, view.width, DoubledCells::on,
                                                view.picture_shift_columns, view.picture_shift_rows);
    std::vector<TerminalCell> frame(static_cast<std::size_t>(cast_columns) * cast_rows);
    const bool text = view.mode == DisplayMode::text;
    const CellStyle style{depth, view.colour_burst, characters_blink_on};
    const TerminalCell border = cell_look(style, U' ', view.border_colour, view.border_colour, false);
    const TerminalCell black = cell_look(style, U' ', 0, 0, false);
    auto cell = frame.begin();
    for (int row = 0; row < cast_rows; ++row) {
        const int picture_row = row - layout.top;
        for (int column = 0; column < cast_columns; ++column, ++cell) {
            const int picture_column = column - layout.left;
            const bool inside =
                picture_row >= 0 && picture_row < layout.rows && picture_column >= 0 && picture_column < layout.columns;
            if (!inside) {
                *cell = border;
                continue;
            }
            if (!text) {
                *cell = black;
                continue;
            }
            const auto index =
                static_cast<std::size_t>(picture_row * view.width + picture_column / layout.cell_columns) * 2;
            const std::uint8_t code = view.cells[index];
            const std::uint8_t attribute = view.cells[index + 1];
            *cell = character_cell_look(style, code, attribute, layout.cell_columns, picture_column);
        }
    }
    return frame;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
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

std::string encode_cast(const PlayedSet& set, const CastTerminal& terminal, const CastOptions& options) {
    std::string cast = "{\"version\": 2, \"width\": " + std::to_string(cast_columns) +
                       ", \"height\": " + std::to_string(cast_rows) + ", \"title\": " + json_string(options.title) +
                       ", \"env\": {\"TERM\": " + json_string(cast_terminal_type) + "}}\n";
    const auto event = [&cast](Nanoseconds time, std::string_view output) {
        if (output.empty()) return;
        cast += "[" + seconds_text(time) + ", \"o\", " + json_string(output) + "]\n";
    };

    ScreenWriter writer(terminal.strings,
                        options.depth == ColourDepth::direct ? ColourValues::direct : ColourValues::indexed);
    event(Nanoseconds{0}, terminal.start);
    std::string out;
    for (int play = 0; play < options.plays; ++play) {
        const Nanoseconds offset = set.cycle * play;
        for (std::size_t i = 0; i < set.pages.size(); ++i) {
            const ShownPage& page = set.pages[i];
            const Nanoseconds end = i + 1 < set.pages.size() ? set.pages[i + 1].start : set.cycle;
            const DisplayView view = page.view();
            const bool blinking = has_blinking_characters(view);
            for (Nanoseconds time = page.start; time < end; time = blinking ? render::next_blink_change(time) : end) {
                out.clear();
                writer.draw(terminal_picture(view, options.depth, render::blink_phases_at(time).characters_on),
                            cast_columns, cast_rows, out);
                event(offset + time, out);
            }
        }
    }
    return cast;
}

}  // namespace flipreel::exporting
