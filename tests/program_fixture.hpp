#pragma once
// A whole program on the headless host: virtual time, scripted keys, temporary drives.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "drive_fixture.hpp"
#include "frame/program.hpp"
#include "host/headless/headless_host.hpp"

namespace flipreel::program_testing {

// A temporary directory that stands for a diskette.
class TempDrive : public drive_testing::TempFolder {
public:
    void touch(const std::string& name) const { write(name, std::string_view{}); }
    // A screen file whose every cell holds ch in the given attribute.
    void write_screen(const std::string& name, int width, std::uint8_t ch, std::uint8_t attribute = 0x1F) const {
        const int length = width * 50;
        std::vector<std::uint8_t> bytes{0xFD,
                                        0x00,
                                        0xB8,
                                        0x00,
                                        0x00,
                                        static_cast<std::uint8_t>(length & 0xFF),
                                        static_cast<std::uint8_t>(length >> 8)};
        for (int i = 0; i < width * 25; ++i) {
            bytes.push_back(ch);
            bytes.push_back(attribute);
        }
        write(name, bytes);
    }
};

// Run routine until the script is used up (nothing) or the program ends (how it ended).
inline std::optional<ProgramEnd> run_until_stopped(Console& console, Routine routine) {
    try {
        console.run(std::move(routine));
    } catch (const ScriptExhausted&) {
        return std::nullopt;
    } catch (const ProgramEnd& end) {
        return end;
    }
    return std::nullopt;
}

// Text of a row of the page on view, as character codes.
inline std::string visible_row_of(const Display& display, int row) {
    std::string text;
    for (int c = 1; c <= display.width(); ++c)
        text += static_cast<char>(display.cell_char(display.visual_page(), row, c));
    return text;
}

// Usable on its own, for one machine per case of a table.
struct ProgramMachine {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    Program program{console};
    TempDrive drive_a;
    ProgramMachine() {
        console.set_drive('A', drive_a.path());
        set_parameters({45, 0, 28, 0, 0, 90, 0});
    }
    void set_parameters(const std::array<int, 7>& bytes) {
        std::array<std::uint8_t, 7> area{};
        for (std::size_t i = 0; i < area.size(); ++i) area[i] = static_cast<std::uint8_t>(bytes[i]);
        console.set_parameter_area(area);
    }
    // The program goes on with its variables changed by change(ProgramState&): what start-up, a menu
    // or the loading would have set before the routine a test runs.
    template <typename Change>
    void preset(Change change) {
        ProgramState state = program.state();
        change(state);
        program.resume_with(state);
    }
    // Run from start-up until the script is used up; the end of the program, when it comes, is returned.
    std::optional<ProgramEnd> run() { return run_routine(program.entry()); }
    std::optional<ProgramEnd> run_routine(Routine routine) { return run_until_stopped(console, std::move(routine)); }
    [[nodiscard]] std::string visible_row(int row) const { return visible_row_of(console.display(), row); }
    [[nodiscard]] std::string visible_text(int row, int column, int length) const {
        return visible_row(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
    }
    [[nodiscard]] int visible_attribute(int row, int column) const {
        const Display& d = console.display();
        return d.cell_attribute(d.visual_page(), row, column);
    }
    // Tones of a frequency played so far.
    [[nodiscard]] int tones_of(int frequency_hz) const {
        int count = 0;
        for (const Tone& t : host.tones()) count += t.frequency_hz == frequency_hz ? 1 : 0;
        return count;
    }
    [[nodiscard]] int beeps() const { return tones_of(800); }
    [[nodiscard]] int error_tones() const { return tones_of(65); }
};

struct ProgramFixture : ::testing::Test, ProgramMachine {};

}  // namespace flipreel::program_testing
