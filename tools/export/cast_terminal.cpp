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

TerminalStrings cast_terminal_strings() {
    int status = 0;
    if (::setupterm(cast_terminal_type, STDERR_FILENO, &status) != OK) {
        throw ExportError(std::string("terminfo has no entry for ") + cast_terminal_type +
                          ", the terminal a cast is written for");
    }
    return TerminalStrings::from_current_terminal();
}

}  // namespace flipreel::exporting
