// The terminfo entry a cast is written for. term.h defines a macro for every capability name, so it
// has a file of its own.

#include <unistd.h>

#include "export/cast_writer.hpp"
#include "export/export_error.hpp"

// clang-format off: after everything that might use a capability's name
#include <curses.h>
#include <term.h>
// clang-format on

namespace flipreel::exporting {

CastTerminal cast_terminal() {
    int status = 0;
    if (::setupterm(cast_terminal_type, STDERR_FILENO, &status) != OK) {
        throw ExportError(std::string("terminfo has no entry for ") + cast_terminal_type +
                          ", the terminal a cast is written for");
    }
    CastTerminal terminal;
    terminal.strings = TerminalStrings::from_current_terminal();
    terminal.start = terminfo_capability("civis") + terminal.strings.sgr0 + terminfo_capability("clear");
    return terminal;
}

}  // namespace flipreel::exporting
