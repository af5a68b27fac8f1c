// A random key stream through the whole program on the headless host, from start-up on, with a
// drive that holds a 40-column and an 80-column set. The run may end only by running out of keys
// or time, by the program's own end, or by the editor launch; never by an error report, a crash or
// an escaping exception; and the stack of return points is empty afterwards.
//
// Input: a flags byte (bit 0: KINEDIT.EXE on the drive; bit 1: a drive B: with a set of its own),
// the seven bytes of the parameter area, then one byte per key: the low four bits pick the key,
// the high four bits its delivery (15: typed when the program next waits for a key; otherwise that
// many steps of 25 ms after the previous key).

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "frame/program.hpp"
#include "fuzz_support.hpp"
#include "host/headless/headless_host.hpp"
#include "screenfile/screen_file.hpp"

namespace {

using namespace flipreel;
using namespace std::chrono_literals;
using flipreel::fuzzing::check;

constexpr std::size_t max_keys = 64;
constexpr Nanoseconds delay_step = 25ms;
// Time for the program to settle after the last key (a help page, a few frames of playback).
constexpr Nanoseconds settle_time = 2s;

// clang-format off
const std::array<KeyEvent, 16> key_alphabet{
    keys::character('1'),   // 0: menu choice 1, the editor
    keys::character('3'),   // 1: menu choice 3
    keys::character('4'),   // 2: menu choice 4, the entry screen
    keys::character('9'),   // 3: a digit no menu takes
    keys::character('a'),   // 4: the 40-column set A
    keys::character('b'),   // 5: the 80-column set B, or drive B:
    keys::character('z'),   // 6: the set Z on drive B:
    keys::enter,            // 7
    keys::escape,           // 8
    keys::backspace,        // 9
    keys::character(':'),   // 10
    keys::function(1),      // 11: help
    keys::function(2),      // 12: method switch
    keys::function(9),      // 13: quit
    keys::up,               // 14
    keys::down,             // 15
};
// clang-format on

void write_screen_set(const fuzzing::TempFolder& drive, const std::string& stem, int width,
                      const std::vector<int>& numbers) {
    for (const int number : numbers) {
        std::vector<std::uint8_t> image;
        for (int cell = 0; cell < width * rows_per_page; ++cell) {
            image.push_back(static_cast<std::uint8_t>('0' + number));
            image.push_back(static_cast<std::uint8_t>(0x10 + number));
        }
        drive.write(stem + std::to_string(number), make_screen_file(image));
    }
}

struct FuzzDrives {
    fuzzing::TempFolder a;
    fuzzing::TempFolder a_with_editor;
    fuzzing::TempFolder b;
    FuzzDrives() {
        for (const fuzzing::TempFolder* drive : {&a, &a_with_editor}) {
            write_screen_set(*drive, "A.S4", 40, {1, 2, 4});
            write_screen_set(*drive, "B.S8", 80, {1, 3});
        }
        const std::array<std::uint8_t, 2> program_file{'M', 'Z'};
        a_with_editor.write("KINEDIT.EXE", program_file);
        write_screen_set(b, "Z.S4", 40, {8});
    }
};

// Schedules the keys; returns the virtual time by which the last of them is due.
Nanoseconds script_keys(HeadlessHost& host, fuzzing::InputReader& input) {
    Nanoseconds due{0};
    for (std::size_t n = 0; n < max_keys && !input.empty(); ++n) {
        const std::uint8_t byte = input.byte();
        const KeyEvent key = key_alphabet[byte & 0x0FU];
        const unsigned steps = byte >> 4U;
        if (steps == 15) {
            host.key(key);
        } else {
            host.key_after(delay_step * steps, key);
            due += delay_step * steps;
        }
    }
    return due;
}

// With FLIPREEL_FUZZ_TRACE set, say how a run ended, for reading a reproduced input.
void trace(const char* how, const Console& console, const Program& program) {
    if (std::getenv("FLIPREEL_FUZZ_TRACE") == nullptr) return;
    const Display& display = console.display();
    std::string top_row;
    for (int column = 1; column <= display.width(); ++column) {
        top_row += static_cast<char>(display.cell_char(display.visual_page(), 1, column));
    }
    std::fprintf(stderr, "run ended: %s at %.3f s; width %d, last page %d, method %c, visual page %d, row 1 \"%s\"\n",
                 how, std::chrono::duration<double>(console.clock().now()).count(), program.state().screen_width,
                 program.state().last_page, program.state().playback.animation_mode, display.visual_page(),
                 top_row.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzDrives drives;
    fuzzing::InputReader input(std::span(data, size));
    const std::uint8_t flags = input.byte();
    const bool with_editor = (flags & 1U) != 0;

    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    Program program{console};
    console.set_drive('A', with_editor ? drives.a_with_editor.path() : drives.a.path());
    if ((flags & 2U) != 0) console.set_drive('B', drives.b.path());
    std::array<std::uint8_t, parameter_area_size> area{};
    for (std::uint8_t& byte : area) byte = input.byte();
    console.set_parameter_area(area);

    // Keys typed while the program waits for one take no virtual time, so the limit only needs
    // to cover the delayed ones and some time after the last.
    host.set_time_limit(script_keys(host, input) + settle_time);

    try {
        console.run(program.entry());
        trace("the first routine returned", console, program);
    } catch (const ScriptExhausted&) {
        trace("out of keys or time", console, program);
    } catch (const ProgramEnd& end) {
        trace(end.launched ? "editor launch" : "program end", console, program);
        if (end.end_kind == 3) fuzzing::fail("the program ended with the error report: " + end.report);
        check(end.end_kind == 0, "an end of the program of an unknown kind");
        if (end.launched) check(with_editor, "the editor launched without its program file");
        if (end.launched) check(end.launch_path.ends_with("KINEDIT.EXE"), "something else than the editor launched");
        check(end.launched || end.exit_status == 0, "the program ended with a failed launch");
    } catch (const std::exception& error) {
        fuzzing::fail(std::string("an exception escaped the program: ") + error.what());
    } catch (...) {
        fuzzing::fail("an exception of the flow of control escaped the program");
    }
    check(console.control_flow().depth() == 0, "return points left on the stack after the run");
    return 0;
}
