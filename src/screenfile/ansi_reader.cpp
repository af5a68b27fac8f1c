// ANSI art as ANSI.SYS draws it: code page 437 characters at a cursor that wraps to the next row
// after the last column, line feeds and carriage returns, tabs every 8 columns, byte 26 ending the
// art, and the escape sequences ESC [ parameters final: cursor moves (H f A B C D), save and restore
// (s u), clearing the screen (2J) and the line (K), and the graphic renditions of m. Unknown
// sequences are skipped; the rest of the file is never looked at past byte 26.

#include <array>

#include "screenfile/art_canvas.hpp"

namespace flipreel::art {

namespace {

constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t tab = 9;
constexpr std::uint8_t end_of_file = 26;
constexpr std::uint8_t escape = 27;
constexpr std::size_t most_parameters = 16;
constexpr int largest_parameter = 9999;
// SGR numbers its colours red first, the display blue first: SGR colour n is display colour
// pc_colour[n].
constexpr std::array<int, 8> pc_colour{0, 4, 2, 6, 1, 5, 3, 7};

// The graphic rendition: what the next characters are drawn in.
struct Pen {
    int foreground = 7;  // 0-15; bold adds 8 to 0-7
    int background = 0;  // 0-7
    bool bold = false;
    bool blink = false;
    bool inverse = false;

    [[nodiscard]] std::uint8_t attribute() const {
        int ink = foreground | (bold ? 8 : 0);
        int paper = background;
        if (inverse) {
            paper = ink & 7;
            ink = background | (ink & 8);
        }
        return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (paper << 4) | ink);
    }
};

struct Sequence {
    std::array<int, most_parameters> parameters{};
    std::size_t count = 0;  // parameters given (an empty one counts as 0)
    bool private_marker = false;
    std::uint8_t final_byte = 0;

    [[nodiscard]] int at(std::size_t i, int otherwise) const { return i < count ? parameters[i] : otherwise; }
    // A count for a move: omitted or 0 is 1.
    [[nodiscard]] int steps() const { return at(0, 1) == 0 ? 1 : at(0, 1); }
};

class AnsiInterpreter {
public:
    AnsiInterpreter(ArtCanvas& canvas, std::vector<std::string>& warnings) : canvas_(canvas), warnings_(warnings) {}

    void run(std::span<const std::uint8_t> file) {
        std::size_t at = 0;
        while (at < file.size()) {
            const std::uint8_t byte = file[at];
            if (byte == end_of_file) break;
            if (byte == escape) {
                at = escape_at(file, at);
                continue;
            }
            character(byte);
            ++at;
        }
        report();
    }

private:
    void character(std::uint8_t byte) {
        switch (byte) {
        case line_feed:
            ++row_;
            column_ = 0;
            break;
        case carriage_return: column_ = 0; break;
        case tab: column_ = std::min(canvas_.art_width() - 1, (column_ / 8 + 1) * 8); break;
        default:
            canvas_.draw(row_, column_, byte, pen_.attribute());
            if (++column_ >= canvas_.art_width()) {
                column_ = 0;
                ++row_;
            }
        }
        row_ = std::min(row_, ArtCanvas::farthest);
    }

    // The escape at file[at]: returns where the text goes on.
    std::size_t escape_at(std::span<const std::uint8_t> file, std::size_t at) {
        if (at + 1 >= file.size() || file[at + 1] != '[') {
            ++lone_escapes_;
            return at + 1;
        }
        Sequence sequence;
        bool in_number = false;
        // However long the parameters run, each byte is looked at once and the numbers stay bounded.
        std::size_t i = at + 2;
        for (; i < file.size(); ++i) {
            const std::uint8_t byte = file[i];
            if (byte >= '0' && byte <= '9') {
                if (!in_number && sequence.count < most_parameters) ++sequence.count;
                in_number = true;
                int& value = sequence.parameters[std::min(sequence.count, most_parameters) - 1];
                value = std::min(largest_parameter, value * 10 + (byte - '0'));
            } else if (byte == ';') {
                if (!in_number && sequence.count < most_parameters) ++sequence.count;  // an empty one
                in_number = false;
            } else if (byte == '?' || byte == '=' || byte == '<' || byte == '>' || (byte >= 0x20 && byte <= 0x2F)) {
                // a private marker or intermediate bytes: none of the sequences drawn here has them
                sequence.private_marker = true;
            } else if (byte >= 0x40 && byte <= 0x7E) {
                sequence.final_byte = byte;
                if (sequence.private_marker) {
                    ++skipped_;
                } else {
                    perform(sequence);
                }
                return i + 1;
            } else {
                // Not part of a sequence: the sequence is broken off and the byte is art again.
                ++broken_;
                return i;
            }
        }
        unended_at_ = at;
        return i;
    }

    void perform(const Sequence& sequence) {
        const int last_column = canvas_.art_width() - 1;
        switch (sequence.final_byte) {
        case 'H':
        case 'f':
            row_ = std::max(1, sequence.at(0, 1)) - 1;
            column_ = std::min(last_column, std::max(1, sequence.at(1, 1)) - 1);
            break;
        case 'A': row_ = std::max(0, row_ - sequence.steps()); break;
        case 'B': row_ = std::min(ArtCanvas::farthest, row_ + sequence.steps()); break;
        case 'C': column_ = std::min(last_column, column_ + sequence.steps()); break;
        case 'D': column_ = std::max(0, column_ - sequence.steps()); break;
        case 's':
            saved_row_ = row_;
            saved_column_ = column_;
            break;
        case 'u':
            row_ = saved_row_;
            column_ = saved_column_;
            break;
        case 'J':
            if (sequence.at(0, 0) == 2) {
                canvas_.clear();
                row_ = column_ = 0;
            } else {
                ++skipped_;
            }
            break;
        case 'K':
            for (int column = column_; column <= last_column; ++column) canvas_.erase(row_, column, pen_.attribute());
            break;
        case 'm': render(sequence); break;
        case 't': ++true_colours_; break;  // PabloDraw's 24-bit colours
        case 'h':
        case 'l':
        case 'p': break;  // display modes and the cursor's shape: nothing to draw
        default: ++skipped_;
        }
    }

    void render(const Sequence& sequence) {
        const std::size_t count = std::max<std::size_t>(1, sequence.count);
        for (std::size_t i = 0; i < count; ++i) {
            const int value = sequence.at(i, 0);
            if (value == 38 || value == 48) {
                // xterm's 256 and direct colours: their numbers are skipped
                const int kind = sequence.at(i + 1, 0);
                i += kind == 5 ? 2 : kind == 2 ? 4 : 1;
                ++true_colours_;
                continue;
            }
            rendition(value);
        }
    }

    void rendition(int value) {
        if (value == 0) {
            pen_ = Pen{};
        } else if (value == 1) {
            pen_.bold = true;
        } else if (value == 2 || value == 22) {
            pen_.bold = false;
        } else if (value == 5 || value == 6) {
            pen_.blink = true;
        } else if (value == 25) {
            pen_.blink = false;
        } else if (value == 7) {
            pen_.inverse = true;
        } else if (value == 27) {
            pen_.inverse = false;
        } else if (value >= 30 && value <= 37) {
            pen_.foreground = pc_colour[static_cast<std::size_t>(value - 30)];
        } else if (value == 39) {
            pen_.foreground = 7;
        } else if (value >= 40 && value <= 47) {
            pen_.background = pc_colour[static_cast<std::size_t>(value - 40)];
        } else if (value == 49) {
            pen_.background = 0;
        } else if (value >= 90 && value <= 97) {
            pen_.foreground = pc_colour[static_cast<std::size_t>(value - 90)] + 8;
        } else if (value >= 100 && value <= 107) {
            // a bright background is what attribute bit 7 means with iCE colours
            pen_.background = pc_colour[static_cast<std::size_t>(value - 100)];
            pen_.blink = true;
        }
    }

    void report() {
        if (unended_at_ != no_offset) {
            warnings_.push_back("the escape sequence at byte " + std::to_string(unended_at_) +
                                " never ends; the rest of the file is left out");
        }
        if (broken_ > 0)
            warnings_.push_back(count_text(broken_, "escape sequence breaks", "escape sequences break") + " off");
        if (skipped_ > 0) {
            warnings_.push_back(count_text(skipped_, "escape sequence", "escape sequences") +
                                " that ANSI.SYS does not know were skipped");
        }
        if (true_colours_ > 0) {
            warnings_.push_back(count_text(true_colours_, "colour", "colours") +
                                " outside the display's 16 were left out");
        }
        if (lone_escapes_ > 0) {
            warnings_.push_back(count_text(lone_escapes_, "escape character", "escape characters") +
                                " without a sequence were left out");
        }
    }

    static std::string count_text(int count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    }

    static constexpr std::size_t no_offset = static_cast<std::size_t>(-1);

    ArtCanvas& canvas_;
    std::vector<std::string>& warnings_;
    Pen pen_;
    int row_ = 0;
    int column_ = 0;
    int saved_row_ = 0;
    int saved_column_ = 0;
    std::size_t unended_at_ = no_offset;
    int broken_ = 0;
    int skipped_ = 0;
    int true_colours_ = 0;
    int lone_escapes_ = 0;
};

}  // namespace

void read_ansi(std::span<const std::uint8_t> file, int art_width, KeptArea kept, ArtRead& read) {
    ArtCanvas canvas(art_width, kept);
    AnsiInterpreter(canvas, read.warnings).run(file);
    finish_read(canvas, read);
}

}  // namespace flipreel::art
