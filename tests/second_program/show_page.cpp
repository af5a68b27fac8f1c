// A second program on the machine, beside the player and without it: the application shell opens the
// front-end the shared command line asks for, and the program shows a page with drive A's files.
// Any key ends it; L launches KINEDIT.EXE from drive A:, with the launch's own arguments.

#include <string>
#include <vector>

#include "console/console.hpp"
#include "host/shell/command_line.hpp"
#include "host/shell/shell.hpp"

namespace {

using flipreel::Console;

void show_page(Console& console) {
    auto frame = console.enter_routine();
    console.set_colors(14, 1);
    console.clear_page();
    console.locate(2, 3);
    console.print_text("A page of its own", true);
    console.list_files("????????.???");
    console.print_text("Any key ends, L launches", true);
    std::string key;
    while ((key = console.read_key()).empty()) console.wait_for_input();
    if (key == "L" || key == "l") console.run_program("KINEDIT.EXE");
    console.end_program();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace flipreel;
    CommonOptions options;
    std::string error;
    if (!parse_command_line({argv + 1, argv + argc}, common_option_forms(options), options, error)) {
        Shell::warn(error);
        return exit_status::usage;
    }
    try {
        Shell shell(options, {"--from-second-program"});
        Console console(shell.host(), shell.clock(), shell.media());
        shell.attach(console);
        return shell.run(console, Routine{"show_page", [&console] { show_page(console); }});
    } catch (const SetupError& e) {
        Shell::warn(e.what());
        return exit_status_for(e);
    }
}
